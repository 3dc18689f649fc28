#pragma once
// Colour text mode on the page's 720x400 canvas, drawn by the text-mode
// rasterizer with the VGA's text palette and its 8x16 font. A picture goes to
// the page only when text memory, the cursor or a blink phase changed.

#include <array>
#include <cstdint>
#include <optional>

#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"
#include "platform/text_pc/text_raster.h"
#include "platform/web/canvas_picture.h"

namespace platform {

class CanvasTextDisplay final : public TextDisplay {
 public:
  // Blinks are timed from the clock's time at construction.
  explicit CanvasTextDisplay(Clock& clock);

  void Show(const TextMemory& memory, TextCursor cursor) override;
  Micros NextRefreshDue(Micros now) override;
  void Refresh(const TextMemory& memory, TextCursor cursor, Micros now) override;

  std::uint64_t pictures_shown() const { return pictures_shown_; }

 private:
  void Draw(const TextMemory& memory, TextCursor cursor, Micros now);

  Clock& clock_;
  Micros origin_;
  std::array<std::uint8_t, kVisibleTextBytes> shown_memory_{};
  TextCursor shown_cursor_{};
  std::optional<BlinkPhase> shown_phase_;
  bool characters_blink_ = false;
  TextFrame indexed_{};
  std::array<std::uint8_t, kTextFramePixels * 4> rgba_{};
  CanvasSize shown_size_{};
  CanvasLook look_;
  std::uint64_t pictures_shown_ = 0;
};

}  // namespace platform
