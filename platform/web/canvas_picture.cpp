/*
 * Hands finished RGBA pictures to the page's JavaScript and draws the CRT look, on the GPU where
 * that proves equal to the CPU's drawing. The EM_JS functions pass wasm addresses as typed array
 * views. ShowCrt sizes the look and the pixel buffer, has GpuDrawsAlike settle once which way to
 * draw, and then either lets DrawOnGpu show the frame or draws it into pixels_ and sends it
 * through ShowOnCanvas.
 */
#include "platform/web/canvas_picture.h"

#include <emscripten.h>

#include <algorithm>
#include <array>

// clang-format off
EM_JS(void, nux_show_on_canvas, (int canvas, const std::uint8_t* rgba, int width, int height),
      { Module.nuxShow(canvas, HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
// A page without this function yields 0, which unpacks to a 0x0 size and so selects the sharp look
// in CanvasLook::Show.
EM_JS(int, nux_crt_size, (int canvas), {
  return typeof Module.nuxCrtSize === 'function' ? Module.nuxCrtSize(canvas) : 0;
});
// Pointers arrive as byte addresses, while HEAPU16 and HEAP32 count in elements, hence the shifts
// by 1 and 2. A subarray is a view of the program's memory and not a copy, so its contents change
// when the buffers behind it are reused.
EM_JS(int, nux_crt_gpu, (int canvas, const std::uint8_t* screen, int screen_width, int rows,
                         const std::uint8_t* colours, const std::uint16_t* beam,
                         const std::int32_t* columns, int width, int height,
                         const std::uint8_t* encode, int encode_rows,
                         const std::uint32_t* expected, int black), {
  if (typeof Module.nuxCrtGpu !== 'function') return 0;
  return Module.nuxCrtGpu(canvas, {
    screen: HEAPU8.subarray(screen, screen + screen_width * rows),
    screenWidth: screen_width,
    rows: rows,
    colours: HEAPU8.subarray(colours, colours + 256 * 3),
    width: width,
    height: height,
    // The tables of the size, read when it changes.
    tables: () => ({
      beam: HEAPU16.subarray(beam >> 1, (beam >> 1) + 96 * 256),
      columns: HEAP32.subarray(columns >> 2, (columns >> 2) + 2 * width),
      encode: HEAPU8.subarray(encode, encode + encode_rows * 512),
      encodeRows: encode_rows,
    }),
    expected: expected ? HEAPU8.subarray(expected, expected + width * height * 4) : null,
    black: black !== 0,
  }) ? 1 : 0;
});
// clang-format on

namespace platform {

void ShowOnCanvas(Canvas canvas, std::span<const std::uint8_t> rgba, int width, int height) {
  nux_show_on_canvas(static_cast<int>(canvas), rgba.data(), width, height);
}

CanvasSize CrtCanvasSize(Canvas canvas) {
  // The page packs the size as width * 65536 + height.
  const int packed = nux_crt_size(static_cast<int>(canvas));
  // A canvas of 720x400 arrives as 47186320: the upper half gives 720 and the lower 16 bits give
  // 400.
  return {packed >> 16, packed & 0xFFFF};
}

namespace {

// Whether every pixel of `screen` has a black colour: the page does not draw
// such a picture first (the canvas is black already).
bool AllBlack(const CrtScreen& screen) {
  // Judging each palette entry once leaves a single lookup per pixel, and the scan below stops at
  // the first pixel that is not black.
  std::array<bool, 256> black{};
  for (std::size_t c = 0; c < screen.colours.size() && c < black.size(); ++c)
    black[c] = screen.colours[c] == std::array<std::uint8_t, 3>{0, 0, 0};
  const std::size_t count =
      static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.rows);
  return std::all_of(screen.pixels, screen.pixels + count,
                     [&](std::uint8_t index) { return black[index]; });
}

}  // namespace

bool CanvasLook::DrawOnGpu(Canvas canvas, const CrtScreen& screen, const std::uint32_t* expected) {
  // These tables depend on the size look_ has now, so Resize must have run before this.
  const CrtLook::Tables tables = look_.SizeTables(screen.width);
  // The colours as 256 red, green, blue triples (those the screen lacks
  // black, which gives no light, as on the CPU).
  colours_.fill(0);
  // The limit of 256 keeps the copy inside colours_: entry 255 fills bytes 765 to 767, the last
  // three.
  for (std::size_t c = 0; c < screen.colours.size() && c < 256; ++c)
    std::copy(screen.colours[c].begin(), screen.colours[c].end(), colours_.begin() + 3 * c);
  // The encode table goes over as rows of 512 bytes. The black test is skipped when a picture is
  // expected, so the comparison run is never flagged as black.
  return nux_crt_gpu(static_cast<int>(canvas), screen.pixels, screen.width, screen.rows,
                     colours_.data(), tables.beam.data(), tables.columns.data(), look_.width(),
                     look_.height(), tables.encode.data(),
                     static_cast<int>(tables.encode.size() / 512), expected,
                     expected == nullptr && AllBlack(screen)) != 0;
}

bool CanvasLook::GpuDrawsAlike(Canvas canvas, int width, int rows) {
  // A screen of the canvas's size of every colour in stripes and blocks, of
  // colours that step through every level of each channel, drawn both ways.
  std::vector<std::array<std::uint8_t, 3>> colours(256);
  // Since 67 is odd, c * 67 modulo 256 takes each value exactly once; c = 4 gives 268, stored as
  // 12.
  for (int c = 0; c < 256; ++c)
    colours[static_cast<std::size_t>(c)] = {static_cast<std::uint8_t>(c),
                                            static_cast<std::uint8_t>(255 - c),
                                            static_cast<std::uint8_t>(c * 67)};
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(rows));
  // The left half changes index at every pixel, the right half in 8x8 blocks. At width 320, pixel
  // (200, 16) lies in the right half and gets 25 + 2 * 40 = 105.
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y * width + x)] =
          static_cast<std::uint8_t>(x < width / 2 ? x * 7 + y * 13 : (x / 8 + y / 8 * 40) % 256);
  const CrtScreen screen{pixels.data(), width, rows, colours};
  // The CPU's picture is the reference. It goes into pixels_, which the caller must have sized to
  // the look already.
  look_.Draw(screen, pixels_.data(), look_.width(), kCrtRgbaBytes);
  return DrawOnGpu(canvas, screen, pixels_.data());
}

void CanvasLook::ShowCrt(Canvas canvas, const CrtScreen& screen, CanvasSize size) {
  if (size.width != look_.width() || size.height != look_.height())
    look_.Resize(size.width, size.height);
  // Must come before the GPU check, which draws its reference picture into this buffer.
  pixels_.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  // The verdict holds for the life of this object, also when the canvas later changes size.
  if (gpu_ == Gpu::kUntried)
    gpu_ = GpuDrawsAlike(canvas, screen.width, screen.rows) ? Gpu::kAlike : Gpu::kUnused;
  // A refusal for one frame falls through to the CPU and leaves gpu_ as it is, so the next frame
  // tries the GPU again.
  if (gpu_ == Gpu::kAlike && DrawOnGpu(canvas, screen, nullptr)) return;
  look_.Draw(screen, pixels_.data(), size.width, kCrtRgbaBytes);
  ShowOnCanvas(canvas,
               std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pixels_.data()),
                                             pixels_.size() * 4),
               size.width, size.height);
}

}  // namespace platform
