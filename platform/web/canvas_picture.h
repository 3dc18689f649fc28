#pragma once
// Pictures handed to the page's canvases. A display converts what the PC
// shows into RGBA pixels and gives them to the page glue, which draws the
// newest picture of each canvas on the browser's next animation frame: the
// PC runs at its own 70.086 Hz and the page shows whatever stands at each
// refresh of the monitor, as a real monitor would.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/crt/crt_look.h"

namespace platform {

// Canvases of the page, by their role.
enum class Canvas : int {
  kVga = 0,   // 320x200, mode 13h in its own pixels
  kText = 1,  // 720x400, colour text mode
};

// Gives the page the picture for `canvas`: `width` x `height` RGBA pixels,
// which the page copies at once (the caller may reuse the buffer).
void ShowOnCanvas(Canvas canvas, std::span<const std::uint8_t> rgba, int width, int height);

// The look the page asks for (its control, ?look=crt, kept from the last
// visit): with the CRT look, the size of the canvas on the screen in device
// pixels, at which the picture is to be drawn; {0, 0} for the sharp look
// (the screen's own pixels, scaled by the browser).
struct CanvasSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};
CanvasSize CrtCanvasSize(Canvas canvas);

// The screen `pixels` (`width` x `rows` indices into `colours`) drawn in the
// look the page asks for and shown on `canvas`: the sharp RGBA picture that
// `sharp` makes, or the CRT look at the canvas's size. The CRT look is drawn
// by the page's GPU (WebGL2) when the page has one and, once, a fixed test
// screen of the canvas's size drawn there came out as it does here; else
// here. The GPU is handed the look's tables when the size changes, and each
// frame only the screen and its colours.
class CanvasLook {
 public:
  template <typename Sharp>
  void Show(Canvas canvas, const CrtScreen& screen, Sharp sharp) {
    const CanvasSize size = CrtCanvasSize(canvas);
    if (size.width <= 0 || size.height <= 0) {
      sharp();
      return;
    }
    ShowCrt(canvas, screen, size);
  }

 private:
  void ShowCrt(Canvas canvas, const CrtScreen& screen, CanvasSize size);
  // Draws `screen` on the page's GPU; with `expected`, compares the GPU's
  // picture with it instead of showing it. False when the page has no GPU
  // drawing or the pictures differ.
  bool DrawOnGpu(Canvas canvas, const CrtScreen& screen, const std::uint32_t* expected);
  // The one-time check, with a test screen as wide and tall as the canvas's.
  bool GpuDrawsAlike(Canvas canvas, int width, int rows);

  enum class Gpu { kUntried, kAlike, kUnused };
  Gpu gpu_ = Gpu::kUntried;
  CrtLook look_{1};
  std::vector<std::uint32_t> pixels_;
  std::array<std::uint8_t, 256 * 3> colours_{};
};

}  // namespace platform
