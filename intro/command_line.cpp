/*
 * Turns the arguments into a CommandLine: what to do, the host options and, if something is wrong,
 * one message. ParseCommandLine takes the arguments one by one from platform::ArgumentReader and
 * hands them to TakeFlag or TakeValue, which write into the same HostOptions. CheckTogether looks
 * at the combination only after the whole line was read without a mistake, so the order of the
 * options does not matter to it. HelpText and Needs state in words the limits that TakeValue
 * enforces, and have to change with them.
 */
#include "intro/command_line.h"

#include <algorithm>
#include <cctype>

#include "platform/capture/frame_recorder.h"
#include "platform/command_line.h"
#include "platform/vga/png_screenshot.h"

namespace intro {
namespace {

// Only `text` is lowered, so `ending` must be given in lower case: "SHOT.PNG" matches ".png". The
// cast to unsigned char is needed because std::tolower is undefined for negative values, which a
// plain char holding a non-ASCII byte can have.
bool EndsWithLowered(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), text.end() - ending.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

// The reader recognises options by this table; an empty last field marks an option without a
// value, otherwise it is the placeholder for the value. A new option also needs a branch in
// TakeFlag or TakeValue to have an effect.
constexpr platform::OptionSpec kOptions[] = {
    {"--headless", 0, {}},
    {"--terminal", 0, {}},
    {"--frames", 0, "N"},
    {"--screenshot", 0, "FILE.png"},
    {"--screenshot-scale", 0, "N"},
    {"--record", 0, "FILE"},
    {"--record-scale", 0, "N"},
    {"--fullscreen", 0, {}},
    {"--window", 0, "WxH"},
    {"--aspect", 0, "4:3|square"},
    {"--integer-scale", 0, {}},
    {"--vsync", 0, "on|off"},
    {"--help", 'h', {}},
    {"--version", 0, {}},
};

// Options without a value that set a field through TakeFlag; --help and --version are handled in
// ParseCommandLine itself. A new flag must be listed here too, or it goes to TakeValue, which
// returns true for a name it does not know, and the flag is dropped without a message.
constexpr std::string_view kFlags[] = {"--headless", "--terminal", "--fullscreen",
                                       "--integer-scale"};

// What the value of each option must be: "<option> needs ...".
std::string_view Needs(std::string_view option) {
  // Options with their own wording come first; what is left falls through to the scale text, so a
  // new option that takes a value needs a line here.
  if (option == "--frames") return "a whole number from 1 to 1000000000";
  if (option == "--screenshot") return "a file name ending in .png";
  if (option == "--record") return "a file name ending in .gif, .mp4, .mkv or .webm";
  if (option == "--window") return "a size from 64x40 to 16384x16384, such as 1280x960";
  if (option == "--aspect") return "4:3 or square";
  if (option == "--vsync") return "on or off";
  return "a whole number from 1 to 16";  // the scales
}
// The limits are typed out as text in Needs and HelpText, while TakeValue uses the constants.
// These two checks stop the build when a constant changes and the text does not.
static_assert(platform::kMaxScreenshotScale == 16, "the help and the messages say 16");
static_assert(kMaxFrames == 1'000'000'000, "the help and the messages say 1000000000");

// Stores the value of option `name` in `options`; false when it is not one
// the option takes.
bool TakeValue(std::string_view name, std::string_view value, HostOptions& options) {
  // Fields are written only after the value has passed its check, so a rejected value leaves the
  // options as they were. When an option is repeated with good values the last one stands:
  // --frames 5 --frames 9 leaves 9.
  if (name == "--frames") {
    const auto frames = platform::ParseWholeNumber(value, 1, kMaxFrames);
    if (!frames) return false;
    options.frames = static_cast<std::uint64_t>(*frames);
  } else if (name == "--screenshot") {
    if (!EndsWithLowered(value, ".png")) return false;
    options.screenshot = value;
  } else if (name == "--screenshot-scale" || name == "--record-scale") {
    // The lower limit of 1 keeps 0 free to mean that no scale was given, which CheckTogether
    // relies on.
    const auto scale = platform::ParseWholeNumber(value, 1, platform::kMaxScreenshotScale);
    if (!scale) return false;
    (name == "--screenshot-scale" ? options.screenshot_scale : options.record_scale) =
        static_cast<int>(*scale);
  } else if (name == "--record") {
    if (!platform::IsRecordingPath(std::string(value))) return false;
    options.record = value;
  } else if (name == "--window") {
    // Splits at the first lower-case x: 1280x960 gives width 1280 and height 960, and 1280X960 is
    // refused. Both numbers are parsed before either is stored, so a bad height does not leave a
    // new width behind. The limits 64, 40 and 16384 are repeated as plain text in Needs and
    // HelpText.
    const auto x = value.find('x');
    if (x == std::string_view::npos) return false;
    const auto width = platform::ParseWholeNumber(value.substr(0, x), 64, 16384);
    const auto height = platform::ParseWholeNumber(value.substr(x + 1), 40, 16384);
    if (!width || !height) return false;
    options.window.width = static_cast<int>(*width);
    options.window.height = static_cast<int>(*height);
  } else if (name == "--aspect") {
    if (value != "4:3" && value != "square") return false;
    options.window.fit.aspect = value == "square" ? platform::PictureAspect::kSquarePixels
                                                  : platform::PictureAspect::kFourByThree;
  } else if (name == "--vsync") {
    if (value != "on" && value != "off") return false;
    options.window.vsync = value == "on";
  }
  return true;
}

void TakeFlag(std::string_view name, HostOptions& options) {
  if (name == "--headless") options.headless = true;
  if (name == "--terminal") options.terminal = true;
  if (name == "--fullscreen") options.window.fullscreen = true;
  if (name == "--integer-scale") options.window.fit.integer_scale = true;
}

// What is wrong with options that are each right on their own; empty when
// nothing is.
std::string CheckTogether(const HostOptions& options) {
  // The first problem found is the one reported, so --headless --terminal without --frames gets
  // this message and not the next one.
  if (options.headless && options.terminal) return "--terminal and --headless do not go together";
  if (options.headless && !options.frames)
    return "--headless needs --frames N: without a display no key can end the run";
  if (options.screenshot_scale != 0 && options.screenshot.empty())
    return "--screenshot-scale needs --screenshot FILE.png";
  if (options.record_scale != 0 && options.record.empty())
    return "--record-scale needs --record FILE.gif";
  // An empty file name has already returned above, so this is reached with a real recording path:
  // --record a.mp4 --record-scale 2 ends here, while A.GIF passes.
  if (options.record_scale != 0 && !EndsWithLowered(options.record, ".gif"))
    return "--record-scale is for a GIF: a video is always 1600x1200, 4:3";
  return "";
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  bool help = false, version = false;
  // Keeps the first mistake and drops later ones: --frames 0 --aspect 5:4 reports only --frames.
  // An empty text changes nothing.
  auto mistake = [&line](std::string what) {
    if (line.mistake.empty()) line.mistake = std::move(what);
  };
  platform::ArgumentReader args(argc, argv, kOptions);
  while (const auto arg = args.Next()) {
    if (arg->positional) {
      mistake(platform::Unexpected(arg->value) + ": intro takes only options");
    } else if (arg->option == "--help") {
      // Only noted here, so that the loop reads on and the choice between help, version and a
      // mistake is made once, at the end.
      help = true;
    } else if (arg->option == "--version") {
      version = true;
    } else if (std::find(std::begin(kFlags), std::end(kFlags), arg->option) != std::end(kFlags)) {
      TakeFlag(arg->option, line.options);
    } else if (!TakeValue(arg->option, arg->value, line.options)) {
      mistake(platform::Needs(arg->option, Needs(arg->option), arg->value));
    }
  }
  // The reader's own error is asked for after the loop and is empty if there was none. A mistake
  // already noted in the loop takes precedence over it.
  mistake(args.error());
  // Skipped after a mistake, because a rejected value leaves its field unset and would cause a
  // second, misleading complaint: --headless --frames 0 must not be told that --frames is missing.
  if (line.mistake.empty()) line.mistake = CheckTogether(line.options);
  // Help wins over version, and both win over a mistake, so --headless --help prints the help
  // although --frames is missing; `mistake` may then still hold text. If none of these applies,
  // the action keeps its default, kRun.
  if (help)
    line.action = CommandLine::Action::kHelp;
  else if (version)
    line.action = CommandLine::Action::kVersion;
  else if (!line.mistake.empty())
    line.action = CommandLine::Action::kMistake;
  return line;
}

// Each option's description is one long line, joined from adjacent literals, and a newline stands
// only where a paragraph ends. The caller wraps it to the terminal's width, so a newline inside a
// description would break the text at a fixed place. The space at the end of a literal keeps the
// words apart.
std::string HelpText(std::string_view program) {
  const std::string name(program);
  return "Usage: " + name +
         " [OPTION]...\n"
         "NuX's VGA intro, mode 13h on an emulated PC, in a window at the VGA's 70.086 frames a "
         "second; with no display, in this terminal. Any key ends it. The options only change "
         "how the PC is shown and what the run writes, never what the intro does.\n"
         "\n"
         "How it runs:\n"
         "  --terminal             Draw the intro in this terminal: kitty or sixel graphics "
         "where the terminal has them, else Unicode block symbols. It does so anyway when there "
         "is no display and standard output is a terminal.\n"
         "  --headless             Run without a display, on a virtual clock, as fast as the CPU "
         "allows. Needs --frames, as no key can end it.\n"
         "  --frames N             Show exactly N frames (1 to 1000000000), as if a key were "
         "pressed during frame N; then fade out and exit.\n"
         "\n"
         "Files it writes (each appears only when complete):\n"
         "  --screenshot FILE.png  After the last frame, before the fade, write the screen as an "
         "indexed PNG of 320x200 pixels as they are, marked with the 4:3 pixel aspect and the "
         "DAC's six bits a colour.\n"
         "  --screenshot-scale N   Also write FILE-xN.png beside it: the picture N times as wide "
         "and 1.2 N times as tall in square pixels, 4:3 in any viewer. N from 1 to 16; 5 gives "
         "1600x1200, each pixel a 5x6 block.\n"
         "  --record FILE          Record the whole run, fade included. FILE.gif: an animated "
         "GIF of every second retrace, 35 frames a second, 320x200 as the frame buffer is. "
         "FILE.mp4, .mkv or .webm: a 1600x1200 video, 4:3, of every retrace at 70.086 frames a "
         "second, encoded by ffmpeg (which must be installed).\n"
         "  --record-scale N       Record the GIF 4:3, as the window shows it: 320N x 240N "
         "square pixels, each pixel N wide and 1.2 N tall, as --screenshot-scale does. N from 1 "
         "to 16.\n"
         "\n"
         "The window:\n"
         "  --fullscreen           Fill the whole screen.\n"
         "  --window WxH           A window of W by H pixels, from 64x40 to 16384x16384 (by "
         "default 960x720, or 960x600 with square pixels).\n"
         "  --aspect 4:3|square    4:3 (the default): the picture as a VGA monitor shows it, "
         "each pixel 1.2 times as tall as wide. square: 320x200 square pixels, 16:10.\n"
         "  --integer-scale        Scale by whole multiples only, letterboxed: each pixel a "
         "block of N x N screen pixels, or N x round(1.2 N) at 4:3 (5x6 in a 1600x1200 "
         "picture).\n"
         "  --vsync on|off         on: show the frames in step with the monitor's refresh, "
         "never slowing the intro's own 70.086 Hz (on a 60 Hz monitor one frame in seven is "
         "left out). off (the default): show each frame at once.\n"
         "\n"
         "  -h, --help             Print this help and exit.\n"
         "  --version              Print the version and exit.\n"
         "\n"
         "Exit status: 0 when the intro ends after its fade; 1 when no display can be had, a "
         "file cannot be written or the host's memory runs out (standard error says which and "
         "why); 2 for a mistake in the command line; 203 when memory runs out while the intro "
         "builds its tables; 128 + N when signal N ends it (in a window SIGINT and SIGTERM end "
         "it with the fade).\n";
}

}  // namespace intro
