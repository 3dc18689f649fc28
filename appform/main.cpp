// appform: the NuX membership application form.
//
// In a terminal it draws the 80x25 text screen and reads keys from it. When
// standard output is not a terminal nothing is drawn; when standard input is
// not a terminal it is read as text, one answer a line.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "appform/appform_state.h"
#include "appform/choreography.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/headless/headless_text.h"
#include "platform/pipe/pipe_keys.h"
#include "platform/terminal/colour_mode.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_session.h"
#include "platform/text/pc.h"

namespace {

constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{
      "appform: the NuX membership application form. Answer the questions in the bouncing bars;\n"
      "the answers are written to NuX.App in the current directory (code page 437 text)."};
  std::string colours;
  cli.add_option("--colors", colours, "Colour mode of the terminal: direct, 256 or 16")
      ->check(CLI::IsMember({"direct", "256", "16"}));
  cli.set_version_flag("--version", std::string("appform ") + NUX_VERSION);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return cli.exit(e);  // --help, --version
    std::fprintf(stderr, "appform: %s\n%s", e.what(), cli.help().c_str());
    return kUsageError;
  }

  // A write past a file-size limit must fail like a full disk, not kill the
  // program with the terminal left in raw mode.
  std::signal(SIGXFSZ, SIG_IGN);

  const bool input_is_terminal = isatty(STDIN_FILENO) == 1;
  const bool output_is_terminal = isatty(STDOUT_FILENO) == 1;

  if (output_is_terminal) {
    const auto size = platform::TerminalSession::Size(STDOUT_FILENO);
    if (size && (size->columns < platform::kTextColumns || size->rows < platform::kTextRows)) {
      std::fprintf(stderr,
                   "appform: the terminal is %dx%d; it needs at least 80 columns and 25 rows\n",
                   size->columns, size->rows);
      return kUsageError;
    }
  }

  platform::MonotonicClock clock;
  platform::TerminalSession session(input_is_terminal ? STDIN_FILENO : -1,
                                    output_is_terminal ? STDOUT_FILENO : -1);

  std::unique_ptr<platform::TextDisplay> display;
  if (output_is_terminal) {
    const platform::ColourMode mode = platform::ParseColourMode(colours).value_or(
        platform::DetectColourMode(std::getenv("COLORTERM"), std::getenv("TERM")));
    display = std::make_unique<platform::TerminalDisplay>(session, mode, clock);
  } else {
    display = std::make_unique<platform::NullTextDisplay>();
  }
  std::unique_ptr<platform::KeySource> keys;
  if (input_is_terminal)
    keys = std::make_unique<platform::TerminalKeys>(session, clock);
  else
    keys = std::make_unique<platform::PipeKeys>(STDIN_FILENO);

  platform::TextPc pc(clock, *display, *keys);
  platform::FileService files;
  appform::Appform app(pc, files);
  const int code = appform::RunAppform(app);

  session.Restore();
  if (!app.FileError.empty()) {
    std::fprintf(stderr, "appform: %s\n", app.FileError.c_str());
    return 1;
  }
  return code;
}
