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

// The intro in a web page (web_main.cpp) takes --headless and --frames as
// the native intro does, in the same words, and --screenshot without a
// file: the screen after the last frame, before the fade, stays on the
// canvas.
struct PageOptions : Options {
  bool screenshot_on_canvas = false;
};

inline constexpr std::uint64_t kMaxFrames = 1'000'000'000;

// The native command line and the page's, for platform::ReadHostCommandLine
// and platform::HostHelpText.
extern const platform::HostProgram<Options> kCommandLine;
extern const platform::HostProgram<PageOptions> kPageCommandLine;

}  // namespace intro
