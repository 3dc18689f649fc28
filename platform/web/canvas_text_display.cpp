/*
 * Draws text memory as a picture for the page, skipping the work when nothing visible differs from
 * the last one. Show and Refresh both end in Draw, which keeps a copy of what it last drew.
 * NextRefreshDue relies on that copy's cursor and blink flag to tell when the next blink will
 * change the picture.
 */
#include "platform/web/canvas_text_display.h"

#include <algorithm>

#include "platform/font/text_font.h"
#include "platform/pc/vga_text_colours.h"
#include "platform/web/canvas_picture.h"

namespace platform {

CanvasTextDisplay::CanvasTextDisplay(Clock& clock) : clock_(clock), origin_(clock.Now()) {}

void CanvasTextDisplay::Show(const TextMemory& memory, TextCursor cursor) {
  Draw(memory, cursor, clock_.Now());
}

Micros CanvasTextDisplay::NextRefreshDue(Micros now) {
  return NextBlinkChange(origin_, now, shown_cursor_.Visible(), characters_blink_);
}

void CanvasTextDisplay::Refresh(const TextMemory& memory, TextCursor cursor, Micros now) {
  Draw(memory, cursor, now);
}

void CanvasTextDisplay::Draw(const TextMemory& memory, TextCursor cursor, Micros now) {
  const BlinkPhase phase = BlinkPhaseAt(TextFrameAt(now - origin_));
  const auto visible = memory.Visible();
  // A change of look or of the canvas's size draws it again too.
  const CanvasSize size = CrtCanvasSize(Canvas::kText);
  // shown_phase_ is empty until the first drawing, so the first call can't return here, even for
  // blank memory.
  if (shown_phase_ == phase && cursor == shown_cursor_ && size == shown_size_ &&
      std::equal(visible.begin(), visible.end(), shown_memory_.begin()))
    return;
  shown_size_ = size;
  std::copy(visible.begin(), visible.end(), shown_memory_.begin());
  shown_cursor_ = cursor;
  shown_phase_ = phase;
  // Kept for NextRefreshDue, which is not given the text memory.
  characters_blink_ = HasBlinkingCells(memory);

  RasterizeText(memory, cursor, phase, TextFont8x16(), indexed_);
  std::array<std::array<std::uint8_t, 3>, 16> colours;
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = {kVgaTextColours[i].r, kVgaTextColours[i].g, kVgaTextColours[i].b};
  // The lambda runs only for the sharp look; the CRT look works from the indices and the 16
  // colours.
  look_.Show(Canvas::kText, {indexed_.data(), kTextFrameWidth, kTextFrameHeight, colours}, [&] {
    for (std::size_t i = 0; i < indexed_.size(); ++i) {
      // The mask keeps the index within the 16 palette entries.
      const Rgb colour = kVgaTextColours[indexed_[i] & 0x0F];
      rgba_[4 * i] = colour.r;
      rgba_[4 * i + 1] = colour.g;
      rgba_[4 * i + 2] = colour.b;
      rgba_[4 * i + 3] = 0xFF;
    }
    ShowOnCanvas(Canvas::kText, rgba_, kTextFrameWidth, kTextFrameHeight);
  });
  ++pictures_shown_;
}

}  // namespace platform
