#include "intro/options.h"

#include "platform/host/command_line.h"
#include "platform/host/host_options.h"
#include "platform/vga_pc/vga_screenshot.h"

namespace intro {
namespace {

constexpr platform::HelpEntry kOwn[] = {
    {{"--terminal", 0, {}},
     platform::HelpSection::kRun,
     "Draw the intro in this terminal: kitty or sixel graphics where the terminal has them, else "
     "Unicode block symbols. It does so anyway when there is no display and standard output is a "
     "terminal."},
    {{"--frames", 0, "N"},
     platform::HelpSection::kRun,
     "Show exactly N frames (1 to 1000000000), as if a key were pressed during frame N; then fade "
     "out and exit."},
    {{"--vsync", 0, "on|off"},
     platform::HelpSection::kWindow,
     "on: show the frames in step with the monitor's refresh, never slowing the intro's own "
     "70.086 Hz (on a 60 Hz monitor one frame in seven is left out). off (the default): show each "
     "frame at once.",
     true},
};

constexpr platform::HelpNote kNotes[] = {
    {"--headless", "Needs --frames, as no key can end it."},
    {"--screenshot",
     "Each colour keeps the DAC's six bits (sBIT). By default the screen after the last frame, "
     "before the fade."},
    {"--screenshot-scale", "5 gives 1600x1200, each pixel a 5x6 block."},
    {"--window",
     "Named, the window is the only way the intro is shown: with no display the run is refused "
     "instead of drawn in the terminal."},
};

constexpr platform::HostProgram kProgram{
    .name = "intro",
    .about =
        "NuX's VGA intro, mode 13h on an emulated PC, in a window at the VGA's 70.086 frames "
        "a second; with no display, in this terminal. Any key ends it. The options only "
        "change how the PC is shown and what the run writes, never what the intro does.",
    .own = kOwn,
    .notes = kNotes,
    .frame = "320x200",
    .scaled = "320N x 240N, each pixel N wide and 1.2 N tall",
    .square_window = "960x600",
    .video = "1600x1200",
    .closing =
        "Exit status: 0 when the intro ends after its fade; 1 when no display can be had, a file "
        "cannot be written or the host's memory runs out (standard error says which and why); 2 "
        "for a mistake in the command line; 203 when memory runs out while the intro builds its "
        "tables; 128 + N when signal N ends it (in a window SIGINT and SIGTERM end it with the "
        "fade).\n",
};
static_assert(platform::kMaxScreenshotScale == platform::kMaxPictureScale);
static_assert(kMaxFrames == 1'000'000'000, "the help and the messages say 1000000000");

// Stores the program's own option `arg`; what is wrong with it, or empty.
std::string TakeOwn(const platform::Argument& arg, HostOptions& options) {
  if (arg.option == "--terminal") {
    options.terminal = true;
  } else if (arg.option == "--frames") {
    const auto frames = platform::ParseWholeNumber(arg.value, 1, kMaxFrames);
    if (!frames)
      return platform::Needs(arg.option, "a whole number from 1 to 1000000000", arg.value);
    options.frames = static_cast<std::uint64_t>(*frames);
  } else if (arg.option == "--vsync") {
    if (arg.value != "on" && arg.value != "off")
      return platform::Needs(arg.option, "on or off", arg.value);
    options.window.vsync = arg.value == "on";
  }
  return "";
}

std::string CheckOwn(const HostOptions& options, const platform::HostOptions& shared) {
  if (shared.headless && options.terminal) return "--terminal and --headless do not go together";
  if (shared.headless && !options.frames)
    return "--headless needs --frames N: without a display no key can end the run";
  if (shared.window && options.terminal) return "--terminal and --window do not go together";
  return "";
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  HostOptions own;
  const platform::HostCommandLine read = platform::ReadHostCommandLine(
      argc, argv, kProgram, [&own](const platform::Argument& arg) { return TakeOwn(arg, own); },
      [&own](const platform::HostOptions& shared) { return CheckOwn(own, shared); });
  CommandLine line;
  line.mistake = read.mistake;
  switch (read.action) {
    case platform::HostAction::kRun:
      line.action = CommandLine::Action::kRun;
      break;
    case platform::HostAction::kHelp:
      line.action = CommandLine::Action::kHelp;
      break;
    case platform::HostAction::kVersion:
      line.action = CommandLine::Action::kVersion;
      break;
    case platform::HostAction::kMistake:
      line.action = CommandLine::Action::kMistake;
      break;
  }
  const platform::HostOptions& shared = read.options;
  line.options = own;
  line.options.headless = shared.headless;
  line.options.window_only = shared.window;
  line.options.screenshot = shared.screenshot;
  line.options.screenshot_at = shared.screenshot_at;
  line.options.screenshot_scale = shared.screenshot_scale;
  line.options.record = shared.record;
  line.options.record_scale = shared.record_scale;
  const bool vsync = own.window.vsync;
  line.options.window = shared.window_options;
  line.options.window.vsync = vsync;
  return line;
}

std::string HelpText(std::string_view program) { return platform::HostHelpText(program, kProgram); }

}  // namespace intro
