/*
 * Turns argv into an Options value, or into an exit code when the run must end at once.
 * ReadCommandLine first takes any window size out of a copy of the words, then lets the platform's
 * ArgumentReader match them against kOptions while it checks and stores the values, and at last
 * checks the options against each other. The small parsers report bad text through an empty
 * optional or false and print nothing, so the wording of the errors stays in ReadCommandLine. The
 * first error ends the reading.
 */
#include "appform/options.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/capture/frame_recorder.h"
#include "platform/command_line.h"

namespace appform {
namespace {

// An option listed here still needs its own branch in ReadCommandLine to have an effect. --window
// is listed without a value because its optional size is taken out before these entries are used.
constexpr platform::OptionSpec kOptions[] = {
    {"--colors", 0, "MODE"},
    {"--headless", 0, {}},
    {"--screenshot", 0, "FILE.png"},
    {"--screenshot-at", 0, "SECONDS"},
    {"--screenshot-scale", 0, "N"},
    {"--record", 0, "FILE"},
    {"--record-scale", 0, "N"},
    {"--window", 0, {}},
    {"--fullscreen", 0, {}},
    {"--aspect", 0, "4:3|square"},
    {"--integer-scale", 0, {}},
    {"--help", 'h', {}},
    {"--version", 0, {}},
};

// The ranges, modes and file endings are typed out by hand, so a change to a check in
// ReadCommandLine has to be repeated in this text.
std::string HelpText(const std::string& program) {
  return "Usage: " + program +
         " [--colors MODE] [--headless]\n"
         "       " +
         program +
         " --window [WxH] [--fullscreen] [--aspect 4:3|square] [--integer-scale]\n"
         "       " +
         program +
         " [--headless] --screenshot FILE.png --screenshot-at SECONDS [--screenshot-scale N]\n"
         "       " +
         program +
         " [--headless] --record FILE.gif|.mp4|.mkv|.webm [--record-scale N]\n"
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
         "  --record FILE  the whole run as the monitor showed it, at its 70.086 frames a "
         "second: an animated GIF of 720x400 pixels (every second frame), or through ffmpeg an "
         "MP4, MKV or WebM video 4:3 (1440x1080)\n"
         "  --record-scale N  the GIF 4:3 in square pixels (720N x 540N), N from 1 to 8\n"
         "  --window [WxH]  the form in a window of its own, drawn as a VGA monitor showed "
         "text mode (720x400 pixels shown 4:3), W by H pixels (960x720 by default); closing "
         "it ends the form as a hangup does\n"
         "  --fullscreen   the window fills the whole screen\n"
         "  --aspect 4:3|square  4:3 as on a VGA monitor (the default), or the 720x400 "
         "pixels square\n"
         "  --integer-scale  each frame pixel a whole number of screen pixels\n"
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
  // Without a dot, find gives npos and substr takes the whole text.
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // Digits are needed on both sides of a dot, so "7." and ".5" are refused. Six decimals is the
  // limit because the result counts whole microseconds.
  if (whole.empty() || (dot != std::string_view::npos && fraction.empty()) || fraction.size() > 6)
    return std::nullopt;
  const auto seconds = platform::ParseWholeNumber(whole, 0, 3600);
  // A leading plus is turned away here, so that "+7" is not taken for a time.
  if (!seconds || whole.front() == '+') return std::nullopt;
  platform::Micros micros = *seconds * 1'000'000;
  platform::Micros unit = 100'000;
  // Each digit is worth a tenth of the one before: "7.25" gives 7,000,000 + 2 x 100,000 + 5 x
  // 10,000 = 7,250,000. A second dot lands in the fraction and fails the digit test.
  for (const char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    micros += (c - '0') * unit;
    unit /= 10;
  }
  // The whole part may be 3600 by itself, so a fraction can still pass the hour: "3600.0" is
  // accepted and "3600.5" is not.
  if (micros > 3600 * platform::Micros{1'000'000}) return std::nullopt;
  return micros;
}

// Letter case does not matter, so "SHOT.PNG" passes. The length test asks for at least one
// character before the ending, and also keeps the substr below from starting before the text.
bool EndsWithPng(std::string_view path) {
  if (path.size() < 5) return false;
  std::string end(path.substr(path.size() - 4));
  // tolower is undefined for negative values, which a plain char above 127 may have, hence the
  // step through unsigned char.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".png";
}

// "WxH", 64x40 to 16384x16384.
bool ParseWindowSize(std::string_view text, platform::SdlWindowOptions& window) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  const auto width = platform::ParseWholeNumber(text.substr(0, x), 64, 16384);
  const auto height = platform::ParseWholeNumber(text.substr(x + 1), 40, 16384);
  // The order matters: the numbers are tested first, so for "800x" the missing height ends the
  // test before text[x + 1] would read past the view.
  if (!width || !height || text.front() == '+' || text[x + 1] == '+') return false;
  // The window is written only after both numbers have passed, so refused text leaves the earlier
  // size in place.
  window.width = static_cast<int>(*width);
  window.height = static_cast<int>(*height);
  return true;
}

// A loose test that decides whether the word after --window belongs to it. "800x600" does,
// "--fullscreen" does not, and "9xyz" does too, so that ParseWindowSize refuses it with an error
// about the size.
bool LooksLikeSize(std::string_view text) {
  return !text.empty() && text.front() >= '0' && text.front() <= '9' &&
         text.find('x') != std::string_view::npos;
}

}  // namespace

