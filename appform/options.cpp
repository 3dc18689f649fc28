#include "appform/options.h"

#include <cctype>
#include <string>
#include <string_view>

#include "platform/command_line.h"

namespace appform {
namespace {

constexpr platform::OptionSpec kOptions[] = {
    {"--colors", 0, "MODE"},
    {"--headless", 0, {}},
    {"--screenshot", 0, "FILE.png"},
    {"--screenshot-at", 0, "SECONDS"},
    {"--screenshot-scale", 0, "N"},
    {"--help", 'h', {}},
    {"--version", 0, {}},
};

std::string HelpText(const std::string& program) {
  return "Usage: " + program +
         " [--colors MODE] [--headless]\n"
         "       " +
         program +
         " [--headless] --screenshot FILE.png --screenshot-at SECONDS [--screenshot-scale N]\n"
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
         "  --screenshot FILE.png  the screen as a VGA monitor showed it at --screenshot-at, as "
         "an indexed PNG of 720x400 pixels in the 16 text colours\n"
         "  --screenshot-at SECONDS  the moment of the screenshot, in seconds from the start on "
         "the program's clock (from about 7.1 the first question stands, when answers are typed "
         "ahead)\n"
         "  --screenshot-scale N  also write FILE-xN.png, the picture 4:3 in square pixels "
         "(720N x 540N), N from 1 to 8\n"
         "  -h, --help     print this help and exit\n"
         "  --version      print the version and exit\n"
         "\n"
         "When standard input is not a terminal, it is read as one answer a line.\n"
         "\n"
         "Exit status: 0 when NuX.App was written, 1 when it or the screenshot could not be (the "
         "reason is on "
         "standard error), 2 for a bad command line or a terminal smaller than 80x25, 128+N "
         "when ended by signal N (130 for Ctrl+C).\n";
}

// Seconds as a whole number or a decimal fraction ("7", "7.25"), at most an
// hour; in microseconds.
std::optional<platform::Micros> ParseSeconds(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (whole.empty() || (dot != std::string_view::npos && fraction.empty()) || fraction.size() > 6)
    return std::nullopt;
  const auto seconds = platform::ParseWholeNumber(whole, 0, 3600);
  if (!seconds || whole.front() == '+') return std::nullopt;
  platform::Micros micros = *seconds * 1'000'000;
  platform::Micros unit = 100'000;
  for (const char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    micros += (c - '0') * unit;
    unit /= 10;
  }
  if (micros > 3600 * platform::Micros{1'000'000}) return std::nullopt;
  return micros;
}

bool EndsWithPng(std::string_view path) {
  if (path.size() < 5) return false;
  std::string end(path.substr(path.size() - 4));
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".png";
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
    if (arg->option == "--screenshot") {
      if (!EndsWithPng(arg->value)) {
        result.exit_code = cli.UsageError(
            platform::Needs("--screenshot", "a file name ending in .png", arg->value));
        return result;
      }
      result.options.screenshot = std::string(arg->value);
    }
    if (arg->option == "--screenshot-at") {
      result.options.screenshot_at = ParseSeconds(arg->value);
      if (!result.options.screenshot_at) {
        result.exit_code = cli.UsageError(
            platform::Needs("--screenshot-at", "a number of seconds from 0 to 3600", arg->value));
        return result;
      }
    }
    if (arg->option == "--screenshot-scale") {
      const auto scale = platform::ParseWholeNumber(arg->value, 1, 8);
      if (!scale) {
        result.exit_code = cli.UsageError(
            platform::Needs("--screenshot-scale", "a whole number from 1 to 8", arg->value));
        return result;
      }
      result.options.screenshot_scale = static_cast<int>(*scale);
    }
    if (arg->option == "--colors") {
      result.options.colours = platform::ParseColourMode(arg->value);
      if (!result.options.colours) {
        result.exit_code =
            cli.UsageError(platform::NeedsOneOf("--colors", {"direct", "256", "16"}, arg->value));
        return result;
      }
    }
  }
  if (!args.error().empty()) {
    result.exit_code = cli.UsageError(args.error());
    return result;
  }
  const Options& o = result.options;
  if (!o.screenshot.empty() && !o.screenshot_at) {
    result.exit_code = cli.UsageError("--screenshot needs --screenshot-at SECONDS");
  } else if (o.screenshot.empty() && (o.screenshot_at || o.screenshot_scale != 0)) {
    result.exit_code =
        cli.UsageError(std::string(o.screenshot_at ? "--screenshot-at" : "--screenshot-scale") +
                       " needs --screenshot FILE.png");
  }
  return result;
}

}  // namespace appform
