/*
 * Turns argv into stored options, or into a request for help or the version, or one mistake, from
 * a constant table of shared entries and the rules a program hands in. ReadOptions finds the rule
 * of each argument, has ReadValue check the text and passes the result to the entry's store; the
 * joint checks run only when no single argument was wrong. HelpText is made from the same rules,
 * and Limits words the ranges for both. TakenShared picks the shared entries for reading, help and
 * OptionSpecs alike, which keeps the three in step. Results go into the caller's objects.
 */
#include "platform/host/host_options.h"

#include <algorithm>

#include "platform/host/file_endings.h"

namespace platform {
namespace {

constexpr std::string_view kAspects[] = {"4:3", "square"};
constexpr std::string_view kLooks[] = {"sharp", "crt"};
// Starts at 1 so that 0 in `screenshot_scale` and `record_scale` can mean "not given", which
// CheckShared relies on.
constexpr ValueRule kPictureScale = WholeNumber(1, kMaxPictureScale);

using SharedEntry = OptionEntry<HostOptions>;
using Value = OptionValue;

// Entries are printed within their section in the order they stand here, whatever sections lie
// between them. The lambdas capture nothing, as `store` is a plain function pointer. Entries with
// an action other than kRun have no store, and ReadOptions leaves them before it would call one.
constexpr SharedEntry kShared[] = {
    {{{"--headless", 0, {}},
      {},
      HelpSection::kRun,
      "Run without a display, on a virtual clock, as fast as the CPU allows: nothing is drawn and "
      "no wait takes time."},
     [](HostOptions& o, const Value&) { o.headless = true; }},
    {{{"--screenshot", 0, "FILE.png"},
      FileName(kScreenshotEndings),
      HelpSection::kFiles,
      "Write the screen as an indexed PNG of {frame} pixels as they are, marked with the pixel "
      "aspect of a 4:3 monitor."},
     [](HostOptions& o, const Value& v) { o.screenshot = v.text; }},
    {{{"--screenshot-at", 0, "SECONDS"},
      Seconds(3600),
      HelpSection::kFiles,
      "The moment of the screenshot, in seconds from the start on the program's clock, from "
      "{limits} (\"7\", \"7.25\"); a moment past the end gives the last screen shown."},
     [](HostOptions& o, const Value& v) { o.screenshot_at = v.number; }},
    {{{"--screenshot-scale", 0, "N"},
      kPictureScale,
      HelpSection::kFiles,
      "Also write FILE-xN.png beside it: the picture 4:3 in square pixels ({scaled}), for viewers "
      "that ignore the pixel aspect. N from {limits}."},
     [](HostOptions& o, const Value& v) { o.screenshot_scale = static_cast<int>(v.number); }},
    {{{"--record", 0, "FILE"},
      FileName(kRecordingEndings),
      HelpSection::kFiles,
      "Record the whole run, at the monitor's 70.086 frames a second however fast or slow it is "
      "shown. FILE.gif: an animated GIF of every second frame, {frame} pixels as they are. "
      "FILE.mp4, .mkv or .webm: a {video} video, 4:3, of every frame, encoded by ffmpeg (which "
      "must be installed)."},
     [](HostOptions& o, const Value& v) { o.record = v.text; }},
    {{{"--record-scale", 0, "N"},
      kPictureScale,
      HelpSection::kFiles,
      "Record the GIF 4:3 in square pixels ({scaled}), as --screenshot-scale does. N from "
      "{limits}."},
     [](HostOptions& o, const Value& v) { o.record_scale = static_cast<int>(v.number); }},
    {{{"--look", 0, "sharp|crt"},
      OneOf(kLooks),
      HelpSection::kRun,
      "How the screen is drawn in the window, the FILE-xN.png upscale and a video. sharp (the "
      "default): each pixel a sharp block. crt: as a VGA monitor showed it, 400 scanlines of "
      "light through an aperture grille, as bright as sharp. The full look (each scanline a beam "
      "with a thin gap) shows on pictures 800 pixels tall or more ({crt_sizes}); smaller ones get "
      "a softer look without gaps, text still sharp. Not for a GIF (256 colours)."},
     [](HostOptions& o, const Value& v) {
       // ReadValue has let through only the words of kLooks, so whatever is not "crt" here is
       // "sharp". A word added to kLooks needs a case of its own.
       o.look = v.text == "crt" ? Look::kCrt : Look::kSharp;
       o.window_settings.look = o.look;  // the window draws in it too
     }},
    {{{"--window", 0, "WxH", true},
      Size(64, 40, 16384, "1280x960"),
      HelpSection::kWindow,
      "Show the program in a window of its own, W by H pixels, from {limits} (by default 960x720, "
      "or {square_window} with square pixels).",
      true},
     [](HostOptions& o, const Value& v) {
       // Set before the early return: a bare `--window` still requires the window but leaves the
       // size alone. After `--window 800x600 --window` the size is therefore still 800x600.
       o.window_required = true;
       if (!v.given) return;
       o.window_settings.width = static_cast<int>(v.number);
       o.window_settings.height = static_cast<int>(v.height);
     }},
    {{{"--fullscreen", 0, {}}, {}, HelpSection::kWindow, "Fill the whole screen.", true},
     [](HostOptions& o, const Value&) { o.window_settings.fullscreen = true; }},
    {{{"--aspect", 0, "4:3|square"},
      OneOf(kAspects),
      HelpSection::kWindow,
      "4:3 (the default): the picture as a VGA monitor shows it. square: the {frame} pixels "
      "square.",
      true},
     [](HostOptions& o, const Value& v) {
       o.window_settings.fit.aspect =
           v.text == "square" ? PictureAspect::kSquarePixels : PictureAspect::kFourByThree;
     }},
    {{{"--integer-scale", 0, {}},
      {},
      HelpSection::kWindow,
      "Scale by whole multiples only, letterboxed: each pixel a block of whole screen pixels, as "
      "near 4:3 as whole pixels come.",
      true},
     [](HostOptions& o, const Value&) { o.window_settings.fit.integer_scale = true; }},
    {{{"--help", 'h', {}},
      {},
      HelpSection::kGeneral,
      "Print this help and exit.",
      false,
      HostAction::kHelp}},
    {{{"--version", 0, {}},
      {},
      HelpSection::kGeneral,
      "Print the version and exit.",
      false,
      HostAction::kVersion}},
};

// "a", "a or b", "a, b or c".
std::string Listed(std::span<const std::string_view> words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The last word gets " or " and the ones between get a comma: with three words, i = 1 adds ",
    // " and i = 2 adds " or ". A single word stands alone.
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

// The limits of a value as the help and the mistakes say them ("1 to 16",
// "64x40 to 16384x16384"); empty for a value without.
std::string Limits(const ValueRule& rule) {
  switch (rule.kind) {
    case ValueKind::kWholeNumber:
    case ValueKind::kSeconds:
      // For kSeconds these are whole seconds, as the rule holds them, although the value read is
      // in microseconds.
      return std::to_string(rule.least) + " to " + std::to_string(rule.most);
    case ValueKind::kSize:
      // Width and height have separate lower limits but share `most`, as in ReadValue.
      return std::to_string(rule.least) + "x" + std::to_string(rule.least_height) + " to " +
             std::to_string(rule.most) + "x" + std::to_string(rule.most);
    default:
      return "";
  }
}

// What a value of the rule needs to be, as the mistake says it.
std::string Wanted(const ValueRule& rule) {
  switch (rule.kind) {
    case ValueKind::kWholeNumber:
      return "a whole number from " + Limits(rule);
    case ValueKind::kSeconds:
      return "a number of seconds from " + Limits(rule);
    case ValueKind::kSize:
      return "a size from " + Limits(rule) + ", such as " + std::string(rule.example);
    case ValueKind::kFileName:
      return "a file name ending in " + Listed(rule.words);
    case ValueKind::kWord: {
      if (!rule.one_of) return Listed(rule.words);
      std::string what = "one of ";
      for (std::size_t i = 0; i < rule.words.size(); ++i)
        what += (i > 0 ? ", " : "") + std::string(rule.words[i]);
      return what;
    }
    case ValueKind::kNone:
      break;
  }
  return "";
}

// `text` read by `rule`; nothing when it does not keep it.
std::optional<Value> ReadValue(const ValueRule& rule, std::string_view text) {
  // `text` is a view, not a copy, so a store that keeps it has to copy it, as those for
  // `screenshot` and `record` do by assigning to a std::string.
  Value value{.text = text, .given = true};
  switch (rule.kind) {
    case ValueKind::kNone:
      return value;
    case ValueKind::kWholeNumber: {
      const auto n = ParseWholeNumber(text, rule.least, rule.most);
      if (!n) return std::nullopt;
      value.number = *n;
      return value;
    }
    case ValueKind::kSeconds: {
      const auto micros = ParseSeconds(text, rule.most);
      if (!micros) return std::nullopt;
      value.number = *micros;
      return value;
    }
    case ValueKind::kSize: {
      // Splits at the first small x: "1280x960" gives width 1280 and height 960. A capital X is
      // not found and the value is refused; a second x stays in the height's text.
      const std::size_t x = text.find('x');
      if (x == std::string_view::npos) return std::nullopt;
      const auto width = ParseWholeNumber(text.substr(0, x), rule.least, rule.most);
      const auto height = ParseWholeNumber(text.substr(x + 1), rule.least_height, rule.most);
      if (!width || !height) return std::nullopt;
      value.number = *width;
      value.height = *height;
      return value;
    }
    case ValueKind::kFileName:
      if (!EndsWithOneOf(text, rule.words)) return std::nullopt;
      return value;
    case ValueKind::kWord:
      // Words must match exactly, capitals included, unlike the file endings above.
      if (std::find(rule.words.begin(), rule.words.end(), text) == rule.words.end())
        return std::nullopt;
      return value;
  }
  return std::nullopt;
}

// What is wrong with shared options that are each right on their own.
std::string CheckShared(const HostOptions& o, const ProgramHelp& program) {
  // The first conflict found is the one reported, so the order matters: later tests build on what
  // earlier ones have ruled out.
  if (o.headless && o.window_wanted) return "--headless draws nothing: it takes no window options";
  // `screenshot_at` is an optional, so a moment of 0 seconds still counts as given and is refused
  // without a screenshot.
  if (o.screenshot.empty() && o.screenshot_at) return "--screenshot-at needs --screenshot FILE.png";
  if (o.screenshot.empty() && o.screenshot_scale != 0)
    return "--screenshot-scale needs --screenshot FILE.png";
  if (o.record.empty() && o.record_scale != 0) return "--record-scale needs --record FILE.gif";
  // With no recording `record` is empty and does not end in .gif, so the CRT look passes when
  // nothing is recorded.
  if (o.look == Look::kCrt && EndsWith(o.record, kGifEnding))
    return "--look crt cannot be recorded in a GIF (256 colours): record FILE.mp4, .mkv or .webm";
  // A scale without any recording has returned above, so a name that is not a GIF's is a video's
  // here.
  if (o.record_scale != 0 && !EndsWith(o.record, kGifEnding))
    return "--record-scale is for a GIF: a video is always " + std::string(program.video) + ", 4:3";
  return "";
}

// The shared entries a command line takes: those named in `taken`, or all.
std::vector<const SharedEntry*> TakenShared(std::span<const std::string_view> taken) {
  // The result keeps the table's order, not that of `taken`, and a name in `taken` that no entry
  // has is passed over. The pointers stay valid because kShared lives as long as the program.
  std::vector<const SharedEntry*> entries;
  for (const SharedEntry& entry : kShared) {
    if (taken.empty() || std::find(taken.begin(), taken.end(), entry.option.name) != taken.end())
      entries.push_back(&entry);
  }
  return entries;
}

// `text` with {frame}, {scaled}, {square_window}, {video}, {crt_sizes} and {limits} (the
// limits of `rule`) filled in.
std::string Fill(std::string_view text, const ProgramHelp& program, const ValueRule& rule) {
  // Needs a name of its own: kFields holds only views, and a view of a temporary string would
  // dangle in the loop below.
  const std::string limits = Limits(rule);
  const std::pair<std::string_view, std::string_view> kFields[] = {
      {"{frame}", program.frame},
      {"{scaled}", program.scaled},
      {"{square_window}", program.square_window},
      {"{video}", program.video},
      {"{crt_sizes}", program.crt_sizes},
      {"{limits}", limits}};
  std::string out;
  // Reads from the front, either swapping a known field for its value or copying one character.
  // With limits 1 to 16, "N from {limits}." becomes "N from 1 to 16.". Inserted values are not
  // searched again, and an unknown name in braces comes out unchanged.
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
  // At least two spaces part the option from its description. "  --screenshot FILE.png" has 23
  // characters and gets 2, reaching column 25; "  --screenshot-at SECONDS" has 25 and also gets 2,
  // so its description starts later. The test also keeps the unsigned subtraction from wrapping.
  line.append(line.size() + 2 > kDescriptionColumn ? 2 : kDescriptionColumn - line.size(), ' ');
  return line;
}

// Indexed by the value of HelpSection, so the order must match the enum's, and a new section needs
// its heading here.
constexpr std::string_view kSectionHeading[] = {
    "How it runs:", "Files it writes (each appears only when complete):", "The window:", ""};

}  // namespace

std::span<const OptionEntry<HostOptions>> SharedOptions() { return kShared; }

// Works in integers, so no decimal is rounded: "7.25" is 7,000,000 + 2 * 100,000 + 5 * 10,000 =
// 7,250,000 microseconds.
std::optional<Micros> ParseSeconds(std::string_view text, long long most) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // Refuses ".5" and "7.", and more than six decimals: after the sixth digit `unit` is 0, and
  // further digits would be dropped silently.
  if (whole.empty() || (dot != std::string_view::npos && fraction.empty()) || fraction.size() > 6)
    return std::nullopt;
  const auto seconds = ParseWholeNumber(whole, 0, most);
  if (!seconds) return std::nullopt;
  Micros micros = *seconds * 1'000'000;
  Micros unit = 100'000;
  for (const char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    micros += (c - '0') * unit;
    unit /= 10;
  }
  // The whole part alone may sit exactly on the limit: with `most` 3600, "3600.5" passes the first
  // check and is caught here, while "3600.0" is accepted.
  if (micros > most * Micros{1'000'000}) return std::nullopt;
  return micros;
}

std::vector<OptionSpec> OptionSpecs(std::span<const std::string_view> shared_taken,
                                    std::span<const OptionRule* const> own) {
  std::vector<OptionSpec> specs;
  for (const SharedEntry* entry : TakenShared(shared_taken)) specs.push_back(entry->option);
  for (const OptionRule* rule : own) specs.push_back(rule->option);
  return specs;
}

// `action` is written only when something other than a run results, so the caller must start it at
// kRun, as HostCommandLine does. Values are stored as they are read, so `shared` may be partly
// filled when a mistake comes back.
void ReadOptions(int argc, char** argv, const ProgramHelp& program,
                 std::span<const std::string_view> shared_taken,
                 std::span<const OptionRule* const> own, HostOptions& shared,
                 const std::function<void(std::size_t, const OptionValue&)>& store_own,
                 const std::function<std::string()>& check_own, HostAction& action,
                 std::string& mistake) {
  const std::vector<const SharedEntry*> taken = TakenShared(shared_taken);
  const std::vector<OptionSpec> specs = OptionSpecs(shared_taken, own);

  bool help = false, version = false;
  // Keeps the first mistake only. The loop goes on after one, because a later --help or --version
  // still has to be seen.
  const auto wrong = [&mistake](std::string what) {
    if (mistake.empty()) mistake = std::move(what);
  };
  ArgumentReader args(argc, argv, specs);
  while (const auto arg = args.Next()) {
    if (arg->positional) {
      wrong(Unexpected(arg->value) + ": " + std::string(program.name) + " takes only options");
      continue;
    }
    const auto named = [&](const OptionRule* rule) { return rule->option.name == arg->option; };
    const auto shared_entry = std::find_if(taken.begin(), taken.end(), named);
    const auto own_rule = std::find_if(own.begin(), own.end(), named);
    // Reading `own_rule` without an end test relies on the reader naming only options from
    // `specs`, which is built from these same two lists. A shared entry comes before an own rule
    // of the same name.
    const OptionRule& rule = shared_entry != taken.end() ? **shared_entry : **own_rule;
    if (rule.action == HostAction::kHelp) help = true;
    if (rule.action == HostAction::kVersion) version = true;
    if (rule.action != HostAction::kRun) continue;
    if (rule.window_option) shared.window_wanted = true;
    // An option that came without a value goes to its store with `given` false and number 0;
    // ReadValue sees only text that was given.
    std::optional<OptionValue> value = OptionValue{};
    if (arg->value_given) value = ReadValue(rule.value, arg->value);
    if (!value) {
      wrong(Needs(arg->option, Wanted(rule.value), arg->value));
      continue;
    }
    // An own value is passed on with its index in `own`. ReadHostCommandLine fills that list in
    // the order of the program's table, so the index picks the right entry there.
    if (shared_entry != taken.end())
      (*shared_entry)->store(shared, *value);
    else
      store_own(static_cast<std::size_t>(own_rule - own.begin()), *value);
  }
  wrong(args.error());
  // The shared options' conflicts first: `--headless --window` is said as
  // such, not as the program's own want of --frames.
  if (mistake.empty()) mistake = CheckShared(shared, program);
  if (mistake.empty()) mistake = check_own();
  // `mistake` may still hold text when help or the version wins, so callers must go by `action`,
  // as EndWithoutRun does.
  if (help)
    action = HostAction::kHelp;
  else if (version)
    action = HostAction::kVersion;
  else if (!mistake.empty())
    action = HostAction::kMistake;
}

std::string HelpText(std::string_view program_name, const ProgramHelp& program,
                     std::span<const std::string_view> shared_taken,
                     std::span<const OptionRule* const> own) {
  // Own rules go in first, the reverse of OptionSpecs, since each section below prints in the
  // order of this list.
  std::vector<const OptionRule*> rules(own.begin(), own.end());
  for (const SharedEntry* entry : TakenShared(shared_taken)) rules.push_back(entry);
  std::string text =
      "Usage: " + std::string(program_name) + " [OPTION]...\n" + std::string(program.about) + "\n";
  for (int section = 0; section <= static_cast<int>(HelpSection::kGeneral); ++section) {
    // The program's own options of a section first: they are what it is about.
    std::string lines;
    for (const OptionRule* rule : rules) {
      if (static_cast<int>(rule->section) != section) continue;
      std::string help = Fill(rule->help, program, rule->value);
      // Notes are appended after Fill has run, so a field in braces inside a note is printed as it
      // stands.
      for (const HelpNote& note : program.notes)
        if (note.option == rule->option.name) help += " " + std::string(note.text);
      lines += OptionColumn(rule->option) + help + "\n";
    }
    // A section with no options, as when `shared_taken` leaves its entries out, gets neither a
    // heading nor a blank line.
    if (lines.empty()) continue;
    text += "\n";
    if (!kSectionHeading[section].empty()) text += std::string(kSectionHeading[section]) + "\n";
    text += lines;
  }
  if (!program.closing.empty()) text += "\n" + std::string(program.closing);
  return text;
}

}  // namespace platform
