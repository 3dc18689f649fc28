// appform: the NuX membership application form.
//
// In a terminal it draws the 80x25 text screen and reads keys from it. When
// standard output is not a terminal nothing is drawn; when standard input is
// not a terminal it is read as text, one answer a line. With --headless it
// runs on a virtual clock, draws nothing and reads its answers as from a
// pipe, whatever standard input is.

#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "appform/appform_state.h"
#include "appform/application_file.h"
#include "appform/choreography.h"
#include "appform/options.h"
#include "appform/prompt_bars.h"
#include "platform/capture/frame_recorder.h"
#include "platform/capture/text_recording.h"
#include "platform/headless/headless_text.h"
#include "platform/host/command_line.h"
#include "platform/host/dos_file.h"
#include "platform/host/own_console.h"
#include "platform/host/pending_file.h"
#include "platform/pc/clock.h"
#include "platform/pipe/pipe_keys.h"
#include "platform/png/indexed_png.h"
#include "platform/terminal/colour_mode.h"
#include "platform/terminal/size_wait.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_session.h"
#include "platform/text_pc/pc.h"
#include "platform/text_pc/text_screenshot.h"

#if NUX_WITH_SDL
#include "platform/sdl/sdl_text_window.h"
#endif

namespace {

constexpr bool kHasWindow = NUX_WITH_SDL;

// The files a run writes, made before anything is shown (so that a name that
// cannot be written ends the program at once) and put under their names only
// when complete: NuX.App (reserved in `files`), the screenshot and its
// upscale. A recording's file is made by its recorder at the start of the
// run; its name is checked here.
struct Outputs {
  platform::FileService files;
  std::vector<platform::PendingFile> screenshots;  // FILE.png, then FILE-xN.png
};

// False, with the reason said, when one of them cannot be made.
bool OpenOutputs(const appform::Options& options, const platform::CommandLine& cli,
                 Outputs& outputs) {
  std::string error;
  if (!outputs.files.Reserve(appform::kApplicationFileName, &error)) {
    cli.Error(error);
    return false;
  }
  if (!options.screenshot.empty()) {
    std::vector<std::string> targets{options.screenshot};
    if (options.screenshot_scale != 0)
      targets.push_back(
          platform::ScaledScreenshotPath(options.screenshot, options.screenshot_scale));
    auto files = platform::CreatePendingFiles(targets, &error);
    if (!files) {
      cli.Error("cannot write the screenshot: " + error);
      return false;
    }
    outputs.screenshots = std::move(*files);
  }
  if (!options.record.empty() && !platform::CanCreate(options.record, &error)) {
    cli.Error("cannot record: " + error);
    return false;
  }
  return true;
}

// The screenshot and its upscale; false, with the reason on stderr, when a
// file could not be written.
bool WriteScreenshots(const appform::Options& options, const platform::CommandLine& cli,
                      platform::SnapshotTextDisplay& snapshot, Outputs& outputs) {
  const platform::TextFrame* frame = snapshot.Snapshot();
  bool ok = true;
  for (std::size_t i = 0; i < outputs.screenshots.size(); ++i) {
    platform::PendingFile& file = outputs.screenshots[i];
    std::string error = "nothing was shown";
    const bool written =
        frame != nullptr &&
        (i == 0 ? platform::WriteTextScreenshotPng(file.fd(), file.target(), *frame, &error)
                : platform::WriteScaledTextScreenshotPng(file.fd(), file.target(),
                                                         options.screenshot_scale, *frame, &error));
    if (!platform::CommitIfWritten(file, written, &error)) {
      cli.Error("cannot write the screenshot: " + error);
      ok = false;
    }
  }
  return ok;
}

// True for a file error that more free space would mend.
bool OutOfSpace(const std::string& error) {
#ifdef EDQUOT
  if (error.ends_with(std::strerror(EDQUOT))) return true;
#endif
  return error.ends_with(std::strerror(ENOSPC));
}

// The clock a recording reads: the PC's own time once the PC is there, so
// that a window that fell behind is not recorded.
class PcTime final : public platform::Clock {
 public:
  explicit PcTime(platform::Clock& clock) : clock_(clock) {}
  void Follow(platform::TextPc& pc) { pc_ = &pc; }
  platform::Micros Now() override { return pc_ != nullptr ? pc_->Now() : clock_.Now(); }
  void SleepUntil(platform::Micros deadline) override { clock_.SleepUntil(deadline); }

