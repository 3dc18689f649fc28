#pragma once
// appform's command line: the options, the help and the errors.

#include <optional>

#include "platform/terminal/colour_mode.h"

namespace appform {

struct Options {
  // --colors; nothing to detect the mode from the environment.
  std::optional<platform::ColourMode> colours;
  // --headless: the program's own clock, nothing drawn, the answers read from
  // standard input as from a pipe.
  bool headless = false;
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
