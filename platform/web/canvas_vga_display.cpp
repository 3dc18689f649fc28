/*
 * Connects the emulated PC's screen and keyboard to the page. The constructor gives the page this
 * object's address, which comes back with each key in nux_vga_key. Keys wait in a queue until
 * TakeKeyEvents collects them, while Present draws each frame until Freeze stops it.
 */
#include "platform/web/canvas_vga_display.h"

#include <emscripten.h>

#include "platform/vga_pc/vga_raster.h"
#include "platform/web/canvas_picture.h"

// The page learns which display its keys go to, and forgets it again.
// clang-format off
EM_JS(void, nux_attach_vga_display, (void* display), { Module.nuxVgaDisplay = display; });
// clang-format on

extern "C" {
// Called by the page for every key press or release, click or tap.
EMSCRIPTEN_KEEPALIVE void nux_vga_key(void* display, int scan_code, int ascii) {
  // The casts keep the low eight bits of each number. The pointer must be that of a living
  // display.
  static_cast<platform::CanvasVgaDisplay*>(display)->AddKeyEvent(
      {static_cast<std::uint8_t>(scan_code), static_cast<std::uint8_t>(ascii)});
}
}

namespace platform {

CanvasVgaDisplay::CanvasVgaDisplay() { nux_attach_vga_display(this); }

// Clears the page's pointer, so that it doesn't outlive the object.
CanvasVgaDisplay::~CanvasVgaDisplay() { nux_attach_vga_display(nullptr); }

void CanvasVgaDisplay::ModeSet(std::uint8_t /*mode*/) {}

void CanvasVgaDisplay::Present(std::span<const std::uint8_t, kFrameBytes> frame,
                               std::span<const std::uint8_t, kDacBytes> dac) {
  ++presents_;
  // Frames that arrive after a freeze are still counted, but not drawn.
  if (!frozen_) Show(frame, dac);
}

void CanvasVgaDisplay::TakeKeyEvents(std::deque<KeyEvent>& out) {
  // Events are appended oldest first behind whatever `out` already holds, and the queue ends up
  // empty.
  while (!keys_.empty()) {
    out.push_back(keys_.front());
    keys_.pop_front();
  }
}

void CanvasVgaDisplay::Freeze(std::span<const std::uint8_t, kFrameBytes> frame,
                              std::span<const std::uint8_t, kDacBytes> dac) {
  // Show doesn't look at frozen_, so this picture is drawn even if the display was frozen before.
  Show(frame, dac);
  frozen_ = true;
}

void CanvasVgaDisplay::Show(std::span<const std::uint8_t, kFrameBytes> frame,
                            std::span<const std::uint8_t, kDacBytes> dac) {
  const VgaPalette colours = DacPalette(dac);
  look_.Show(Canvas::kVga, {frame.data(), kVgaWidth, kVgaHeight, colours}, [&] {
    RasterizeVgaRgba(frame, dac, rgba_);
    ShowOnCanvas(Canvas::kVga, rgba_, kVgaWidth, kVgaHeight);
  });
}

}  // namespace platform
