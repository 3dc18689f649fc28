#include "platform/capture/vga_recording.h"

#include <algorithm>

#include "platform/host/signals.h"

namespace platform {

RecordingVgaDisplay::RecordingVgaDisplay(VgaDisplay& inner, FrameRecorder& recorder,
                                         const RetraceTimer& timer, Clock& clock)
    : inner_(inner), recorder_(recorder), timer_(timer), clock_(clock) {
  CountContinues();
  continues_ = Continues();
}

void RecordingVgaDisplay::Present(std::span<const std::uint8_t, kFrameBytes> frame,
                                  std::span<const std::uint8_t, kDacBytes> dac) {
  // The poll that presents comes just after the retrace start, at most a
  // sleep's overrun late: the last retrace begun is the one presented.
  const std::int64_t edges = timer_.EdgesUpTo(clock_.Now());
  const std::int64_t retrace = std::max<std::int64_t>(edges - 1, 0) / 2;
  const std::uint64_t continues = Continues();
  if (continues != continues_ && last_ && retrace - stopped_ > *last_ + 1)
    stopped_ = retrace - (*last_ + 1);
  continues_ = continues;
  last_ = retrace - stopped_;
  recorder_.Frame(*last_, frame, dac);
  inner_.Present(frame, dac);
}

}  // namespace platform
