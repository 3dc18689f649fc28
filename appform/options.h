#pragma once
// appform's command line: the options, the help and the errors.

#include <optional>
#include <string>

#include "platform/pc/clock.h"
#include "platform/sdl/window_options.h"
#include "platform/terminal/colour_mode.h"

namespace appform {

struct Options {
  // --colors; nothing to detect the mode from the environment.
  std::optional<platform::ColourMode> colours;
  // --headless: the program's own clock, nothing drawn, the answers read from
  // standard input as from a pipe.
  bool headless = false;
  // --screenshot FILE.png: the screen at --screenshot-at (seconds on the
  // program's clock, from its start) as a PNG file; with --screenshot-scale
  // N also a 4:3 upscale beside it.
  std::string screenshot;
  std::optional<platform::Micros> screenshot_at;
  int screenshot_scale = 0;
  // --record FILE.gif|.mp4|.mkv|.webm: the whole run at the display's rate;
  // --record-scale N: the GIF 4:3 in square pixels.
  std::string record;
  int record_scale = 0;
  // --window [WxH], --fullscreen, --aspect, --integer-scale: the form in a
  // window of its own instead of the terminal.
  bool window = false;
  platform::SdlWindowOptions window_options;
};

// What reading the command line decided: run with the options, or end at
// once with `exit_code` (after --help, --version or an error, which have
// already been printed).
struct CommandLineResult {
  Options options;
  std::optional<int> exit_code;
};

CommandLineResult ReadCommandLine(int argc, char** argv);

}  // namespace appform
