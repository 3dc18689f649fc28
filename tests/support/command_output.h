#pragma once
// What a shell command prints on its standard output, for the tests that
// ask a tool (xdotool, ffprobe); empty when it cannot be started.

#include <cstdio>
#include <string>

namespace test_support {

inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

}  // namespace test_support
