#include "platform/capture/frame_recorder.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/signals.h"
#include "platform/vga/vga_raster.h"

#if NUX_WITH_CAPTURE
#include "platform/capture/gif_recorder.h"
#include "platform/capture/video_recorder.h"
#endif

namespace platform {
namespace {

std::string LowerExtension(const std::string& path) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

const char* VideoContainerFor(const std::string& extension) {
  if (extension == "mp4") return "mp4";
  if (extension == "mkv") return "matroska";
  if (extension == "webm") return "webm";
  return nullptr;
}

bool IsRecordingPath(const std::string& path) {
  const std::string extension = LowerExtension(path);
  return extension == "gif" || VideoContainerFor(extension) != nullptr;
}

std::unique_ptr<FrameRecorder> OpenRecorder(const std::string& path, const RetraceTimer& timer,
                                            std::string* error, RecordingOptions options) {
  const std::string extension = LowerExtension(path);
#if NUX_WITH_CAPTURE
  if (extension == "gif")
    return GifRecorder::Open(path, timer, options.gif_scale, error, options.format);
  if (const char* container = VideoContainerFor(extension); container != nullptr)
    return VideoRecorder::Open(path, container, error, options.format);
#else
  (void)timer, (void)options;
  if (IsRecordingPath(path)) {
    if (error != nullptr)
      *error = path + ": this build makes no recordings (built with NUX_WITH_CAPTURE off)";
    return nullptr;
  }
#endif
  if (error != nullptr) *error = path + ": not a .gif, .mp4, .mkv or .webm file name";
  return nullptr;
}

void FrameRecorder::Frame(std::int64_t retrace, std::span<const std::uint8_t, kFrameBytes> frame,
                          std::span<const std::uint8_t, kDacBytes> dac) {
  Picture(retrace, frame, DacPaletteBytes(dac));
}

RecordingVgaDisplay::RecordingVgaDisplay(VgaDisplay& inner, FrameRecorder& recorder,
                                         const RetraceTimer& timer, Clock& clock)
    : inner_(inner), recorder_(recorder), timer_(timer), clock_(clock) {}

void RecordingVgaDisplay::Present(std::span<const std::uint8_t, kFrameBytes> frame,
                                  std::span<const std::uint8_t, kDacBytes> dac) {
  // Each retrace the program sees is the next one of its run. Where the host
  // fell behind (a window being mapped, a busy X server, a stopped process),
  // the PC missed retraces of the real clock that it never saw: the PC of
  // the run did not, and neither does its recording. The first is numbered
  // by the clock: the poll that presents comes just after the retrace start,
  // so the last retrace begun is the one presented.
  if (last_) {
    ++*last_;
  } else {
    last_ = std::max<std::int64_t>(timer_.EdgesUpTo(clock_.Now()) - 1, 0) / 2;
  }
  recorder_.Frame(*last_, frame, dac);
  inner_.Present(frame, dac);
}

}  // namespace platform
