#pragma once
// The intro's command line: the options that choose how the emulated PC is
// shown and what a run writes, their checks and their help. The options never
// change what the intro itself does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_options.h"

namespace intro {

// The shared options (--vsync, the intro's own window option, goes into
// their window settings) and the intro's own.
struct Options : platform::HostOptions {
  // --terminal: the intro drawn in this terminal.
  bool terminal = false;
  // --frames N: as if a key were pressed during frame N.
  std::optional<std::uint64_t> frames;
};

inline constexpr std::uint64_t kMaxFrames = 1'000'000'000;

platform::HostCommandLine<Options> ReadCommandLine(int argc, char** argv);

// The help for the program called `program_name`, to be wrapped to the
// terminal (platform::CommandLine::PrintHelp).
std::string HelpText(std::string_view program_name);

}  // namespace intro
