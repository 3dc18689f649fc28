// appform: the NuX membership application form.
//
// In a terminal it draws the 80x25 text screen and reads keys from it. When
// standard output is not a terminal nothing is drawn; when standard input is
// not a terminal it is read as text, one answer a line. With --headless it
// runs on a virtual clock, draws nothing and reads its answers as from a
// pipe, whatever standard input is.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appform/appform_state.h"
#include "appform/application_file.h"
#include "appform/choreography.h"
#include "appform/options.h"
#include "appform/prompt_bars.h"
#include "platform/capture/open_recorder.h"
#include "platform/capture/text_recording.h"
#include "platform/headless/headless_text.h"
#include "platform/host/command_line.h"
#include "platform/host/dos_file.h"
#include "platform/host/host_run.h"
#include "platform/host/own_console.h"
#include "platform/host/pending_file.h"
#include "platform/host/stack_limit.h"
#include "platform/pc/clock.h"
#include "platform/pipe/pipe_keys.h"
#include "platform/png/indexed_png.h"
#include "platform/terminal/colour_mode.h"
#include "platform/terminal/size_wait.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_session.h"
#include "platform/text_pc/text_pc.h"
#include "platform/text_pc/text_screenshot.h"

#if NUX_WITH_SDL
#include "platform/sdl/sdl_text_window.h"
#include "platform/sdl/sdl_video.h"
#endif

