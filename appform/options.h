#pragma once
// appform's command line: the options, the help and the errors.

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_options.h"
#include "platform/terminal/colour_mode.h"

namespace appform {

// The shared options (--headless, the screenshot and the recording; the
// window options, any of which shows the form in a window of its own
// instead of the terminal; with --headless the answers are read from
// standard input as from a pipe), and the form's own.
struct Options : platform::HostOptions {
  // --colors; nothing to detect the mode from the environment.
  std::optional<platform::ColourMode> colours;
};

// appform in a web page (web_main.cpp) takes --headless as the native form
// does, in the same words, and --answers: the answers come from the page,
// one a line, read as from a pipe.
struct PageOptions : Options {
  bool answers_from_page = false;
};

// The native command line and the page's, for platform::ReadHostCommandLine
// and platform::HostHelpText.
extern const platform::HostProgram<Options> kCommandLine;
extern const platform::HostProgram<PageOptions> kPageCommandLine;

}  // namespace appform
