#pragma once
// Pictures handed to the page's canvases. A display converts what the PC
// shows into RGBA pixels and gives them to the page glue, which draws the
// newest picture of each canvas on the browser's next animation frame: the
// PC runs at its own 70.086 Hz and the page shows whatever stands at each
// refresh of the monitor, as a real monitor would.

#include <cstdint>
#include <span>

namespace platform {

// Canvases of the page, by their role.
enum class Canvas : int {
  kVga = 0,   // 320x200, mode 13h in its own pixels
  kText = 1,  // 720x400, colour text mode
};

// Gives the page the picture for `canvas`: `width` x `height` RGBA pixels,
// which the page copies at once (the caller may reuse the buffer).
void ShowOnCanvas(Canvas canvas, std::span<const std::uint8_t> rgba, int width, int height);

}  // namespace platform