// An empty exit_code in the result means the form is to run. Each early return sets it first,
// because the caller looks at nothing else to tell the two cases apart.
CommandLineResult ReadCommandLine(int argc, char** argv) {
  const platform::CommandLine cli(argc, argv, "appform");
  CommandLineResult result;
  // --window takes a size when one follows ("--window 800x600" or
  // "--window=800x600"); the reader sees a plain --window.
  std::vector<std::string> words(argv, argv + argc);
  // Starts at 1 to pass over the program's name.
  for (std::size_t i = 1; i < words.size(); ++i) {
    // Words after a bare "--" are not options, so they are left as they stand.
    if (words[i] == "--") break;
    // This view points into words, so it must be used up before the erase and the assignment below
    // change them.
    std::string_view size;
    if (words[i].starts_with("--window=")) {
      // Skips the nine characters of "--window=". Nothing after the sign gives an empty size,
      // which is then refused.
      size = std::string_view(words[i]).substr(9);
    } else if (words[i] == "--window" && i + 1 < words.size() && LooksLikeSize(words[i + 1])) {
      size = words[i + 1];
    } else {
      continue;
    }
    if (!ParseWindowSize(size, result.options.window_options)) {
      result.exit_code =
          cli.UsageError(platform::Needs("--window", "a size from 64x40 to 16384x16384", size));
      return result;
    }
    // Only the two-word form has a size word to drop, so this test must come before the assignment
    // that makes both forms alike. "--window 800x600 --headless" and "--window=800x600 --headless"
    // both end as "--window --headless".
    if (words[i] == "--window") words.erase(words.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    words[i] = "--window";
  }
  // The pointers lead into the strings of words, so words must not change from here until the
  // reading is over.
  std::vector<char*> word_pointers;
  for (std::string& word : words) word_pointers.push_back(word.data());
  platform::ArgumentReader args(static_cast<int>(word_pointers.size()), word_pointers.data(),
                                kOptions);
  while (const auto arg = args.Next()) {
    // The form takes no plain arguments, so a stray word is an error. A size that LooksLikeSize
    // did not recognise, such as the "800" in "--window 800", ends up here.
    if (arg->positional) {
      result.exit_code = cli.UsageError(platform::Unexpected(arg->value));
      return result;
    }
    // Answered as soon as it is met, before the checks between options at the end, so "--headless
    // --window --help" still prints the help.
    if (arg->option == "--help") {
      result.exit_code = cli.PrintHelp(HelpText(cli.program()));
      return result;
    }
    if (arg->option == "--version") {
      result.exit_code = cli.PrintVersion(NUX_VERSION);
      return result;
    }
    if (arg->option == "--headless") result.options.headless = true;
    if (arg->option == "--window") result.options.window = true;
    // The options that shape the window also ask for one, so --window need not be given with them,
    // and each of them clashes with --headless below.
    if (arg->option == "--fullscreen") {
      result.options.window = true;
      result.options.window_options.fullscreen = true;
    }
    if (arg->option == "--integer-scale") {
      result.options.window = true;
      result.options.window_options.fit.integer_scale = true;
    }
    if (arg->option == "--aspect") {
      result.options.window = true;
      if (arg->value == "square") {
        result.options.window_options.fit.aspect = platform::PictureAspect::kSquarePixels;
      } else if (arg->value != "4:3") {
        result.exit_code =
            cli.UsageError(platform::NeedsOneOf("--aspect", {"4:3", "square"}, arg->value));
        return result;
      }
    }
    if (arg->option == "--screenshot") {
      if (!EndsWithPng(arg->value)) {
        result.exit_code = cli.UsageError(
            platform::Needs("--screenshot", "a file name ending in .png", arg->value));
        return result;
      }
      result.options.screenshot = std::string(arg->value);
    }
    if (arg->option == "--record") {
      if (!platform::IsRecordingPath(std::string(arg->value))) {
        result.exit_code = cli.UsageError(platform::Needs(
            "--record", "a file name ending in .gif, .mp4, .mkv or .webm", arg->value));
        return result;
      }
      result.options.record = std::string(arg->value);
    }
    if (arg->option == "--record-scale") {
      // The range starts at 1 because a stored 0 means that the option was not given.
      const auto scale = platform::ParseWholeNumber(arg->value, 1, 8);
      if (!scale) {
        result.exit_code = cli.UsageError(
            platform::Needs("--record-scale", "a whole number from 1 to 8", arg->value));
        return result;
      }
      result.options.record_scale = static_cast<int>(*scale);
    }
    if (arg->option == "--screenshot-at") {
      // Kept as an optional because 0 seconds is a valid moment and must differ from no moment at
      // all.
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
      // An empty optional means bad text here but "detect the mode" in Options, so it must not get
      // past this branch without an error.
      result.options.colours = platform::ParseColourMode(arg->value);
      if (!result.options.colours) {
        result.exit_code =
            cli.UsageError(platform::NeedsOneOf("--colors", {"direct", "256", "16"}, arg->value));
        return result;
      }
    }
  }
  // The loop also ends when the reader meets an error, so this must come before the checks below,
  // which would otherwise judge a half-read command line.
  if (!args.error().empty()) {
    result.exit_code = cli.UsageError(args.error());
    return result;
  }
  // These checks wait until all the words are read, so the order of the options does not matter.
  // The chain reports the first clash it finds. The run relies on the second test: it reads
  // screenshot_at without looking whenever a screenshot is named.
  const Options& o = result.options;
  if (o.window && o.headless) {
    result.exit_code = cli.UsageError("--headless draws nothing: it takes no window options");
  } else if (!o.screenshot.empty() && !o.screenshot_at) {
    result.exit_code = cli.UsageError("--screenshot needs --screenshot-at SECONDS");
  } else if (o.record.empty() && o.record_scale != 0) {
    result.exit_code = cli.UsageError("--record-scale needs --record FILE.gif");
  } else if (o.screenshot.empty() && (o.screenshot_at || o.screenshot_scale != 0)) {
    // When both are given without a file, --screenshot-at is the one named.
    result.exit_code =
        cli.UsageError(std::string(o.screenshot_at ? "--screenshot-at" : "--screenshot-scale") +
                       " needs --screenshot FILE.png");
  }
  return result;
}

}  // namespace appform
