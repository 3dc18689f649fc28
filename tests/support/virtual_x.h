#pragma once
// A virtual X server (Xvfb, no GPU) on a display number it picks itself
// (-displayfd), for the tests and benchmarks of the intro's window. It is
// stopped and waited for when the object goes.

#include <sys/types.h>

#include <string>

namespace test_support {

// The path of a program found on PATH, or empty.
std::string Which(const std::string& name);

class VirtualX {
 public:
  // `screen` as Xvfb takes it: WIDTHxHEIGHTxDEPTH.
  explicit VirtualX(const std::string& screen = "1024x768x24");
  ~VirtualX();
  VirtualX(const VirtualX&) = delete;
  VirtualX& operator=(const VirtualX&) = delete;

  // ":N", or empty when no server could be started (no Xvfb on PATH, say).
  const std::string& name() const { return name_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace test_support
