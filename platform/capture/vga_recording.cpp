#include "platform/capture/vga_recording.h"

#include <algorithm>

namespace platform {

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
