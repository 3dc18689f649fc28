#pragma once
// The options both programs take, in one table: how the run is shown
// (--headless, the window and its fit), what it writes (the screenshot, its
// moment and upscale, the recording and its scale), --help and --version.
// Each entry of the table carries the option's words, the rule its value
// keeps (its kind, its limits, the words it takes) and where the value goes;
// one reader walks the table, with the same limits and the same one-line
// mistakes for both programs, and one help layout, in sections, is made from
// it. A program's own options are entries of the same kind, into the
// program's options, which embed the shared ones.
//
// A program uses it like this:
//
//   struct Options : platform::HostOptions {
//     std::optional<platform::ColourMode> colours;
//   };
//   constexpr std::string_view kModes[] = {"direct", "256", "16"};
//   constexpr platform::OptionEntry<Options> kOwn[] = {
//       {{{"--colors", 0, "MODE"}, platform::OneOf(kModes), platform::HelpSection::kRun,
//         "colour mode of ..."},
//        [](Options& o, const platform::OptionValue& v) { o.colours = ParseColourMode(v.text); }}};
//   constexpr platform::HostProgram<Options> kCommandLine{.help = {.name = "appform", ...},
//                                                         .own = kOwn};
//   const platform::HostCommandLine<Options> line =
//       platform::ReadHostCommandLine(argc, argv, kCommandLine);
//   if (const auto end = platform::EndWithoutRun(cli, line, kCommandLine, NUX_VERSION))
//     return *end;
//
// which prints the help (HostHelpText), the version or the mistake, and
// leaves the run (kRun) to the program.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/host/command_line.h"
#include "platform/host/look.h"
#include "platform/host/window_settings.h"
#include "platform/pc/clock.h"

