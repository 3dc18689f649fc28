#include "intro/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <vector>

#include "platform/capture/frame_recorder.h"
#include "platform/vga/png_screenshot.h"

namespace intro {
namespace {

// A word as the user gave it, in double quotes, safe for the terminal.
std::string Quoted(std::string_view word) { return "\"" + Printable(word) + "\""; }

bool EndsWithLowered(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), text.end() - ending.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

// A whole number of decimal digits only, up to `max`; nothing for anything
// else (a sign, a fraction, an exponent, a number past `max`).
std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > max) return std::nullopt;
  }
  return n;
}

// The options that take a value, and what the value must be.
struct ValueOption {
  std::string_view name;
  std::string_view needs;  // "<name> needs ..."
};

constexpr std::array kValueOptions = {
    ValueOption{"--frames", "a whole number from 1 to 1000000000"},
    ValueOption{"--screenshot", "a file name ending in .png"},
    ValueOption{"--screenshot-scale", "a whole number from 1 to 16"},
    ValueOption{"--record", "a file name ending in .gif, .mp4, .mkv or .webm"},
    ValueOption{"--record-scale", "a whole number from 1 to 16"},
    ValueOption{"--window", "a size from 64x40 to 16384x16384, such as 1280x960"},
    ValueOption{"--aspect", "4:3 or square"},
    ValueOption{"--vsync", "on or off"},
};
static_assert(platform::kMaxScreenshotScale == 16, "the help and the messages say 16");
static_assert(kMaxFrames == 1'000'000'000, "the help and the messages say 1000000000");

constexpr std::array<std::string_view, 4> kFlags = {"--headless", "--terminal", "--fullscreen",
                                                    "--integer-scale"};

// Stores the value of option `name` in `options`; false when it is not one
// the option takes.
bool TakeValue(std::string_view name, std::string_view value, HostOptions& options) {
  if (name == "--frames") {
    const auto frames = WholeNumber(value, kMaxFrames);
    if (!frames || *frames == 0) return false;
    options.frames = *frames;
  } else if (name == "--screenshot") {
    if (!EndsWithLowered(value, ".png")) return false;
    options.screenshot = value;
  } else if (name == "--screenshot-scale" || name == "--record-scale") {
    const auto scale = WholeNumber(value, platform::kMaxScreenshotScale);
    if (!scale || *scale == 0) return false;
    (name == "--screenshot-scale" ? options.screenshot_scale : options.record_scale) =
        static_cast<int>(*scale);
  } else if (name == "--record") {
    if (!platform::IsRecordingPath(std::string(value))) return false;
    options.record = value;
  } else if (name == "--window") {
    const auto x = value.find('x');
    if (x == std::string_view::npos) return false;
    const auto width = WholeNumber(value.substr(0, x), 16384);
    const auto height = WholeNumber(value.substr(x + 1), 16384);
    if (!width || !height || *width < 64 || *height < 40) return false;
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
  if (options.headless && options.terminal) return "--terminal and --headless do not go together";
  if (options.headless && !options.frames)
    return "--headless needs --frames N: without a display no key can end the run";
  if (options.screenshot_scale != 0 && options.screenshot.empty())
    return "--screenshot-scale needs --screenshot FILE.png";
  if (options.record_scale != 0 && options.record.empty())
    return "--record-scale needs --record FILE.gif";
  if (options.record_scale != 0 && !EndsWithLowered(options.record, ".gif"))
    return "--record-scale is for a GIF: a video is always 1600x1200, 4:3";
  return "";
}

// One entry of the help: the option as it is typed, and what it does.
struct HelpEntry {
  std::string_view term;
  std::string_view text;
};

struct HelpSection {
  std::string_view title;
  std::vector<HelpEntry> entries;
};

const std::vector<HelpSection>& HelpSections() {
  static const std::vector<HelpSection> sections = {
      {"How it runs:",
       {{"--terminal",
         "Draw the intro in this terminal: kitty or sixel graphics where the terminal has them, "
         "else Unicode block symbols. It does so anyway when there is no display and standard "
         "output is a terminal."},
        {"--headless",
         "Run without a display, on a virtual clock, as fast as the CPU allows. Needs --frames, "
         "as no key can end it."},
        {"--frames N",
         "Show exactly N frames (1 to 1000000000), as if a key were pressed during frame N; then "
         "fade out and exit."}}},
      {"Files it writes (each appears only when complete):",
       {{"--screenshot FILE.png",
         "After the last frame, before the fade, write the screen as an indexed PNG of 320x200 "
         "pixels as they are, marked with the 4:3 pixel aspect and the DAC's six bits a colour."},
        {"--screenshot-scale N",
         "Also write FILE-xN.png beside it: the picture N times as wide and 1.2 N times as tall "
         "in square pixels, 4:3 in any viewer. N from 1 to 16; 5 gives 1600x1200, each pixel a "
         "5x6 block."},
        {"--record FILE",
         "Record the whole run, fade included. FILE.gif: an animated GIF of every second "
         "retrace, 35 frames a second, 320x200 as the frame buffer is. FILE.mp4, .mkv or .webm: "
         "a 1600x1200 video, 4:3, of every retrace at 70.086 frames a second, encoded by ffmpeg "
         "(which must be installed)."},
        {"--record-scale N",
         "Record the GIF 4:3, as the window shows it: 320N x 240N square pixels, each pixel N "
         "wide and 1.2 N tall, as --screenshot-scale does. N from 1 to 16."}}},
      {"The window:",
       {{"--fullscreen", "Fill the whole screen."},
        {"--window WxH",
         "A window of W by H pixels, from 64x40 to 16384x16384 (by default 960x720, or 960x600 "
         "with square pixels)."},
        {"--aspect 4:3|square",
         "4:3 (the default): the picture as a VGA monitor shows it, each pixel 1.2 times as tall "
         "as wide. square: 320x200 square pixels, 16:10."},
        {"--integer-scale",
         "Scale by whole multiples only, letterboxed: each pixel a block of N x N screen pixels, "
         "or N x round(1.2 N) at 4:3 (5x6 in a 1600x1200 picture)."},
        {"--vsync on|off",
         "on: show the frames in step with the monitor's refresh, never slowing the intro's own "
         "70.086 Hz (on a 60 Hz monitor one frame in seven is left out). off (the default): show "
         "each frame at once."}}},
      {"",
       {{"-h, --help", "Print this help and exit."}, {"--version", "Print the version and exit."}}},
  };
  return sections;
}

// `text` as lines of at most `width` columns, the first starting at column
// `first`, the others indented by `indent`; a word longer than a line stands
// alone on its line.
std::string Wrap(std::string_view text, std::size_t first, std::size_t indent, std::size_t width) {
  std::string out;
  std::size_t column = first;
  bool line_empty = true;
  std::istringstream words{std::string(text)};
  for (std::string word; words >> word;) {
    if (!line_empty && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_empty = false;
  }
  return out + "\n";
}

}  // namespace

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

CommandLine ParseCommandLine(std::span<const std::string_view> words) {
  CommandLine line;
  bool help = false, version = false;
  auto mistake = [&line](std::string what) {
    if (line.mistake.empty()) line.mistake = std::move(what);
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "-h" || word == "--help") {
      help = true;
      continue;
    }
    if (word == "--version") {
      version = true;
      continue;
    }
    if (word.size() < 3 || word.substr(0, 2) != "--") {
      mistake("unexpected argument " + Quoted(word) + ": intro takes only options");
      continue;
    }
    const auto equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const auto option = std::find_if(kValueOptions.begin(), kValueOptions.end(),
                                     [name](const ValueOption& o) { return o.name == name; });
    if (option == kValueOptions.end()) {
      if (std::find(kFlags.begin(), kFlags.end(), name) == kFlags.end())
        mistake("unknown option " + Quoted(name));
      else if (equals != std::string_view::npos)
        mistake(std::string(name) + " takes no value");
      else
        TakeFlag(name, line.options);
      continue;
    }
    const std::string what = std::string(name) + " needs " + std::string(option->needs);
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos)
      value = word.substr(equals + 1);
    else if (i + 1 < words.size())
      value = words[++i];
    if (!value)
      mistake(what);
    else if (!TakeValue(name, *value, line.options))
      mistake(what + ", not " + Quoted(*value));
  }
  if (line.mistake.empty()) line.mistake = CheckTogether(line.options);
  if (help)
    line.action = CommandLine::Action::kHelp;
  else if (version)
    line.action = CommandLine::Action::kVersion;
  else if (!line.mistake.empty())
    line.action = CommandLine::Action::kMistake;
  return line;
}

