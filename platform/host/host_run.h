#pragma once
// The run skeleton that both programs' hosts (appform/main.cpp,
// intro/main.cpp) share, from the command line read to the exit code: the
// signal dispositions of a run and the cleanup at its end (RunHost), the
// outputs made before the run, the screenshots written and the recording
// finished at its end, and the lines that say what could not be written
// (HostRun). Each host keeps what its program alone does: its machine, its
// displays, its own files and the pictures it takes.
//
//   return platform::RunHost(cli, [&] {
//     platform::HostRun run(cli);
//     if (auto refusal = run.ReserveOutputs(names, ScaledScreenshotPath);
//         !refusal.empty()) { ... }
//     ... open the display ...
//     run.DisplayUp();
//     ... run the program ...
//     run.WriteScreenshots(write_picture);
//     run.FinishRecording(finish, "cannot record: ");
//     ... give the display back ...
//     return run.Report(code);
//   });

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/command_line.h"
#include "platform/host/pending_file.h"

namespace platform {

// Runs `main`, a host's whole run, in the frame every run has: the signal
// dispositions of a run (SetRunDispositions), the cleanup at exit() of what
// a run leaves behind (exit_cleanup.h), and the host's own memory running
// out (the window, a picture, a recording) said as "out of memory" with exit
// code 1.
int RunHost(const CommandLine& cli, const std::function<int()>& main);

// The names of the outputs a run is asked for; empty: none.
struct OutputNames {
  std::string screenshot;
  int screenshot_scale = 0;  // the upscale's factor; 0: no upscale
  // A recording that its recorder makes later, once the run starts; its
  // name is checked now. Empty for one whose recorder makes its file now.
  std::string record;
};

class HostRun {
 public:
  explicit HostRun(const CommandLine& cli) : cli_(cli) {}

  // Makes the screenshot's file and its upscale's (named by `scaled_name`,
  // png/indexed_png.h's ScaledScreenshotPath) now, so that a name that
  // cannot be written ends the program before anything is shown, and checks
  // that the recording's can be made. Empty, or the line that says why one
  // cannot.
  using ScaledName = std::string (*)(const std::string& path, int scale);
  std::string ReserveOutputs(const OutputNames& names, ScaledName scaled_name);

  // The display is up, with its own handlers in place (SDL's, the terminal
  // session's): from now on a signal that ends the run removes its files and
  // stops its children (ffmpeg) first.
  void DisplayUp();

  bool wants_screenshot() const { return !screenshots_.empty(); }
  // Writes the screenshot and its upscale: `write` writes one picture into
  // `file` (`scale` 0 for the screenshot itself, else the upscale's factor),
  // false with the reason when it could not. Each file is put under its name
  // once written, or removed.
  using PictureWriter = std::function<bool(PendingFile& file, int scale, std::string* error)>;
  void WriteScreenshots(const PictureWriter& write);

  // The recording's end: `finish` completes its file, false with the reason
  // when it could not; the line that says so starts with `failure`.
  void FinishRecording(const std::function<bool(std::string* error)>& finish,
                       std::string_view failure);

  // A line said at the end with the others, for a failure of the program's
  // own (its file).
  void Fail(std::string line) { failures_.push_back(std::move(line)); }
  bool failed() const { return !failures_.empty(); }

  // Says each failure in a line of its own (once the display is given back,
  // so that the lines stand below it) and gives the exit code: `code`, or 1
  // when anything could not be written.
  int Report(int code) const;

 private:
  const CommandLine& cli_;
  std::vector<PendingFile> screenshots_;
  int screenshot_scale_ = 0;
  std::vector<std::string> failures_;
};

}  // namespace platform