namespace platform {

// The largest upscale of a screenshot or a GIF recording, for both programs.
inline constexpr int kMaxPictureScale = 16;

// The shared options as read.
struct HostOptions {
  // --headless: nothing drawn, the program's own virtual clock.
  bool headless = false;
  // --window [WxH] itself was given: the run needs the window (it is then the
  // only surface the run may use).
  bool window_required = false;
  // Any window option (--window, --fullscreen, --aspect, --integer-scale, or
  // one of the program's own marked as one) was given: the run wants a window.
  bool window_wanted = false;
  WindowSettings window_settings;
  // --screenshot FILE.png at --screenshot-at SECONDS (from the start, on the
  // program's clock; nothing: the program's own moment), with
  // --screenshot-scale N also FILE-xN.png.
  std::string screenshot;
  std::optional<Micros> screenshot_at;
  int screenshot_scale = 0;
  // --record FILE.gif|.mp4|.mkv|.webm, with --record-scale N a GIF 4:3.
  std::string record;
  int record_scale = 0;
  // --look sharp|crt: how every pixel surface draws the screen.
  Look look = Look::kSharp;
};

// What an option's value must be.
enum class ValueKind {
  kNone,         // no value
  kWholeNumber,  // plain decimal digits, from `least` to `most`
  kSeconds,      // "7" or "7.25", up to six decimals, from 0 to `most` seconds
  kSize,         // "WxH", W from `least`, H from `least_height`, each to `most`
  kFileName,     // a name ending in one of `words`, in any case
  kWord,         // one of `words`
};

// The rule an option's value keeps. The mistake that a wrong value gets and
// the limits the help states ({limits} in an entry's help) are made from it,
// so that each limit is written once.
struct ValueRule {
  ValueKind kind = ValueKind::kNone;
  long long least = 0;
  long long most = 0;
  long long least_height = 0;
  std::span<const std::string_view> words = {};
  // kWord: the mistake says "one of a, b" rather than "a or b".
  bool one_of = false;
  // kSize: a size the mistake shows as an example.
  std::string_view example = {};
};

constexpr ValueRule WholeNumber(long long least, long long most) {
  return {.kind = ValueKind::kWholeNumber, .least = least, .most = most};
}
constexpr ValueRule Seconds(long long most) {
  return {.kind = ValueKind::kSeconds, .least = 0, .most = most};
}
constexpr ValueRule Size(long long least_width, long long least_height, long long most,
                         std::string_view example) {
  return {.kind = ValueKind::kSize,
          .least = least_width,
          .most = most,
          .least_height = least_height,
          .example = example};
}
constexpr ValueRule FileName(std::span<const std::string_view> endings) {
  return {.kind = ValueKind::kFileName, .words = endings};
}
// "needs one of a, b, c" when wrong.
constexpr ValueRule OneOf(std::span<const std::string_view> words) {
  return {.kind = ValueKind::kWord, .words = words, .one_of = true};
}
// "needs a or b" when wrong.
constexpr ValueRule Either(std::span<const std::string_view> words) {
  return {.kind = ValueKind::kWord, .words = words};
}

// A value as read, once it keeps its rule.
struct OptionValue {
  std::string_view text;  // as given
  bool given = false;     // false for an optional value left out
  // kWholeNumber: the number; kSeconds: microseconds; kSize: the width.
  long long number = 0;
  long long height = 0;  // kSize
};

// The sections of the help, in the order they are printed.
enum class HelpSection { kRun, kFiles, kWindow, kGeneral };

enum class HostAction { kRun, kHelp, kVersion, kMistake };

// One option apart from where its value goes: its words, its value's rule,
// its help.
struct OptionRule {
  OptionSpec option = {};
  ValueRule value = {};
  HelpSection section = HelpSection::kRun;
  std::string_view help = {};
  // A window option: it asks for a window, and is refused with --headless.
  bool window_option = false;
  // kHelp, kVersion: what the option asks for instead of a run.
  HostAction action = HostAction::kRun;
};

// One option of the table, for options of type `Options`: the rule, and
// `store`, which puts a value that keeps it where it goes.
template <class Options>
struct OptionEntry : OptionRule {
  void (*store)(Options&, const OptionValue&) = nullptr;
};

// Words appended to a shared option's help by one program.
struct HelpNote {
  std::string_view option;
  std::string_view text;
};

// What a program tells the shared reader and help about itself.
struct ProgramHelp {
  std::string_view name = {};  // "appform"
  // The paragraph under the usage line.
  std::string_view about = {};
  std::span<const HelpNote> notes = {};
  // The picture as its files hold it: the frame ("720x400"), its 4:3
  // upscale by N ("720N x 540N"), the window's default size with square
  // pixels ("960x533") and a video's size ("1440x1080").
  std::string_view frame = {};
  std::string_view scaled = {};
  std::string_view square_window = {};
  std::string_view video = {};
  // Where the CRT look shows in full ("a window of 1067x800 and up, ...").
  std::string_view crt_sizes = {};
  // The paragraphs after the options (the exit status).
  std::string_view closing = {};
};

// A program's command line: its words, its own options, and the check of
// its own options together (what is wrong, or empty), asked once every
// option is right on its own. `shared`, when not empty, names the only
// shared options this command line takes (a web page takes few).
template <class Options>
struct HostProgram {
  ProgramHelp help;
  std::span<const OptionEntry<Options>> own = {};
  std::string (*check_own)(const Options&) = nullptr;
  std::span<const std::string_view> shared = {};
};

template <class Options>
struct HostCommandLine {
  HostAction action = HostAction::kRun;
  Options options;
  // For kMistake: what is wrong, one line without the program's name.
  std::string mistake;
};

// The shared options' entries.
std::span<const OptionEntry<HostOptions>> SharedOptions();

// The reading behind ReadHostCommandLine, apart from the program's types:
// `own` the program's own rules, whose values `store_own` is handed with the
// rule's place in `own`; `check_own` asked as ReadHostCommandLine says.
void ReadOptions(int argc, char** argv, const ProgramHelp& program,
                 std::span<const std::string_view> shared_taken,
                 std::span<const OptionRule* const> own, HostOptions& shared,
                 const std::function<void(std::size_t, const OptionValue&)>& store_own,
                 const std::function<std::string()>& check_own, HostAction& action,
                 std::string& mistake);

std::string HelpText(std::string_view program_name, const ProgramHelp& program,
                     std::span<const std::string_view> shared_taken,
                     std::span<const OptionRule* const> own);

// The options a command line takes, the shared ones first.
std::vector<OptionSpec> OptionSpecs(std::span<const std::string_view> shared_taken,
                                    std::span<const OptionRule* const> own);

// Reads argv[1..]: each option's value checked by its rule and stored by its
// entry. Once every option is right on its own, the shared ones are checked
// together, then the program's own (check_own). --help, then --version,
// anywhere wins over a mistake.
template <class Options>
HostCommandLine<Options> ReadHostCommandLine(int argc, char** argv,
                                             const HostProgram<Options>& program) {
  static_assert(std::is_base_of_v<HostOptions, Options>, "the program's options embed the host's");
  HostCommandLine<Options> line;
  std::vector<const OptionRule*> own;
  for (const OptionEntry<Options>& entry : program.own) own.push_back(&entry);
  ReadOptions(
      argc, argv, program.help, program.shared, own, line.options,
      [&](std::size_t i, const OptionValue& value) { program.own[i].store(line.options, value); },
      [&] { return program.check_own != nullptr ? program.check_own(line.options) : ""; },
      line.action, line.mistake);
  return line;
}

// The help for the program called `program_name` (the name it was started
// by), to be wrapped to the terminal (CommandLine::PrintHelp).
template <class Options>
std::string HostHelpText(std::string_view program_name, const HostProgram<Options>& program) {
  std::vector<const OptionRule*> own;
  for (const OptionEntry<Options>& entry : program.own) own.push_back(&entry);
  return HelpText(program_name, program.help, program.shared, own);
}

// The options `program` takes, the shared ones first (for a page, whose
// script passes those the address gives).
template <class Options>
std::vector<OptionSpec> CommandLineOptions(const HostProgram<Options>& program) {
  std::vector<const OptionRule*> own;
  for (const OptionEntry<Options>& entry : program.own) own.push_back(&entry);
  return OptionSpecs(program.shared, own);
}

// What a command line that asks for no run ends with: the help (for the
// name the program was started by), the version or the mistake printed, and
// the exit code. Nothing for kRun.
template <class Options>
std::optional<int> EndWithoutRun(const CommandLine& cli, const HostCommandLine<Options>& line,
                                 const HostProgram<Options>& program, std::string_view version) {
  switch (line.action) {
    case HostAction::kHelp:
      return cli.PrintHelp(HostHelpText(cli.program(), program));
    case HostAction::kVersion:
      return cli.PrintVersion(version);
    case HostAction::kMistake:
      return cli.UsageError(line.mistake);
    case HostAction::kRun:
      break;
  }
  return std::nullopt;
}

// Seconds as a whole number or a decimal fraction of up to six places ("7",
// "7.25"), from 0 to `most` seconds; in microseconds. Nothing for anything
// else.
std::optional<Micros> ParseSeconds(std::string_view text, long long most);

}  // namespace platform
