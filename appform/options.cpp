#include "appform/options.h"

#include <string>
#include <string_view>

#include "platform/host/command_line.h"
#include "platform/host/host_options.h"
#include "platform/text_pc/text_screenshot.h"

namespace appform {
namespace {

constexpr platform::HelpEntry kOwn[] = {
    {{"--colors", 0, "MODE"},
     platform::HelpSection::kRun,
     "Colour mode of the terminal: direct (24-bit), 256 (the 256-colour palette) or 16 (the ANSI "
     "colours); by default chosen from COLORTERM and TERM."},
};

constexpr platform::HelpNote kNotes[] = {
    {"--headless",
     "The answers come from standard input, one a line, and the same NuX.App is written in "
     "milliseconds."},
    {"--screenshot", "By default the last screen shown."},
    {"--screenshot-at", "From about 7.1 the first question stands, when answers are typed ahead."},
    {"--window",
     "The screen is drawn as a VGA monitor showed text mode, 720x400 pixels shown 4:3. Any window "
     "option opens the window; closing it ends the form as Ctrl+C does."},
};

constexpr platform::HostProgram kProgram{
    .name = "appform",
    .about =
        "The NuX membership application form, in 80x25 colour text mode, in this terminal. Answer "
        "the questions in the bouncing bars (Enter ends an answer, Backspace erases); the answers "
        "are written to NuX.App in the current directory, as code page 437 text. When standard "
        "input is not a terminal, it is read as one answer a line.",
    .own = kOwn,
    .notes = kNotes,
    .frame = "720x400",
    .scaled = "720N x 540N",
    .square_window = "960x533",
    .video = "1440x1080",
    .closing =
        "Exit status: 0 when NuX.App was written, 1 when it or the screenshot could not be "
        "(the reason is on standard error), 2 for a bad command line or a terminal smaller "
        "than 80x25, 128+N when ended by signal N (130 for Ctrl+C).\n",
};

static_assert(platform::kMaxScreenshotScale == platform::kMaxPictureScale);

}  // namespace

CommandLineResult ReadCommandLine(int argc, char** argv) {
  const platform::CommandLine cli(argc, argv, "appform");
  CommandLineResult result;
  Options& o = result.options;
  const platform::HostCommandLine read = platform::ReadHostCommandLine(
      argc, argv, kProgram,
      [&o](const platform::Argument& arg) -> std::string {
        o.colours = platform::ParseColourMode(arg.value);
        if (!o.colours) return platform::NeedsOneOf(arg.option, {"direct", "256", "16"}, arg.value);
        return "";
      },
      [](const platform::HostOptions&) { return std::string(); });
  switch (read.action) {
    case platform::HostAction::kHelp:
      result.exit_code = cli.PrintHelp(platform::HostHelpText(cli.program(), kProgram));
      return result;
    case platform::HostAction::kVersion:
      result.exit_code = cli.PrintVersion(NUX_VERSION);
      return result;
    case platform::HostAction::kMistake:
      result.exit_code = cli.UsageError(read.mistake);
      return result;
    case platform::HostAction::kRun:
      break;
  }
  const platform::HostOptions& shared = read.options;
  o.headless = shared.headless;
  o.window = shared.window_options_given;
  o.window_options = shared.window_options;
  o.screenshot = shared.screenshot;
  o.screenshot_at = shared.screenshot_at;
  o.screenshot_scale = shared.screenshot_scale;
  o.record = shared.record;
  o.record_scale = shared.record_scale;
  return result;
}

}  // namespace appform