namespace {

constexpr bool kHasWindow = NUX_WITH_SDL;
constexpr const char* kOverlongRefusal =
    "a line of the input is longer than 1 MiB: refused, nothing written";

// The files a run writes, made before anything is shown (so that a name that
// cannot be written ends the program at once) and put under their names only
// when complete: NuX.App (reserved in `files`), then the screenshot and its
// upscale and the recording's name (in `run`). A recording's file is made by
// its recorder at the start of the run. Empty, or the one line that says why
// one of them cannot be made.
std::string OpenOutputs(const appform::Options& options, platform::FileService& files,
                        platform::HostRun& run) {
  std::string error;
  if (!files.Reserve(appform::kApplicationFileName, &error)) return error;
  return run.ReserveOutputs({options.screenshot, options.screenshot_scale, options.record},
                            platform::ScaledScreenshotPath);
}

// Writes the screenshot or its upscale (`scale` != 0, in `look`) of what
// `snapshot` kept.
bool WriteScreenshot(platform::SnapshotTextDisplay& snapshot, platform::PendingFile& file,
                     int scale, platform::Look look, std::string* error) {
  const platform::TextFrame* frame = snapshot.Snapshot();
  if (frame == nullptr) {
    *error = "nothing was shown";
    return false;
  }
  return scale == 0 ? platform::WriteTextScreenshotPng(file.fd(), file.target(), *frame, error)
                    : platform::WriteScaledTextScreenshotPng(file.fd(), file.target(), scale,
                                                             *frame, error, look);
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
int RunForm(const appform::Options& options, const platform::CommandLine& cli,
            platform::HostRun& run, platform::FileService& files, platform::Clock& clock,
            platform::TextDisplay& display, platform::KeySource& keys,
            platform::TerminalSession* session) {
  run.DisplayUp();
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
    recorder =
        platform::OpenRecorder(options.record, timer, &error,
                               platform::TextRecordingOptions(options.record_scale, options.look));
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
  const auto form = std::make_unique<appform::Appform>(*pc, files);
  appform::Appform& app = *form;
  int code = 0;
  try {
    code = appform::RunAppform(app);
  } catch (const platform::OverlongInput&) {
    // An endless line: nothing is written, the recording included.
    if (session != nullptr) session->Restore(/*message_follows=*/true);
    cli.Error(kOverlongRefusal);
    return platform::kUsageExit;
  } catch (const platform::InputReadError& error) {
    // Answers that could not be read are not empty answers.
    if (session != nullptr) session->Restore(/*message_follows=*/true);
    cli.Error(std::string("cannot read the answers: ") + error.what() + ": nothing written");
    return 1;
  }
  // The disk full when NuX.App was written: a recording must not cost the
  // answers. It goes, with the space it held, and NuX.App is written again.
  if (recorder && OutOfSpace(app.FileError)) {
    recorder->Abandon("dropped: the disk is full, and NuX.App comes first");
    app.FileError.clear();
    appform::WriteApplicationFile(app);
  }
  // The files are finished while the last screen stands; what failed is said
  // once the terminal is back, below the screen.
  if (snapshot) {
    run.WriteScreenshots(
        [&snapshot, &options](platform::PendingFile& file, int scale, std::string* error) {
          return WriteScreenshot(*snapshot, file, scale, options.look, error);
        });
  }
  if (recording) {
    run.FinishRecording([&recording](std::string* error) { return recording->Finish(error); },
                        "cannot write the recording: ");
  }
  if (!app.FileError.empty()) run.Fail(app.FileError);
  if (session != nullptr) session->Restore(/*message_follows=*/run.failed());
  return run.Report(code);
}

// The program's waits take no time and nothing is drawn: the run is over as
// soon as the answers are read.
int RunHeadless(const appform::Options& options, const platform::CommandLine& cli,
                platform::HostRun& run, platform::FileService& files, platform::PipeKeys& keys) {
  platform::VirtualClock clock;
  platform::NullTextDisplay display;
  return RunForm(options, cli, run, files, clock, display, keys, nullptr);
}

// The form in a window of its own, on the real clock.
int RunInWindow(const appform::Options& options, const platform::CommandLine& cli,
                platform::HostRun& run, platform::FileService& files) {
#if NUX_WITH_SDL
  platform::MonotonicClock clock;
  std::string error;
  auto window = platform::SdlTextWindow::Open(options.window_settings, clock, clock.Now(), &error);
  if (!window) {
    cli.Error("cannot open a window: " + error);
    return 1;
  }
  // Lost before the answers are saved, the window is a terminal gone away;
  // after, the answers are safe. The title says where they went: started
  // from a desktop menu, there is no terminal to say it in.
  platform::SetLostWindowExitCode(128 + 1);  // SIGHUP
  files.on_done = [&window](const std::string& path, const std::string& error) {
    platform::SetLostWindowExitCode(error.empty() ? 0 : 1);
    std::error_code ec;
    std::string where = std::filesystem::absolute(path, ec).string();
    if (ec) where = path;
    window->SetTitle(error.empty()
                         ? "NuX membership application form: answers written to " + where
                         : "NuX membership application form: " + where + " could not be written");
  };
  const int code = RunForm(options, cli, run, files, clock, *window, *window, nullptr);
  files.on_done = nullptr;  // the window goes before the files
  return code;
#else
  (void)options, (void)run, (void)files;
  cli.Error(NUX_NO_WINDOW);
  return 1;
#endif
}

// Says in a window of its own why the form cannot start (its files cannot
// be written where it was started), until a key is pressed or the window
// closed: started from a desktop menu, there is no terminal to say it in.
void ShowRefusalInWindow(const appform::Options& options, const std::string& refusal) {
#if NUX_WITH_SDL
  platform::MonotonicClock clock;
  auto window = platform::SdlTextWindow::Open(options.window_settings, clock, clock.Now(), nullptr);
  if (!window) return;
  std::error_code ec;
  std::string here = std::filesystem::current_path(ec).string();
  if (ec) here = ".";
  std::vector<std::string> lines;
  // Each paragraph in lines of at most 76 characters.
  for (const std::string& paragraph :
       {"The application form cannot start in " + here + ":", std::string(), refusal, std::string(),
        std::string("NuX.App is written in the folder appform starts in,"),
        std::string("and this one cannot take it."), std::string(),
        std::string("Start appform from a folder you may write in,"),
        std::string("such as your home folder."), std::string(),
        std::string("Press any key to leave.")}) {
    lines.push_back(paragraph.substr(0, 76));
    for (std::size_t at = 76; at < paragraph.size(); at += 76)
      lines.push_back(paragraph.substr(at, 76));
  }
  if (lines.size() > static_cast<std::size_t>(platform::kTextRows))
    lines.resize(platform::kTextRows);
  platform::TextPc pc(clock, *window, *window);
  pc.SetVideoMode(platform::kTextMode03h);
  pc.SetTextAttribute(0x1F);  // bright white on blue
  pc.ClearScreen();
  const int top = (platform::kTextRows - static_cast<int>(lines.size())) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int left = (platform::kTextColumns - static_cast<int>(line.size())) / 2;
    for (std::size_t c = 0; c < line.size(); ++c) {
      // Only printable ASCII reaches the screen; anything else shows as '?'.
      const unsigned char byte = static_cast<unsigned char>(line[c]);
      pc.video.Write(
          (top + static_cast<int>(i)) * platform::kTextRowBytes + (left + static_cast<int>(c)) * 2,
          byte >= 0x20 && byte < 0x7F ? byte : '?');
    }
  }
  pc.SetCursorPosition(platform::kTextRows - 1, 0);
  while (!pc.KeyPressed()) pc.Delay(50);
  pc.ReadKey();
#else
  (void)options, (void)refusal;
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

int Main(const platform::CommandLine& cli, int argc, char** argv);

int main(int argc, char** argv) {
  const platform::Utf8Arguments arguments(argc, argv);
  argc = arguments.argc();
  argv = arguments.argv();
  // A memory or stack limit the program cannot live in ends it with one line
  // and exit code 1, as the other host limits do.
  if (platform::StackBelowLeast()) {
    std::fputs("appform: out of memory (the stack limit is below 64 KB)\n", stderr);
    return 1;
  }
  const platform::CommandLine cli(argc, argv, "appform");
  return platform::RunHost(cli, [&] { return Main(cli, argc, argv); });
}

int Main(const platform::CommandLine& cli, int argc, char** argv) {
  const platform::HostCommandLine<appform::Options> command_line =
      platform::ReadHostCommandLine(argc, argv, appform::kCommandLine);
  if (const auto end =
          platform::EndWithoutRun(cli, command_line, appform::kCommandLine, NUX_VERSION))
    return *end;

  // Answers that will not be read are refused before anything is shown: a
  // directory given as the input reads as nothing but an error.
  if (!command_line.options.window_wanted && platform::IsDirectory(STDIN_FILENO)) {
    cli.Error("cannot read the answers: " + std::string(std::strerror(EISDIR)) +
              ": nothing written");
    return 1;
  }
  // Piped answers: an endless line among what is there already is refused
  // before anything is shown, not after the opening screens.
  std::unique_ptr<platform::PipeKeys> piped;
  if (!command_line.options.window_wanted &&
      (command_line.options.headless || !platform::TerminalSession::IsTerminal(STDIN_FILENO))) {
    piped = std::make_unique<platform::PipeKeys>(STDIN_FILENO, command_line.options.headless,
                                                 appform::kAnswerWidth);
    try {
      piped->LookAhead();
    } catch (const platform::OverlongInput&) {
      cli.Error(kOverlongRefusal);
      return platform::kUsageExit;
    }
  }
  platform::FileService files;
  platform::HostRun run(cli);
  if (const std::string refusal = OpenOutputs(command_line.options, files, run); !refusal.empty()) {
    cli.Error(refusal);
    // Started from a desktop menu there is no terminal to read the line in.
    if (command_line.options.window_wanted) ShowRefusalInWindow(command_line.options, refusal);
    return 1;
  }
  if (command_line.options.headless)
    return RunHeadless(command_line.options, cli, run, files, *piped);
  if (command_line.options.window_wanted) return RunInWindow(command_line.options, cli, run, files);
  // Double-clicked on Windows: the form in its window, as the desktop entry
  // starts it on Linux, and the console that Windows made for it let go.
  if (kHasWindow && platform::LeaveOwnConsole())
    return RunInWindow(command_line.options, cli, run, files);

  const bool input_is_terminal = platform::TerminalSession::IsTerminal(STDIN_FILENO);
  const bool output_is_terminal = platform::TerminalSession::IsTerminal(STDOUT_FILENO);

  // A terminal that can draw nothing is refused untouched.
  if (output_is_terminal && platform::TerminalSession::Dumb()) {
    cli.Error(std::string("TERM=dumb: this terminal cannot show the form (try ") +
              (kHasWindow ? "--window, or " : "") + "--headless < answers.txt)");
    return platform::kUsageExit;
  }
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
    keys = std::move(piped);

  return RunForm(command_line.options, cli, run, files, clock, *display, *keys, &session);
}
