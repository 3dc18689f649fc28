/*
 * Passes a picture to the page's nuxShow as a view into the program's own memory, so rgba must
 * hold at least width * height * 4 bytes.
 */
#include "platform/web/canvas_picture.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, nux_show_on_canvas, (int canvas, const std::uint8_t* rgba, int width, int height),
      { Module.nuxShow(canvas, HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
// clang-format on

namespace platform {

void ShowOnCanvas(Canvas canvas, std::span<const std::uint8_t> rgba, int width, int height) {
  nux_show_on_canvas(static_cast<int>(canvas), rgba.data(), width, height);
}

}  // namespace platform
