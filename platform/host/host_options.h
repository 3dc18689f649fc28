#pragma once
// The options both programs take, in one table: how the run is shown
// (--headless, the window and its fit), what it writes (the screenshot, its
// moment and upscale, the recording and its scale), --help and --version.
// One reader checks them, with the same limits and the same one-line
// mistakes for both programs; each program adds only its own options, which
// the reader hands back for the program to check. One help layout, in
// sections, is made from the same table.
//
// A program uses it like this:
//
//   static constexpr platform::HelpEntry kOwn[] = {
//       {{"--colors", 0, "MODE"}, platform::HelpSection::kRun, "colour mode of ..."}};
//   platform::HostProgram program{.name = "appform", .own = kOwn, ...};
//   const platform::HostCommandLine line = platform::ReadHostCommandLine(
//       argc, argv, program,
//       [&](const platform::Argument& arg) { return TakeOwn(arg, own_options); },
//       [&](const platform::HostOptions& o) { return CheckOwn(o, own_options); });
//
// and then acts on line.action: kHelp (print HostHelpText), kVersion, kMistake
// (print line.mistake with CommandLine::UsageError) or kRun.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/command_line.h"
#include "platform/pc/clock.h"
#include "platform/sdl/window_options.h"

namespace platform {

// The largest upscale of a screenshot or a GIF recording, for both programs.
inline constexpr int kMaxPictureScale = 16;

// The shared options as read.
struct HostOptions {
  // --headless: nothing drawn, the program's own virtual clock.
  bool headless = false;
  // --window [WxH]: a window was asked for by name (it is then the only
  // surface the run may use).
  bool window = false;
  // Any window option (--window, --fullscreen, --aspect, --integer-scale, or
  // one of the program's own marked as one) was given.
  bool window_options_given = false;
  SdlWindowOptions window_options;
  // --screenshot FILE.png at --screenshot-at SECONDS (from the start, on the
  // program's clock; nothing: the program's own moment), with
  // --screenshot-scale N also FILE-xN.png.
  std::string screenshot;
  std::optional<Micros> screenshot_at;
  int screenshot_scale = 0;
  // --record FILE.gif|.mp4|.mkv|.webm, with --record-scale N a GIF 4:3.
  std::string record;
  int record_scale = 0;
};

// The sections of the help, in the order they are printed.
enum class HelpSection { kRun, kFiles, kWindow, kGeneral };

// One option in the help: what it is, where it goes and what it does.
struct HelpEntry {
  OptionSpec option;
  HelpSection section = HelpSection::kRun;
  std::string_view help;
  // A window option: refused with --headless, as the shared ones are.
  bool window_option = false;
};

// Words appended to a shared option's help by one program.
struct HelpNote {
  std::string_view option;
  std::string_view text;
};

// What a program tells the shared reader and help about itself.
struct HostProgram {
  std::string_view name;  // "appform"
  // The paragraph under the usage line.
  std::string_view about;
  // The program's own options.
  std::span<const HelpEntry> own;
  std::span<const HelpNote> notes;
  // The picture as its files hold it: the frame ("720x400"), its 4:3
  // upscale by N ("720N x 540N"), the window's default size with square
  // pixels ("960x533") and a video's size ("1440x1080").
  std::string_view frame;
  std::string_view scaled;
  std::string_view square_window;
  std::string_view video;
  // The paragraphs after the options (the exit status).
  std::string_view closing;
};

enum class HostAction { kRun, kHelp, kVersion, kMistake };

struct HostCommandLine {
  HostAction action = HostAction::kRun;
  HostOptions options;
  // For kMistake: what is wrong, one line without the program's name.
  std::string mistake;
};

// Reads argv[1..]: the shared options into `options`, each of the program's
// own handed to `take_own`, which returns what is wrong with it (empty when
// nothing is). Once every option is right on its own, `check_own` is asked
// about the program's own options together, then the shared ones are
// checked together. --help, then --version, anywhere wins over a mistake.
HostCommandLine ReadHostCommandLine(
    int argc, char** argv, const HostProgram& program,
    const std::function<std::string(const Argument&)>& take_own,
    const std::function<std::string(const HostOptions&)>& check_own);

// The help for the program called `program_name` (the name it was started
// by), to be wrapped to the terminal (CommandLine::PrintHelp).
std::string HostHelpText(std::string_view program_name, const HostProgram& program);

// Seconds as a whole number or a decimal fraction of up to six places ("7",
// "7.25"), from 0 to an hour; in microseconds. Nothing for anything else.
std::optional<Micros> ParseSeconds(std::string_view text);

}  // namespace platform
