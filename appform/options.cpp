#include "appform/options.h"

#include <string>

#include "platform/command_line.h"

namespace appform {
namespace {

constexpr platform::OptionSpec kOptions[] = {
    {"--colors", 0, "MODE"},
    {"--headless", 0, {}},
    {"--help", 'h', {}},
    {"--version", 0, {}},
};

std::string HelpText(const std::string& program) {
  return "Usage: " + program +
         " [--colors MODE] [--headless]\n"
         "       " +
         program +
         " --help | --version\n"
         "\n"
         "The NuX membership application form, in 80x25 colour text mode. Answer the questions "
         "in the bouncing bars (Enter ends an answer, Backspace erases); the answers are "
         "written to NuX.App in the current directory, as code page 437 text.\n"
         "\n"
         "Options:\n"
         "  --colors MODE  colour mode of the terminal: direct (24-bit), 256 (the 256-colour "
         "palette) or 16 (the ANSI colours); by default chosen from COLORTERM and TERM\n"
         "  --headless     draw nothing and wait on a virtual clock: the answers come from "
         "standard input, one a line, and the same NuX.App is written in milliseconds\n"
         "  -h, --help     print this help and exit\n"
         "  --version      print the version and exit\n"
         "\n"
         "When standard input is not a terminal, it is read as one answer a line.\n"
         "\n"
         "Exit status: 0 when NuX.App was written, 1 when it could not be (the reason is on "
         "standard error), 2 for a bad command line or a terminal smaller than 80x25, 128+N "
         "when ended by signal N (130 for Ctrl+C).\n";
}

}  // namespace

CommandLineResult ReadCommandLine(int argc, char** argv) {
  const platform::CommandLine cli(argc, argv, "appform");
  platform::ArgumentReader args(argc, argv, kOptions);
  CommandLineResult result;
  while (const auto arg = args.Next()) {
    if (arg->positional) {
      result.exit_code = cli.UsageError(platform::Unexpected(arg->value));
      return result;
    }
    if (arg->option == "--help") {
      result.exit_code = cli.PrintHelp(HelpText(cli.program()));
      return result;
    }
    if (arg->option == "--version") {
      result.exit_code = cli.PrintVersion(NUX_VERSION);
      return result;
    }
    if (arg->option == "--headless") result.options.headless = true;
    if (arg->option == "--colors") {
      result.options.colours = platform::ParseColourMode(arg->value);
      if (!result.options.colours) {
        result.exit_code =
            cli.UsageError(platform::NeedsOneOf("--colors", {"direct", "256", "16"}, arg->value));
        return result;
      }
    }
  }
  if (!args.error().empty()) result.exit_code = cli.UsageError(args.error());
  return result;
}

}  // namespace appform