 private:
  platform::Clock& clock_;
  platform::TextPc* pc_ = nullptr;
};

// Runs the whole form on `clock`, `display` and `keys`, with the screenshot
// taken on the way when one is asked for; a file that could not be written
// is reported after the run (and after the terminal is restored).
int RunForm(const appform::Options& options, const platform::CommandLine& cli, Outputs& outputs,
            platform::Clock& clock, platform::TextDisplay& display, platform::KeySource& keys,
            platform::TerminalSession* session) {
  const platform::Micros start = clock.Now();
  platform::TextDisplay* shown = &display;
  // The recording, opened before the run so that a file that cannot be
  // written is said at once.
  const platform::RetraceTimer timer(start);
  // The displays that keep whole frames, the PC and the form live on the
  // heap: together they are more than half a megabyte, more than a small
  // stack (ulimit -s) holds.
  std::unique_ptr<platform::FrameRecorder> recorder;
  std::unique_ptr<platform::RecordingTextDisplay> recording;
  PcTime pc_time(clock);
  if (!options.record.empty()) {
    std::string error;
    recorder = platform::OpenRecorder(options.record, timer, &error,
                                      platform::TextRecordingOptions(options.record_scale));
    if (!recorder) {
      if (session != nullptr) session->Restore();
      cli.Error("cannot record: " + error);
      return 1;
    }
    recording = std::make_unique<platform::RecordingTextDisplay>(*shown, *recorder, timer, pc_time);
    shown = recording.get();
  }
  std::unique_ptr<platform::SnapshotTextDisplay> snapshot;
  if (!options.screenshot.empty()) {
    snapshot = std::make_unique<platform::SnapshotTextDisplay>(
        *shown, clock, start,
        options.screenshot_at ? std::optional(start + *options.screenshot_at) : std::nullopt);
    shown = snapshot.get();
  }
  const auto pc = std::make_unique<platform::TextPc>(clock, *shown, keys, start);
  pc_time.Follow(*pc);
  const auto form = std::make_unique<appform::Appform>(*pc, outputs.files);
  appform::Appform& app = *form;
  int code = 0;
  try {
    code = appform::RunAppform(app);
  } catch (const platform::OverlongInput&) {
    // An endless line: nothing is written, the recording included.
    if (session != nullptr) session->Restore();
    cli.Error("a line of the input is longer than 1 MiB: refused, nothing written");
    return platform::kUsageExit;
  } catch (const platform::InputReadError& error) {
    // Answers that could not be read are not empty answers.
    if (session != nullptr) session->Restore();
    cli.Error(std::string("cannot read the answers: ") + error.what() + ": nothing written");
    return 1;
  }
  if (session != nullptr) session->Restore();
  // The disk full when NuX.App was written: a recording must not cost the
  // answers. It goes, with the space it held, and NuX.App is written again.
  if (recorder && OutOfSpace(app.FileError)) {
    recorder->Abandon("dropped: the disk is full, and NuX.App comes first");
    app.FileError.clear();
    appform::WriteApplicationFile(app);
  }
  if (snapshot && !WriteScreenshots(options, cli, *snapshot, outputs)) code = 1;
  if (recording) {
    std::string error;
    if (!recording->Finish(&error)) {
      cli.Error("cannot write the recording: " + error);
      code = 1;
    }
  }
  if (!app.FileError.empty()) {
    cli.Error(app.FileError);
    return 1;
  }
  return code;
}

// The program's waits take no time and nothing is drawn: the run is over as
// soon as the answers are read.
int RunHeadless(const appform::Options& options, const platform::CommandLine& cli,
                Outputs& outputs) {
  platform::VirtualClock clock;
  platform::NullTextDisplay display;
  platform::PipeKeys keys(STDIN_FILENO, /*polls_wait=*/true, appform::kAnswerWidth);
  return RunForm(options, cli, outputs, clock, display, keys, nullptr);
}

// The form in a window of its own, on the real clock.
int RunInWindow(const appform::Options& options, const platform::CommandLine& cli,
                Outputs& outputs) {
#if NUX_WITH_SDL
  platform::MonotonicClock clock;
  std::string error;
  auto window = platform::SdlTextWindow::Open(options.window_options, clock, clock.Now(), &error);
  if (!window) {
    cli.Error("cannot open a window: " + error);
    return 1;
  }
  // Lost before the answers are saved, the window is a terminal gone away;
  // after, the answers are safe. The title says where they went: started
  // from a desktop menu, there is no terminal to say it in.
  platform::SdlTextWindow::SetLostExitCode(128 + 1);  // SIGHUP
  outputs.files.on_done = [&window](const std::string& path, const std::string& error) {
    platform::SdlTextWindow::SetLostExitCode(error.empty() ? 0 : 1);
    std::error_code ec;
    std::string where = std::filesystem::absolute(path, ec).string();
    if (ec) where = path;
    for (char& c : where)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    window->SetTitle(error.empty()
                         ? "NuX membership application form: answers written to " + where
                         : "NuX membership application form: " + where + " could not be written");
  };
  const int code = RunForm(options, cli, outputs, clock, *window, *window, nullptr);
  outputs.files.on_done = nullptr;  // the window goes before the files
  return code;
#else
  (void)options, (void)outputs;
  cli.Error("cannot open a window: this build has no window (built without SDL2)");
  return 1;
#endif
}

// A display to open a window on: X11 or Wayland (Windows always has one).
bool DisplayAvailable() {
#ifdef _WIN32
  return true;
#else
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
#endif
}

}  // namespace

