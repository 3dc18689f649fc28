#include "platform/host/host_options.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/capture/frame_recorder.h"

namespace platform {
namespace {

constexpr HelpEntry kShared[] = {
    {{"--headless", 0, {}},
     HelpSection::kRun,
     "Run without a display, on a virtual clock, as fast as the CPU allows: nothing is drawn and "
     "no wait takes time."},
    {{"--screenshot", 0, "FILE.png"},
     HelpSection::kFiles,
     "Write the screen as an indexed PNG of {frame} pixels as they are, marked with the pixel "
     "aspect of a 4:3 monitor."},
    {{"--screenshot-at", 0, "SECONDS"},
     HelpSection::kFiles,
     "The moment of the screenshot, in seconds from the start on the program's clock, from 0 to "
     "3600 (\"7\", \"7.25\"); a moment past the end gives the last screen shown."},
    {{"--screenshot-scale", 0, "N"},
     HelpSection::kFiles,
     "Also write FILE-xN.png beside it: the picture 4:3 in square pixels ({scaled}), for viewers "
     "that ignore the pixel aspect. N from 1 to 16."},
    {{"--record", 0, "FILE"},
     HelpSection::kFiles,
     "Record the whole run, at the monitor's 70.086 frames a second however fast or slow it is "
     "shown. FILE.gif: an animated GIF of every second frame, {frame} pixels as they are. "
     "FILE.mp4, .mkv or .webm: a {video} video, 4:3, of every frame, encoded by ffmpeg (which must "
     "be installed)."},
    {{"--record-scale", 0, "N"},
     HelpSection::kFiles,
     "Record the GIF 4:3 in square pixels ({scaled}), as --screenshot-scale does. N from 1 to 16."},
    {{"--window", 0, "WxH", true},
     HelpSection::kWindow,
     "Show the program in a window of its own, W by H pixels, from 64x40 to 16384x16384 (by "
     "default 960x720, or {square_window} with square pixels).",
     true},
    {{"--fullscreen", 0, {}}, HelpSection::kWindow, "Fill the whole screen.", true},
    {{"--aspect", 0, "4:3|square"},
     HelpSection::kWindow,
     "4:3 (the default): the picture as a VGA monitor shows it. square: the {frame} pixels "
     "square.",
     true},
    {{"--integer-scale", 0, {}},
     HelpSection::kWindow,
     "Scale by whole multiples only, letterboxed: each pixel a block of whole screen pixels, as "
     "near 4:3 as whole pixels come.",
     true},
    {{"--help", 'h', {}}, HelpSection::kGeneral, "Print this help and exit."},
    {{"--version", 0, {}}, HelpSection::kGeneral, "Print the version and exit."},
};

bool EndsWithLowered(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), text.end() - ending.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

// "WxH" in plain decimal digits, 64x40 to 16384x16384.
bool ParseWindowSize(std::string_view text, SdlWindowOptions& window) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  const auto width = ParseWholeNumber(text.substr(0, x), 64, 16384);
  const auto height = ParseWholeNumber(text.substr(x + 1), 40, 16384);
  if (!width || !height) return false;
  window.width = static_cast<int>(*width);
  window.height = static_cast<int>(*height);
  return true;
}

// Stores shared option `arg` in `o`; what is wrong with its value, or empty.
std::string TakeShared(const Argument& arg, HostOptions& o) {
  const std::string_view name = arg.option;
  const std::string_view value = arg.value;
  const auto scale = [&](int& into) {
    const auto n = ParseWholeNumber(value, 1, kMaxPictureScale);
    if (!n) return Needs(name, "a whole number from 1 to 16", value);
    into = static_cast<int>(*n);
    return std::string();
  };
  if (name == "--headless") {
    o.headless = true;
  } else if (name == "--screenshot") {
    if (!EndsWithLowered(value, ".png")) return Needs(name, "a file name ending in .png", value);
    o.screenshot = value;
  } else if (name == "--screenshot-at") {
    o.screenshot_at = ParseSeconds(value);
    if (!o.screenshot_at) return Needs(name, "a number of seconds from 0 to 3600", value);
  } else if (name == "--screenshot-scale") {
    return scale(o.screenshot_scale);
  } else if (name == "--record") {
    if (!IsRecordingPath(std::string(value)))
      return Needs(name, "a file name ending in .gif, .mp4, .mkv or .webm", value);
    o.record = value;
  } else if (name == "--record-scale") {
    return scale(o.record_scale);
  } else if (name == "--window") {
    o.window = true;
    o.window_options_given = true;
    if (arg.value_given && !ParseWindowSize(value, o.window_options))
      return Needs(name, "a size from 64x40 to 16384x16384, such as 1280x960", value);
  } else if (name == "--fullscreen") {
    o.window_options_given = true;
    o.window_options.fullscreen = true;
  } else if (name == "--aspect") {
    o.window_options_given = true;
    if (value != "4:3" && value != "square") return NeedsOneOf(name, {"4:3", "square"}, value);
    o.window_options.fit.aspect =
        value == "square" ? PictureAspect::kSquarePixels : PictureAspect::kFourByThree;
  } else if (name == "--integer-scale") {
    o.window_options_given = true;
    o.window_options.fit.integer_scale = true;
  }
  return "";
}

// What is wrong with shared options that are each right on their own.
std::string CheckShared(const HostOptions& o, const HostProgram& program) {
  if (o.headless && o.window_options_given)
    return "--headless draws nothing: it takes no window options";
  if (o.screenshot.empty() && o.screenshot_at) return "--screenshot-at needs --screenshot FILE.png";
  if (o.screenshot.empty() && o.screenshot_scale != 0)
    return "--screenshot-scale needs --screenshot FILE.png";
  if (o.record.empty() && o.record_scale != 0) return "--record-scale needs --record FILE.gif";
  if (o.record_scale != 0 && !EndsWithLowered(o.record, ".gif"))
    return "--record-scale is for a GIF: a video is always " + std::string(program.video) + ", 4:3";
  return "";
}

// `text` with {frame}, {scaled}, {square_window} and {video} filled in.
std::string Fill(std::string_view text, const HostProgram& program) {
  const std::pair<std::string_view, std::string_view> kFields[] = {
      {"{frame}", program.frame},
      {"{scaled}", program.scaled},
      {"{square_window}", program.square_window},
      {"{video}", program.video}};
  std::string out;
  while (!text.empty()) {
    bool filled = false;
    for (const auto& [field, value] : kFields) {
      if (text.starts_with(field)) {
        out += value;
        text.remove_prefix(field.size());
        filled = true;
        break;
      }
    }
    if (!filled) {
      out += text.front();
      text.remove_prefix(1);
    }
  }
  return out;
}

// "  -h, --help", "  --window [WxH]", "  --frames N", padded to the column
// the descriptions start in.
std::string OptionColumn(const OptionSpec& option) {
  constexpr std::size_t kDescriptionColumn = 25;
  std::string line = "  ";
  if (option.short_name != 0) line += std::string("-") + option.short_name + ", ";
  line += option.name;
  if (!option.value_name.empty()) {
    line += option.value_optional ? " [" : " ";
    line += option.value_name;
    if (option.value_optional) line += "]";
  }
  line.append(line.size() + 2 > kDescriptionColumn ? 2 : kDescriptionColumn - line.size(), ' ');
  return line;
}

constexpr std::string_view kSectionHeading[] = {
    "How it runs:", "Files it writes (each appears only when complete):", "The window:", ""};

}  // namespace

