#pragma once
// Recordings of a whole run of the text-mode PC: the screen the program shows
// is drawn as the VGA drew it (platform/text_pc/text_raster.h) at every retrace
// of the 70.086 Hz display, blink phases included, and handed to a
// FrameRecorder (a GIF or a video) in the 720x400 format.

#include <array>
#include <cstdint>
#include <string>

#include "platform/capture/frame_recorder.h"
#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"
#include "platform/text_pc/text_raster.h"
#include "platform/vga_pc/retrace.h"

namespace platform {

// The options for OpenRecorder of a text-mode recording.
RecordingOptions TextRecordingOptions(int gif_scale, Look look = Look::kSharp);

// Shows everything on another display. A screen stands from the time it is
// shown until the next one: each retrace from the timer's origin on goes to
// the recorder with the screen that stood when it began. Times are read
// from `clock`, which may be the PC's own time (TextPc::Now()) so that a
// display that fell behind is not recorded.
class RecordingTextDisplay final : public TextDisplay {
 public:
  RecordingTextDisplay(TextDisplay& inner, FrameRecorder& recorder, const RetraceTimer& timer,
                       Clock& clock)
      : inner_(inner), recorder_(recorder), timer_(timer), clock_(clock) {}

  void ModeSet(std::uint8_t mode) override { inner_.ModeSet(mode); }
  void Show(const TextMemory& memory, TextCursor cursor) override;
  Micros NextRefreshDue(Micros now) override { return inner_.NextRefreshDue(now); }
  void Refresh(const TextMemory& memory, TextCursor cursor, Micros now) override;

  // The run is over: the retraces up to now, with the last screen, then the
  // file. False, with the reason in *error, when it could not be written.
  bool Finish(std::string* error);

 private:
  // Hands the retraces that began before `now` to the recorder, with the
  // screen held until now.
  void CatchUp(Micros now);
  void Hold(const TextMemory& memory, TextCursor cursor);

  TextDisplay& inner_;
  FrameRecorder& recorder_;
  const RetraceTimer& timer_;
  Clock& clock_;
  TextMemory held_;
  TextCursor held_cursor_{25, 80};
  std::int64_t next_retrace_ = 0;
  // The last frame drawn, and what it was drawn from.
  TextFrame frame_{};
  bool frame_valid_ = false;
  BlinkPhase frame_phase_{};
};

}  // namespace platform
