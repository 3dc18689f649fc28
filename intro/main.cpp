// intro: NuX's VGA intro on an emulated mode 13h PC. With no arguments it runs
// in a window exactly as on the PC. The options only change how the PC is
// shown: never what the program does.
//
// Test hook: NUX_FAIL_ALLOCATION=N in the environment makes the Nth heap
// allocation fail, so that the program ends with exit code 203 (see
// platform/vga_pc/heap.h).

#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <new>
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
#include "platform/host/exit_cleanup.h"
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

constexpr char kNoWindow[] = "this build has no window (built without SDL2)";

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
// names only when complete.
struct Outputs {
  std::optional<platform::PendingFile> screenshot;
  std::optional<platform::PendingFile> scaled_screenshot;
  std::unique_ptr<platform::FrameRecorder> recorder;
};

// False, with the reason said, when one of them cannot be made.
bool OpenOutputs(const platform::CommandLine& cli, const intro::Options& options,
                 const platform::VgaPc& pc, Outputs& outputs) {
  std::string error;
  auto make = [&error](const std::string& target, std::optional<platform::PendingFile>& into) {
    if (auto file = platform::PendingFile::CreateNameless(target, &error))
      into.emplace(std::move(*file));
    return into.has_value();
  };
  if (!options.screenshot.empty()) {
    if (make(options.screenshot, outputs.screenshot) && options.screenshot_scale != 0) {
      make(platform::ScaledScreenshotPath(options.screenshot, options.screenshot_scale),
           outputs.scaled_screenshot);
    }
    if (!outputs.screenshot || (options.screenshot_scale != 0 && !outputs.scaled_screenshot)) {
      cli.Error("cannot write the screenshot: " + platform::Printable(error));
      return false;
    }
  }
  if (!options.record.empty()) {
    outputs.recorder = platform::OpenRecorder(options.record, pc.retrace_timer(), &error,
                                              {.gif_scale = options.record_scale});
    if (!outputs.recorder) {
      cli.Error("cannot record: " + platform::Printable(error));
      return false;
    }
  }
  return true;
}

// Writes the screenshot and its upscale of `frame` and `dac`. False, with
// the reason said, when one of them could not be written.
bool WriteScreenshots(const platform::CommandLine& cli, const intro::Options& options,
                      std::span<const std::uint8_t, platform::kFrameBytes> frame,
                      std::span<const std::uint8_t, platform::kDacBytes> dac, Outputs& outputs) {
  bool ok = true;
  auto finish = [&](platform::PendingFile& file, bool written, std::string& error) {
    if (!(written && file.Commit(&error))) {
      file.Discard();
      cli.Error("cannot write the screenshot: " + platform::Printable(error));
      ok = false;
    }
  };
  std::string error;
  finish(*outputs.screenshot,
         platform::WriteScreenshotPng(outputs.screenshot->fd(), options.screenshot, frame, dac,
                                      &error),
         error);
  if (outputs.scaled_screenshot) {
    platform::PendingFile& file = *outputs.scaled_screenshot;
    finish(file,
           platform::WriteScaledScreenshotPng(file.fd(), file.target(), options.screenshot_scale,
                                              frame, dac, &error),
           error);
  }
  return ok;
}

// Completes the recording's file. False, with the reason said, when it fails.
bool FinishRecording(const platform::CommandLine& cli, platform::FrameRecorder& recorder) {
  std::string error;
  if (recorder.Finish(&error)) return true;
  cli.Error("cannot record: " + platform::Printable(error));
  return false;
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

  Outputs outputs;
  if (!OpenOutputs(cli, options, pc, outputs)) return kHostFailureExitCode;
  HostDisplays displays;
  platform::CleanUpAtExit();
  if (!ConnectDisplay(cli, options, *clock, headless, pc, displays)) return kHostFailureExitCode;
  // After the display's own handlers (SDL's, the terminal's) are in place:
  // a signal that ends the run takes the files and ffmpeg with it.
  platform::CleanUpOnEndingSignals();

  // The recording sees every frame the display is shown, the fade included.
  std::optional<platform::RecordingVgaDisplay> recording;
  if (outputs.recorder) {
    recording.emplace(pc.display(), *outputs.recorder, pc.retrace_timer(), *clock);
    pc.ConnectDisplay(*recording);
  }

  // --screenshot-at: the screen that stood at that moment from here on;
  // else the screen after the last frame, before the fade.
  std::unique_ptr<platform::SnapshotVgaDisplay> snapshot;
  if (outputs.screenshot && options.screenshot_at) {
    snapshot = std::make_unique<platform::SnapshotVgaDisplay>(
        pc.display(), *clock, clock->Now() + *options.screenshot_at);
    pc.ConnectDisplay(*snapshot);
  }

  int exit_code = 0;
  RunBesideWindow(displays, [&] {
    intro::SetUpGraphics(state);
    intro::RunFrameLoop(state);
    const bool shot_written =
        !outputs.screenshot ||
        (snapshot && snapshot->has_picture()
             ? WriteScreenshots(cli, options, snapshot->frame(), snapshot->dac(), outputs)
             : WriteScreenshots(cli, options, pc.frame(), pc.dac().Entries(), outputs));
    if (!shot_written) exit_code = kHostFailureExitCode;
    intro::ShutDown(state);
    if (outputs.recorder && !FinishRecording(cli, *outputs.recorder))
      exit_code = kHostFailureExitCode;
  });
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  const platform::Utf8Arguments arguments(argc, argv);
  argc = arguments.argc();
  argv = arguments.argv();
  const platform::CommandLine cli(argc, argv, "intro");
  const platform::HostCommandLine<intro::Options> line =
      platform::ReadHostCommandLine(argc, argv, intro::kCommandLine);
  if (const auto end = platform::EndWithoutRun(cli, line, intro::kCommandLine, NUX_VERSION))
    return *end;
  if (platform::StackBelowLeast()) {
    cli.Error("out of memory (the stack limit is below 64 KB)");
    return kHostFailureExitCode;
  }
  // A write to a closed pipe fails with EPIPE, and one past a file-size limit
  // with EFBIG, rather than end the program: both are write errors, said as
  // such, and the files are cleaned up.
#ifdef SIGPIPE  // not on Windows
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ  // not on Windows
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // Double-clicked on Windows: the window alone, without the console that
  // Windows made for the intro.
  if (NUX_WITH_SDL && !line.options.headless && !line.options.terminal) platform::LeaveOwnConsole();
  try {
    return Run(cli, line.options);
  } catch (const std::bad_alloc&) {
    // The host's own memory (the window, a picture, a recording); the
    // intro's heap ends the program with 203 instead.
    cli.Error("out of memory");
    return kHostFailureExitCode;
  }
}