std::optional<Micros> ParseSeconds(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (whole.empty() || (dot != std::string_view::npos && fraction.empty()) || fraction.size() > 6)
    return std::nullopt;
  const auto seconds = ParseWholeNumber(whole, 0, 3600);
  if (!seconds) return std::nullopt;
  Micros micros = *seconds * 1'000'000;
  Micros unit = 100'000;
  for (const char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    micros += (c - '0') * unit;
    unit /= 10;
  }
  if (micros > 3600 * Micros{1'000'000}) return std::nullopt;
  return micros;
}

HostCommandLine ReadHostCommandLine(
    int argc, char** argv, const HostProgram& program,
    const std::function<std::string(const Argument&)>& take_own,
    const std::function<std::string(const HostOptions&)>& check_own) {
  std::vector<OptionSpec> specs;
  for (const HelpEntry& entry : kShared) specs.push_back(entry.option);
  for (const HelpEntry& entry : program.own) specs.push_back(entry.option);
  const auto own_window_option = [&](std::string_view name) {
    return std::any_of(program.own.begin(), program.own.end(), [&](const HelpEntry& entry) {
      return entry.window_option && entry.option.name == name;
    });
  };

  HostCommandLine line;
  bool help = false, version = false;
  const auto mistake = [&line](std::string what) {
    if (line.mistake.empty()) line.mistake = std::move(what);
  };
  ArgumentReader args(argc, argv, specs);
  while (const auto arg = args.Next()) {
    if (arg->positional) {
      mistake(Unexpected(arg->value) + ": " + std::string(program.name) + " takes only options");
    } else if (arg->option == "--help") {
      help = true;
    } else if (arg->option == "--version") {
      version = true;
    } else if (std::any_of(std::begin(kShared), std::end(kShared),
                           [&](const HelpEntry& e) { return e.option.name == arg->option; })) {
      mistake(TakeShared(*arg, line.options));
    } else {
      if (own_window_option(arg->option)) line.options.window_options_given = true;
      mistake(take_own(*arg));
    }
  }
  mistake(args.error());
  // The shared options' conflicts first: `--headless --window` is said as
  // such, not as the program's own want of --frames.
  if (line.mistake.empty()) line.mistake = CheckShared(line.options, program);
  if (line.mistake.empty()) line.mistake = check_own(line.options);
  if (help)
    line.action = HostAction::kHelp;
  else if (version)
    line.action = HostAction::kVersion;
  else if (!line.mistake.empty())
    line.action = HostAction::kMistake;
  return line;
}

std::string HostHelpText(std::string_view program_name, const HostProgram& program) {
  std::string text =
      "Usage: " + std::string(program_name) + " [OPTION]...\n" + std::string(program.about) + "\n";
  for (int section = 0; section <= static_cast<int>(HelpSection::kGeneral); ++section) {
    std::string lines;
    const auto add = [&](const HelpEntry& entry) {
      if (static_cast<int>(entry.section) != section) return;
      std::string help = Fill(entry.help, program);
      for (const HelpNote& note : program.notes)
        if (note.option == entry.option.name) help += " " + std::string(note.text);
      lines += OptionColumn(entry.option) + help + "\n";
    };
    // The program's own options of a section first: they are what it is about.
    for (const HelpEntry& entry : program.own) add(entry);
    for (const HelpEntry& entry : kShared) add(entry);
    if (lines.empty()) continue;
    text += "\n";
    if (!kSectionHeading[section].empty()) text += std::string(kSectionHeading[section]) + "\n";
    text += lines;
  }
  if (!program.closing.empty()) text += "\n" + std::string(program.closing);
  return text;
}

}  // namespace platform
