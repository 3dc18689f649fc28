// intro: NuX's VGA intro on an emulated mode 13h PC. With no arguments it runs
// in a window exactly as on the PC. The options only change how the PC is
// shown: never what the program does.
//
// Test hook: NUX_FAIL_ALLOCATION=N in the environment makes the Nth heap
// allocation fail, so that the program ends with exit code 203 (see
// platform/vga_pc/heap.h).

#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "intro/driver.h"
#include "intro/intro_state.h"
#include "intro/options.h"
#include "platform/capture/open_recorder.h"
#include "platform/capture/vga_recording.h"
#include "platform/charset/printable.h"
#include "platform/headless/headless_vga.h"
#include "platform/host/command_line.h"
#include "platform/host/host_run.h"
#include "platform/host/own_console.h"
#include "platform/host/pending_file.h"
#include "platform/host/stack_limit.h"
#include "platform/host/window_settings.h"
#include "platform/pc/clock.h"
#include "platform/terminal/terminal_session.h"
#include "platform/vga_pc/heap.h"
#include "platform/vga_pc/vga_pc.h"
#include "platform/vga_pc/vga_screenshot.h"
// The window and the terminal picture are in the build when their switches
// are on (NUX_WITH_SDL, NUX_WITH_CHAFA).
#if NUX_WITH_SDL
#include "platform/sdl/sdl_vga_window.h"
#endif
#if NUX_WITH_CHAFA
#include "platform/chafa/chafa_display.h"
#endif

