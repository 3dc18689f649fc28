/*
 * Describes the command line twice, for the native program and for the web page, as constant
 * tables that a shared reader works through. Each table entry pairs an option's rule and help text
 * with a function that stores the parsed value in the options struct. Combinations that no single
 * rule can judge go through one check used by both programs. The results steer how main.cpp picks
 * a display and ends the run.
 */
#include "intro/options.h"

#include "platform/vga_pc/vga_screenshot.h"

namespace intro {
namespace {

constexpr std::string_view kOnOff[] = {"on", "off"};

using Value = platform::OptionValue;

// --frames, which the page takes too.
constexpr platform::OptionRule kFramesOption = {
    {"--frames", 0, "N"},
    platform::WholeNumber(1, kMaxFrames),
    platform::HelpSection::kRun,
    "Show exactly N frames ({limits}), as if a key were pressed during frame N; then fade out and "
    "exit."};
// Takes the base struct so that the page's entry can call it too. The rule's lower limit of 1
// keeps zero and negative numbers away from the unsigned cast.
void StoreFrames(Options& o, const Value& v) { o.frames = static_cast<std::uint64_t>(v.number); }

// For --vsync, one frame in seven is (70.086 - 60) / 70.086, about 0.144.
constexpr platform::OptionEntry<Options> kOwn[] = {
    {{{"--terminal", 0, {}},
      {},
      platform::HelpSection::kRun,
      "Draw the intro in this terminal: kitty or sixel graphics where the terminal has them, else "
      "Unicode block symbols. It does so anyway when there is no display and standard output is "
      "a terminal."},
     [](Options& o, const Value&) { o.terminal = true; }},
    {kFramesOption, StoreFrames},
    {{{"--vsync", 0, "on|off"},
      platform::Either(kOnOff),
      platform::HelpSection::kWindow,
      "on: show the frames in step with the monitor's refresh, never slowing the intro's own "
      "70.086 Hz (on a 60 Hz monitor one frame in seven is left out). off (the default): show "
      "each frame at once.",
      true},
     [](Options& o, const Value& v) { o.window_settings.vsync = v.text == "on"; }},
};

// At scale 5 the width is 320 x 5 = 1600 and the height 240 x 5 = 1200; spread over 200 rows, that
// makes each pixel 6 tall.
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

// The first conflict found is the one reported: --headless --terminal without --frames gets the
// first message, not the second.
std::string CheckOwn(const Options& o) {
  if (o.headless && o.terminal) return "--terminal and --headless do not go together";
  // The frame loop ends only on a keyboard interrupt, and a headless run gets its key press from
  // the script that --frames sets up.
  if (o.headless && !o.frames)
    return "--headless needs --frames N: without a display no key can end the run";
  // ConnectDisplay skips the window for --terminal and skips the terminal picture when a window is
  // required, so the pair would leave no display.
  if (o.window_required && o.terminal) return "--terminal and --window do not go together";
  return "";
}

constexpr std::string_view kPageShared[] = {"--headless"};
// In the order the page passes them from its address.
constexpr platform::OptionEntry<PageOptions> kPageOwn[] = {
    {{{"--screenshot", 0, {}}},
     [](PageOptions& o, const Value&) { o.screenshot_on_canvas = true; }},
    {kFramesOption, [](PageOptions& o, const Value& v) { StoreFrames(o, v); }},
};
static_assert(platform::kMaxScreenshotScale == platform::kMaxPictureScale);

}  // namespace

// The extern declaration in options.h gives this constant external linkage; constexpr alone would
// keep it local to this file.
constexpr platform::HostProgram<Options> kCommandLine{
    .help = {.name = "intro",
             .about = "NuX's VGA intro, mode 13h on an emulated PC, in a window at the VGA's "
                      "70.086 frames a second; with no display, in this terminal. Any key ends "
                      "it. The options only change how the PC is shown and what the run writes, "
                      "never what the intro does.",
             .notes = kNotes,
             .frame = "320x200",
             .scaled = "320N x 240N, each pixel N wide and 1.2 N tall",
             .square_window = "960x600",
             .video = "1600x1200",
             .crt_sizes = "a window of 1067x800 and up, --screenshot-scale 4 and up, and the video",
             .closing = "Exit status: 0 when the intro ends after its fade; 1 when no display "
                        "can be had, a file cannot be written or the host's memory runs out "
                        "(standard error says which and why); 2 for a mistake in the command "
                        "line; 203 when memory runs out while the intro builds its tables; 128 + "
                        "N when signal N ends it (in a window SIGINT and SIGTERM end it with the "
                        "fade).\n"},
    .own = kOwn,
    .check_own = CheckOwn,
};
// The lambda adapts the parameter type, since a function taking Options does not convert to a
// pointer to one taking PageOptions. With no --terminal entry here, only the --headless without
// --frames refusal can apply.
constexpr platform::HostProgram<PageOptions> kPageCommandLine{
    .help = {.name = "intro"},
    .own = kPageOwn,
    .check_own = [](const PageOptions& o) { return CheckOwn(o); },
    .shared = kPageShared,
};

}  // namespace intro
