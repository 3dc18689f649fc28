#pragma once
// Recordings of a whole run of the mode 13h PC: every presented frame goes to
// a FrameRecorder (a GIF or a video), numbered by the retrace it belongs to.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "platform/capture/frame_recorder.h"
#include "platform/pc/clock.h"
#include "platform/pc/vga_display.h"
#include "platform/vga_pc/retrace.h"

namespace platform {

// Shows everything on another display and hands every presented frame to a
// recorder, numbered by the retrace it belongs to: the first by the clock,
// each later one the next, as the PC of the run saw them. A host that fell
// behind (a window, a terminal, a stop of the whole process) is not part of
// the run: a windowed recording has the frames and length of a headless one.
class RecordingVgaDisplay final : public VgaDisplay {
 public:
  RecordingVgaDisplay(VgaDisplay& inner, FrameRecorder& recorder, const RetraceTimer& timer,
                      Clock& clock);

  void ModeSet(std::uint8_t mode) override { inner_.ModeSet(mode); }
  void Present(std::span<const std::uint8_t, kFrameBytes> frame,
               std::span<const std::uint8_t, kDacBytes> dac) override;
  void TakeKeyEvents(std::deque<KeyEvent>& out) override { inner_.TakeKeyEvents(out); }

 private:
  VgaDisplay& inner_;
  FrameRecorder& recorder_;
  const RetraceTimer& timer_;
  Clock& clock_;
  std::optional<std::int64_t> last_;  // the number the last frame got
};

}  // namespace platform
