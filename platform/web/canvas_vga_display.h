#pragma once
// The mode 13h screen on the page's 320x200 canvas, and the page's keys,
// clicks and taps as keyboard interrupts.

#include <array>
#include <cstdint>
#include <deque>
#include <span>

#include "platform/pc/vga_display.h"
#include "platform/web/canvas_picture.h"

namespace platform {

class CanvasVgaDisplay final : public VgaDisplay {
 public:
  CanvasVgaDisplay();
  ~CanvasVgaDisplay() override;
  CanvasVgaDisplay(const CanvasVgaDisplay&) = delete;
  CanvasVgaDisplay& operator=(const CanvasVgaDisplay&) = delete;

  void ModeSet(std::uint8_t mode) override;
  void Present(std::span<const std::uint8_t, kFrameBytes> frame,
               std::span<const std::uint8_t, kDacBytes> dac) override;
  void TakeKeyEvents(std::deque<KeyEvent>& out) override;

  // Shows this frame and then nothing more: the picture a screenshot keeps.
  void Freeze(std::span<const std::uint8_t, kFrameBytes> frame,
              std::span<const std::uint8_t, kDacBytes> dac);
  std::uint64_t presents() const { return presents_; }

  // From the page: a key went down or up, or the canvas was clicked.
  void AddKeyEvent(KeyEvent event) { keys_.push_back(event); }

 private:
  void Show(std::span<const std::uint8_t, kFrameBytes> frame,
            std::span<const std::uint8_t, kDacBytes> dac);

  std::array<std::uint8_t, kFrameBytes * 4> rgba_{};
  CanvasLook look_;
  std::deque<KeyEvent> keys_;
  std::uint64_t presents_ = 0;
  bool frozen_ = false;
};

}  // namespace platform
