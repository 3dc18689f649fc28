#include "platform/host/host_run.h"

#include <new>

#include "platform/charset/printable.h"
#include "platform/host/exit_cleanup.h"
#include "platform/host/signals.h"

namespace platform {

int RunHost(const CommandLine& cli, const std::function<int()>& main) {
  SetRunDispositions();
  // Before any display opens: Xlib calls exit() when the X server goes, also
  // while a window is being set up.
  CleanUpAtExit();
  try {
    return main();
  } catch (const std::bad_alloc&) {
    // The host's own memory (a window, a picture, a recording); a PC's heap
    // that runs out ends its program the PC's way instead.
    cli.Error("out of memory");
    return 1;
  }
}

std::string HostRun::ReserveOutputs(const OutputNames& names, ScaledName scaled_name) {
  std::string error;
  if (!names.screenshot.empty()) {
    std::vector<std::string> targets{names.screenshot};
    if (names.screenshot_scale != 0)
      targets.push_back(scaled_name(names.screenshot, names.screenshot_scale));
    auto files = CreatePendingFiles(targets, &error);
    if (!files) return "cannot write the screenshot: " + Printable(error);
    screenshots_ = std::move(*files);
    screenshot_scale_ = names.screenshot_scale;
  }
  if (!names.record.empty() && !CanCreate(names.record, &error))
    return "cannot record: " + Printable(error);
  return {};
}

void HostRun::DisplayUp() { CleanUpOnEndingSignals(); }

void HostRun::WriteScreenshots(const PictureWriter& write) {
  for (std::size_t i = 0; i < screenshots_.size(); ++i) {
    PendingFile& file = screenshots_[i];
    std::string error;
    const bool written = write(file, i == 0 ? 0 : screenshot_scale_, &error);
    if (!CommitIfWritten(file, written, &error)) Fail("cannot write the screenshot: " + error);
  }
}

void HostRun::FinishRecording(const std::function<bool(std::string* error)>& finish,
                              std::string_view failure) {
  std::string error;
  if (!finish(&error)) Fail(std::string(failure) + error);
}

int HostRun::Report(int code) const {
  for (const std::string& line : failures_) cli_.Error(Printable(line));
  return failures_.empty() ? code : 1;
}

}  // namespace platform
