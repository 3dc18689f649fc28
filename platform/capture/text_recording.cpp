/*
 * Records a text screen while passing each call on to the display behind it. A new screen is only
 * held when it arrives; CatchUp later gives the recorder a picture for every retrace since, drawn
 * from the held copy. Finish must therefore come last, to fill in the time up to the end.
 */
#include "platform/capture/text_recording.h"

#include <algorithm>

#include "platform/font/text_font.h"
#include "platform/pc/vga_text_colours.h"

namespace platform {
namespace {

// The 16 text colours; the other 240 entries stay black.
std::array<std::uint8_t, kDacBytes> TextPalette() {
  std::array<std::uint8_t, kDacBytes> palette{};
  for (std::size_t i = 0; i < kVgaTextColours.size(); ++i) {
    palette[3 * i] = kVgaTextColours[i].r;
    palette[3 * i + 1] = kVgaTextColours[i].g;
    palette[3 * i + 2] = kVgaTextColours[i].b;
  }
  return palette;
}

}  // namespace

RecordingOptions TextRecordingOptions(int gif_scale, Look look) {
  return {.gif_scale = gif_scale, .format = kTextModeRecording, .look = look};
}

void RecordingTextDisplay::CatchUp(Micros now) {
  static const std::array<std::uint8_t, kDacBytes> kPalette = TextPalette();
  // Strictly before now: a retrace that starts at this very moment is left to the screen about to
  // be held.
  for (; timer_.EdgeTime(2 * next_retrace_) < now; ++next_retrace_) {
    const BlinkPhase phase = BlinkPhaseAt(next_retrace_);
    // Draws again only when the held screen or the blink phase changed; other retraces reuse
    // frame_.
    if (!frame_valid_ || phase != frame_phase_) {
      RasterizeText(held_, held_cursor_, phase, TextFont8x16(), frame_);
      frame_valid_ = true;
      frame_phase_ = phase;
    }
    recorder_.Picture(next_retrace_, frame_, kPalette);
  }
}

void RecordingTextDisplay::Hold(const TextMemory& memory, TextCursor cursor) {
  const auto visible = memory.Visible();
  if (cursor == held_cursor_ && std::equal(visible.begin(), visible.end(), held_.Visible().begin()))
    return;
  held_ = memory;
  held_cursor_ = cursor;
  frame_valid_ = false;
}

void RecordingTextDisplay::Show(const TextMemory& memory, TextCursor cursor) {
  // Comes before Hold, because the retraces up to now showed the old screen.
  CatchUp(clock_.Now());
  Hold(memory, cursor);
  inner_.Show(memory, cursor);
}

void RecordingTextDisplay::Refresh(const TextMemory& memory, TextCursor cursor, Micros now) {
  // The recording's own clock, which may be the PC's time rather than the
  // real clock's `now`.
  CatchUp(clock_.Now());
  Hold(memory, cursor);
  inner_.Refresh(memory, cursor, now);
}

bool RecordingTextDisplay::Finish(std::string* error) {
  // One microsecond more takes in a retrace that starts exactly now.
  CatchUp(clock_.Now() + 1);
  return recorder_.Finish(error);
}

}  // namespace platform
