// intro: NuX's VGA intro on an emulated mode 13h PC. With no arguments it runs
// in a window exactly as on the PC. The options only change how the PC is
// shown: never what the program does.
//
// Test hook: NUX_FAIL_ALLOCATION=N in the environment makes the Nth heap
// allocation fail, so that the program ends with exit code 203 (see
// platform/vga/heap.h).

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intro/command_line.h"
#include "intro/driver.h"
#include "intro/intro_state.h"
#include "platform/capture/frame_recorder.h"
#include "platform/chafa/chafa_display.h"
#include "platform/clock.h"
#include "platform/headless/headless_vga.h"
#include "platform/sdl/sdl_display.h"
#include "platform/terminal/terminal_session.h"
#include "platform/vga/heap.h"
#include "platform/vga/pc.h"
#include "platform/vga/png_screenshot.h"

namespace {

constexpr int kUsageExitCode = 2;
constexpr int kHostFailureExitCode = 1;

// The displays a run may show the PC on; the one in use is connected to it.
struct HostDisplays {
  std::unique_ptr<platform::SdlDisplay> window;
  std::optional<platform::TerminalSession> session;
  std::optional<platform::ChafaDisplay> picture;
  std::optional<platform::ScriptedVgaDisplay> scripted;
};

// Connects the PC to the display the options ask for: the headless one, a
// window, or the terminal the intro was started from; with --frames, through
// the script that presses a key. False, with the reason said, when none can
// be had.
bool ConnectDisplay(const intro::HostOptions& options, platform::Clock& clock,
                    platform::HeadlessVgaDisplay& headless, platform::VgaPc& pc,
                    HostDisplays& displays) {
  if (options.headless) {
    if (options.frames) headless.script.AtRetrace(*options.frames, platform::kEscapePress);
    return true;
  }
  std::string error;
  if (!options.terminal) displays.window = platform::SdlDisplay::Open(options.window, &error);
  // With no display, the terminal the intro was started from shows it.
  if (!displays.window && (options.terminal || isatty(STDOUT_FILENO))) {
    displays.session.emplace(STDIN_FILENO, STDOUT_FILENO);
    displays.picture.emplace(
        *displays.session, clock,
        platform::ChafaDisplayOptions{.format = platform::DetectPictureFormat()});
  }
  if (!displays.window && !displays.picture) {
    std::cerr << "intro: cannot open a window: " << intro::Printable(error)
              << " (use --headless to run without a display)\n";
    return false;
  }
  platform::VgaDisplay& shown = displays.window
                                    ? static_cast<platform::VgaDisplay&>(*displays.window)
                                    : static_cast<platform::VgaDisplay&>(*displays.picture);
  if (options.frames) {
    displays.scripted.emplace(shown, clock);
    displays.scripted->script.AtRetrace(*options.frames, platform::kEscapePress);
    pc.ConnectDisplay(*displays.scripted);
  } else {
    pc.ConnectDisplay(shown);
  }
  return true;
}

// Writes the screenshot and its upscale of the screen as it is now. False,
// with the reason said, when one of them could not be written.
bool WriteScreenshots(const intro::HostOptions& options, const platform::VgaPc& pc) {
  bool ok = true;
  std::string error;
  if (!platform::WriteScreenshotPng(options.screenshot, pc.frame(), pc.dac().Entries(), &error)) {
    std::cerr << "intro: cannot write the screenshot: " << intro::Printable(error) << "\n";
    ok = false;
  }
  const std::string scaled =
      platform::ScaledScreenshotPath(options.screenshot, options.screenshot_scale);
  if (options.screenshot_scale != 0 &&
      !platform::WriteScaledScreenshotPng(scaled, options.screenshot_scale, pc.frame(),
                                          pc.dac().Entries(), &error)) {
    std::cerr << "intro: cannot write the screenshot: " << intro::Printable(error) << "\n";
    ok = false;
  }
  return ok;
}

// The recorder the options ask for; null, with the reason said, when it cannot start.
std::unique_ptr<platform::FrameRecorder> StartRecording(const intro::HostOptions& options,
                                                        const platform::VgaPc& pc) {
  std::string error;
  std::unique_ptr<platform::FrameRecorder> recorder = platform::OpenRecorder(
      options.record, pc.retrace_timer(), &error, {.gif_scale = options.record_scale});
  if (!recorder) std::cerr << "intro: cannot record: " << intro::Printable(error) << "\n";
  return recorder;
}

// Completes the recording's file. False, with the reason said, when it fails.
bool FinishRecording(platform::FrameRecorder& recorder) {
  std::string error;
  if (recorder.Finish(&error)) return true;
  std::cerr << "intro: cannot record: " << intro::Printable(error) << "\n";
  return false;
}

int Run(const intro::HostOptions& options) {
  if (options.terminal && !isatty(STDOUT_FILENO)) {
    std::cerr << "intro: --terminal draws on a terminal, and standard output is not one\n";
    return kHostFailureExitCode;
  }
  std::unique_ptr<platform::Clock> clock;
  if (options.headless)
    clock = std::make_unique<platform::VirtualClock>();
  else
    clock = std::make_unique<platform::MonotonicClock>();

  // The data is built before any window opens, so that running out of memory
  // ends the program while nothing is on the screen.
  platform::HeadlessVgaDisplay headless(*clock);
  platform::NullVgaDisplay nothing;
  platform::VgaPc pc(*clock,
                     options.headless ? static_cast<platform::VgaDisplay&>(headless)
                                      : static_cast<platform::VgaDisplay&>(nothing),
                     {.failing_allocation = platform::FailingAllocationFromEnvironment()});
  intro::Intro state(pc);
  intro::BuildTables(state);

  // A recording that cannot start ends the program before anything is shown.
  std::unique_ptr<platform::FrameRecorder> recorder;
  if (!options.record.empty() && !(recorder = StartRecording(options, pc)))
    return kHostFailureExitCode;

  HostDisplays displays;
  if (!ConnectDisplay(options, *clock, headless, pc, displays)) return kHostFailureExitCode;

  // The recording sees every frame the display is shown, the fade included.
  std::optional<platform::RecordingVgaDisplay> recording;
  if (recorder) {
    recording.emplace(pc.display(), *recorder, pc.retrace_timer(), *clock);
    pc.ConnectDisplay(*recording);
  }

  intro::SetUpGraphics(state);
  intro::RunFrameLoop(state);
  int exit_code = 0;
  if (!options.screenshot.empty() && !WriteScreenshots(options, pc))
    exit_code = kHostFailureExitCode;
  intro::ShutDown(state);
  if (recorder && !FinishRecording(*recorder)) exit_code = kHostFailureExitCode;
  return exit_code;
}

// Writes all of `text` to `fd`. False when it cannot: a message that
// cannot be written (a closed pipe, a full disk) never changes the exit code
// the program promises.
bool WriteText(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The width the help is wrapped to: the terminal's, else $COLUMNS, else 80.
int HelpWidth() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && std::atoi(columns) > 0)
    return std::atoi(columns);
  return 80;
}

}  // namespace

int main(int argc, char** argv) {
  // Writes to a closed pipe fail with EPIPE rather than end the program.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string_view> words(argv + std::min(argc, 1), argv + argc);
  const intro::CommandLine line = intro::ParseCommandLine(words);
  switch (line.action) {
    case intro::CommandLine::Action::kHelp:
      return WriteText(STDOUT_FILENO, intro::HelpText(HelpWidth())) ? 0 : kHostFailureExitCode;
    case intro::CommandLine::Action::kVersion:
      return WriteText(STDOUT_FILENO, "intro " NUX_VERSION "\n") ? 0 : kHostFailureExitCode;
    case intro::CommandLine::Action::kMistake:
      WriteText(STDERR_FILENO, "intro: " + line.mistake + "\nTry 'intro --help'.\n");
      return kUsageExitCode;
    case intro::CommandLine::Action::kRun:
      break;
  }
  return Run(line.options);
}