int Main(int argc, char** argv);

int main(int argc, char** argv) {
  const platform::Utf8Arguments arguments(argc, argv);
  argc = arguments.argc();
  argv = arguments.argv();
  // A memory or stack limit the program cannot live in ends it with one line
  // and exit code 1, as the other host limits do.
  // Below kLeastStack the deepest call (a window's libraries) may not fit.
#ifndef _WIN32
  constexpr rlim_t kLeastStack = 64 * 1024;
  rlimit stack{};
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
      stack.rlim_cur < kLeastStack) {
    std::fputs("appform: out of memory (the stack limit is below 64 KB)\n", stderr);
    return 1;
  }
#endif
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("appform: out of memory\n", stderr);
    return 1;
  }
}

int Main(int argc, char** argv) {
  const appform::CommandLineResult command_line = appform::ReadCommandLine(argc, argv);
  if (command_line.exit_code) return *command_line.exit_code;
  const platform::CommandLine cli(argc, argv, "appform");

  // A write past a file-size limit must fail like a full disk, not kill the
  // program with the terminal left in raw mode.
#ifdef SIGXFSZ  // not on Windows
  std::signal(SIGXFSZ, SIG_IGN);
#endif

  Outputs outputs;
  if (!OpenOutputs(command_line.options, cli, outputs)) return 1;
  if (command_line.options.headless) return RunHeadless(command_line.options, cli, outputs);
  if (command_line.options.window) return RunInWindow(command_line.options, cli, outputs);
  // Double-clicked on Windows: the form in its window, as the desktop entry
  // starts it on Linux, and the console that Windows made for it let go.
  if (kHasWindow && platform::LeaveOwnConsole())
    return RunInWindow(command_line.options, cli, outputs);

  const bool input_is_terminal = platform::TerminalSession::IsTerminal(STDIN_FILENO);
  const bool output_is_terminal = platform::TerminalSession::IsTerminal(STDOUT_FILENO);

  // A terminal too small for the screen: with no keys from it to leave by,
  // the run is refused untouched; else the program waits until it is large
  // enough.
  if (output_is_terminal && !input_is_terminal) {
    const auto size = platform::TerminalSession::Size(STDOUT_FILENO);
    if (size && (size->columns < platform::kTextColumns || size->rows < platform::kTextRows)) {
      cli.Error("the terminal is " + std::to_string(size->columns) + "x" +
                std::to_string(size->rows) + "; it needs at least 80 columns and 25 rows" +
                (kHasWindow && DisplayAvailable() ? " (or run appform --window)" : ""));
      return platform::kUsageExit;
    }
  }

  platform::MonotonicClock clock;
  platform::TerminalSession session(input_is_terminal ? STDIN_FILENO : -1,
                                    output_is_terminal ? STDOUT_FILENO : -1);
  platform::WaitForTerminalSize(
      session, {platform::kTextColumns, platform::kTextRows},
      [window = kHasWindow && DisplayAvailable()](platform::TerminalSize size) {
        return std::vector<std::string>{
            "This terminal is " + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                ".",
            "The application form needs at least 80x25:", "please make it larger.", "",
            window ? "(Ctrl+C leaves; appform --window opens a window.)" : "(Ctrl+C leaves.)"};
      });

  std::unique_ptr<platform::TextDisplay> display;
  if (output_is_terminal) {
    const platform::ColourMode mode =
        command_line.options.colours.value_or(platform::TerminalSession::DefaultColourMode());
    const platform::GlyphSet glyphs = platform::TerminalSession::DefaultGlyphSet();
    display = std::make_unique<platform::TerminalDisplay>(session, mode, clock, glyphs);
  } else {
    display = std::make_unique<platform::NullTextDisplay>();
  }
  std::unique_ptr<platform::KeySource> keys;
  if (input_is_terminal)
    keys = std::make_unique<platform::TerminalKeys>(session, clock);
  else
    keys = std::make_unique<platform::PipeKeys>(STDIN_FILENO, false, appform::kAnswerWidth);

  return RunForm(command_line.options, cli, outputs, clock, *display, *keys, &session);
}
