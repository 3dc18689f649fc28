#include "platform/web/canvas_picture.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, nux_show_on_canvas, (int canvas, const std::uint8_t* rgba, int width, int height),
      { Module.nuxShow(canvas, HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(int, nux_crt_size, (int canvas), {
  return typeof Module.nuxCrtSize === 'function' ? Module.nuxCrtSize(canvas) : 0;
});
// clang-format on

namespace platform {

void ShowOnCanvas(Canvas canvas, std::span<const std::uint8_t> rgba, int width, int height) {
  nux_show_on_canvas(static_cast<int>(canvas), rgba.data(), width, height);
}

CanvasSize CrtCanvasSize(Canvas canvas) {
  // The page packs the size as width * 65536 + height.
  const int packed = nux_crt_size(static_cast<int>(canvas));
  return {packed >> 16, packed & 0xFFFF};
}

void CanvasLook::ShowCrt(Canvas canvas, const CrtScreen& screen, CanvasSize size) {
  if (size.width != look_.width() || size.height != look_.height())
    look_.Resize(size.width, size.height);
  pixels_.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  look_.Draw(screen, pixels_.data(), size.width, kCrtRgbaBytes);
  ShowOnCanvas(canvas,
               std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pixels_.data()),
                                             pixels_.size() * 4),
               size.width, size.height);
}

}  // namespace platform