std::string HelpText(int width) {
  const std::size_t columns = static_cast<std::size_t>(std::max(width, 40));
  // Two columns where the terminal is wide enough, else each text below its
  // option.
  constexpr std::size_t kTextColumn = 25;
  const bool two_columns = columns >= 64;
  std::string out = "Usage: intro [OPTION]...\n";
  out += Wrap(
      "NuX's VGA intro, mode 13h on an emulated PC, in a window at the VGA's 70.086 frames a "
      "second; with no display, in this terminal. Any key ends it. The options only change how "
      "the PC is shown and what the run writes, never what the intro does.",
      0, 0, columns);
  for (const HelpSection& section : HelpSections()) {
    out += "\n";
    if (!section.title.empty()) out += Wrap(section.title, 0, 0, columns);
    for (const HelpEntry& entry : section.entries) {
      std::string term = "  " + std::string(entry.term);
      if (two_columns && term.size() + 2 <= kTextColumn) {
        term.resize(kTextColumn, ' ');
        out += term + Wrap(entry.text, kTextColumn, kTextColumn, columns);
      } else {
        const std::size_t indent = two_columns ? kTextColumn : 6;
        out += term + "\n" + std::string(indent, ' ') + Wrap(entry.text, indent, indent, columns);
      }
    }
  }
  out += "\n";
  out += Wrap(
      "Exit status: 0 when the intro ends after its fade; 1 when no display can be had or a file "
      "cannot be written (standard error says which and why); 2 for a mistake in the command "
      "line; 203 when memory runs out while the intro builds its tables.",
      0, 0, columns);
  return out;
}

}  // namespace intro