namespace {

constexpr int kHostFailureExitCode = 1;

constexpr char kNoWindow[] = NUX_NO_WINDOW;

// The intro's window; null, with the reason in *error, when it cannot open.
std::unique_ptr<platform::VgaDisplay> OpenWindow(const platform::WindowSettings& options,
                                                 std::string* error) {
#if NUX_WITH_SDL
  return platform::SdlVgaWindow::Open(options, error);
#else
  (void)options;
  *error = kNoWindow;
  return nullptr;
#endif
}

// The intro drawn in the terminal of `session`, where this build can.
constexpr bool kHasTerminalPicture = NUX_WITH_CHAFA;
std::unique_ptr<platform::VgaDisplay> OpenTerminalPicture(platform::TerminalSession& session,
                                                          platform::Clock& clock) {
#if NUX_WITH_CHAFA
  return std::make_unique<platform::ChafaDisplay>(
      session, clock, platform::ChafaDisplayOptions{.format = platform::DetectPictureFormat()});
#else
  (void)session, (void)clock;
  return nullptr;
#endif
}

// The displays a run may show the PC on; the one in use is connected to it.
struct HostDisplays {
  std::unique_ptr<platform::VgaDisplay> window;
  std::optional<platform::TerminalSession> session;
  std::unique_ptr<platform::VgaDisplay> picture;
  std::optional<platform::ScriptedVgaDisplay> scripted;
};

// Connects the PC to the display the options ask for: the headless one, a
// window, or the terminal the intro was started from; with --frames, through
// the script that presses a key. False, with the reason said, when none can
// be had.
bool ConnectDisplay(const platform::CommandLine& cli, const intro::Options& options,
                    platform::Clock& clock, platform::HeadlessVgaDisplay& headless,
                    platform::VgaPc& pc, HostDisplays& displays) {
  if (options.headless) {
    if (options.frames) headless.script.AtRetrace(*options.frames, platform::kEscapePress);
    return true;
  }
  std::string error;
  if (!options.terminal) displays.window = OpenWindow(options.window_settings, &error);
  // With no display, the terminal the intro was started from shows it,
  // unless a window was asked for by name.
  if (!displays.window && kHasTerminalPicture && !options.window_required &&
      (options.terminal || (isatty(STDOUT_FILENO) && !platform::TerminalSession::Dumb()))) {
    if (!options.terminal && !NUX_WITH_SDL)
      cli.Error(std::string(kNoWindow) + ": drawn in the terminal");
    displays.session.emplace(STDIN_FILENO, STDOUT_FILENO);
    displays.picture = OpenTerminalPicture(*displays.session, clock);
  }
  if (!displays.window && !displays.picture) {
    cli.Error("cannot open a window: " + platform::Printable(error) +
              " (use --headless to run without a display)");
    return false;
  }
  platform::VgaDisplay& shown = displays.window ? *displays.window : *displays.picture;
  if (options.frames) {
    displays.scripted.emplace(shown, clock);
    displays.scripted->script.AtRetrace(*options.frames, platform::kEscapePress);
    pc.ConnectDisplay(*displays.scripted);
  } else {
    pc.ConnectDisplay(shown);
  }
  return true;
}

// Runs `run` to its end: beside the window where the window presents in
// step with the monitor (every SDL call stays on this, the main thread),
// else here.
void RunBesideWindow(HostDisplays& displays, const std::function<void()>& run) {
#if NUX_WITH_SDL
  if (displays.window) {
    static_cast<platform::SdlVgaWindow&>(*displays.window).RunBeside(run);
    return;
  }
#endif
  (void)displays;
  run();
}

// The files a run writes, made before it starts (so that a name that cannot
// be written ends the program before anything is shown) and put under their
// names only when complete: the screenshot and its upscale (in `run`), and
// the recording, whose recorder makes its file now. False, with the reason
// said, when one of them cannot be made.
bool OpenOutputs(const platform::CommandLine& cli, const intro::Options& options,
                 const platform::VgaPc& pc, platform::HostRun& run,
                 std::unique_ptr<platform::FrameRecorder>& recorder) {
  const std::string refusal =
      run.ReserveOutputs({options.screenshot, options.screenshot_scale, /*record=*/{}},
                         platform::ScaledScreenshotPath);
  if (!refusal.empty()) {
    cli.Error(refusal);
    return false;
  }
  if (!options.record.empty()) {
    std::string error;
    recorder = platform::OpenRecorder(options.record, pc.retrace_timer(), &error,
                                      {.gif_scale = options.record_scale, .look = options.look});
    if (!recorder) {
      cli.Error("cannot record: " + platform::Printable(error));
      return false;
    }
  }
  return true;
}

// Writes the screenshot or its upscale (`scale` != 0, in `look`) of `frame`
// and `dac`.
bool WriteScreenshot(std::span<const std::uint8_t, platform::kFrameBytes> frame,
                     std::span<const std::uint8_t, platform::kDacBytes> dac,
                     platform::PendingFile& file, int scale, platform::Look look,
                     std::string* error) {
  return scale == 0 ? platform::WriteScreenshotPng(file.fd(), file.target(), frame, dac, error)
                    : platform::WriteScaledScreenshotPng(file.fd(), file.target(), scale, frame,
                                                         dac, error, look);
}

int Run(const platform::CommandLine& cli, const intro::Options& options) {
  if (options.terminal && !isatty(STDOUT_FILENO)) {
    cli.Error("--terminal draws on a terminal, and standard output is not one");
    return kHostFailureExitCode;
  }
  if (options.terminal && platform::TerminalSession::Dumb()) {
    cli.Error("--terminal: this terminal (TERM=dumb) cannot show pictures");
    return kHostFailureExitCode;
  }
  if (options.terminal && !kHasTerminalPicture) {
    cli.Error("--terminal: this build draws no pictures in a terminal (built without libchafa)");
    return kHostFailureExitCode;
  }
  std::unique_ptr<platform::Clock> clock;
  if (options.headless)
    clock = std::make_unique<platform::VirtualClock>();
  else
    clock = std::make_unique<platform::MonotonicClock>();

  // The data is built before any window opens, so that running out of memory
  // ends the program while nothing is on the screen.
  // The displays that keep whole frames, the PC and the intro's state live
  // on the heap: together they are a few hundred kilobytes, more than a small
  // stack (ulimit -s) holds.
  const auto headless_display = std::make_unique<platform::HeadlessVgaDisplay>(*clock);
  platform::HeadlessVgaDisplay& headless = *headless_display;
  platform::NullVgaDisplay nothing;
  const auto pc_on_heap = std::make_unique<platform::VgaPc>(
      *clock,
      options.headless ? static_cast<platform::VgaDisplay&>(headless)
                       : static_cast<platform::VgaDisplay&>(nothing),
      platform::VgaPcOptions{.failing_allocation = platform::FailingAllocationFromEnvironment()});
  platform::VgaPc& pc = *pc_on_heap;
  const auto state_on_heap = std::make_unique<intro::Intro>(pc);
  intro::Intro& state = *state_on_heap;
  intro::BuildTables(state);

  platform::HostRun run(cli);
  std::unique_ptr<platform::FrameRecorder> recorder;
  if (!OpenOutputs(cli, options, pc, run, recorder)) return kHostFailureExitCode;
  HostDisplays displays;
  if (!ConnectDisplay(cli, options, *clock, headless, pc, displays)) return kHostFailureExitCode;
  run.DisplayUp();

  // The recording sees every frame the display is shown, the fade included.
  std::optional<platform::RecordingVgaDisplay> recording;
  if (recorder) {
    recording.emplace(pc.display(), *recorder, pc.retrace_timer(), *clock);
    pc.ConnectDisplay(*recording);
  }

  // --screenshot-at: the screen that stood at that moment from here on;
  // else the screen after the last frame, before the fade.
  std::unique_ptr<platform::SnapshotVgaDisplay> snapshot;
  if (run.wants_screenshot() && options.screenshot_at) {
    snapshot = std::make_unique<platform::SnapshotVgaDisplay>(
        pc.display(), *clock, clock->Now() + *options.screenshot_at);
    pc.ConnectDisplay(*snapshot);
  }

  RunBesideWindow(displays, [&] {
    intro::SetUpGraphics(state);
    intro::RunFrameLoop(state);
    const bool kept = snapshot && snapshot->has_picture();
    run.WriteScreenshots([&](platform::PendingFile& file, int scale, std::string* error) {
      return kept ? WriteScreenshot(snapshot->frame(), snapshot->dac(), file, scale, options.look,
                                    error)
                  : WriteScreenshot(pc.frame(), pc.dac().Entries(), file, scale, options.look,
                                    error);
    });
    intro::ShutDown(state);
    if (recorder) {
      run.FinishRecording([&recorder](std::string* error) { return recorder->Finish(error); },
                          "cannot record: ");
    }
  });
  return run.Report(0);
}

}  // namespace

int main(int argc, char** argv) {
  const platform::Utf8Arguments arguments(argc, argv);
  argc = arguments.argc();
  argv = arguments.argv();
  const platform::CommandLine cli(argc, argv, "intro");
  return platform::RunHost(cli, [&] {
    const platform::HostCommandLine<intro::Options> line =
        platform::ReadHostCommandLine(argc, argv, intro::kCommandLine);
    if (const auto end = platform::EndWithoutRun(cli, line, intro::kCommandLine, NUX_VERSION))
      return *end;
    if (platform::StackBelowLeast()) {
      cli.Error("out of memory (the stack limit is below 64 KB)");
      return kHostFailureExitCode;
    }
    // Double-clicked on Windows: the window alone, without the console that
    // Windows made for the intro.
    if (NUX_WITH_SDL && !line.options.headless && !line.options.terminal)
      platform::LeaveOwnConsole();
    return Run(cli, line.options);
  });
}
