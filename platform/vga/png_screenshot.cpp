/*
 * Writes a 320x200 frame with its 256-colour DAC table as an indexed PNG, either as it is or
 * upscaled to square pixels. Both writers widen the palette first and pass on the result of the
 * PNG writer, which also fills in the error.
 */
#include "platform/vga/png_screenshot.h"

#include <array>
#include <vector>

#include "platform/png/indexed_png.h"

namespace platform {
namespace {

// Entry i takes the bytes 3i to 3i + 2, so entry 255 ends at byte 767.
std::array<PngColour, 256> Palette(std::span<const std::uint8_t, kDacBytes> dac) {
  std::array<PngColour, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = {WidenDacLevel(dac[3 * i]), WidenDacLevel(dac[3 * i + 1]),
                  WidenDacLevel(dac[3 * i + 2])};
  return palette;
}

constexpr int kDacBits = 6;

}  // namespace

bool WriteScreenshotPng(const std::string& path, std::span<const std::uint8_t, kFrameBytes> frame,
                        std::span<const std::uint8_t, kDacBytes> dac, std::string* error) {
  const auto palette = Palette(dac);
  return WriteIndexedPng(
      path, kVgaWidth, kVgaHeight, frame, palette,
      {.pixels_per_unit_x = 6, .pixels_per_unit_y = 5, .significant_bits = kDacBits}, error);
}

bool WriteScaledScreenshotPng(const std::string& path, int scale,
                              std::span<const std::uint8_t, kFrameBytes> frame,
                              std::span<const std::uint8_t, kDacBytes> dac, std::string* error) {
  if (scale < 1 || scale > kMaxScreenshotScale) {
    if (error != nullptr) *error = path + ": no such scale";
    return false;
  }
  int height = 0;
  // The upscale also sets `height`, so it must run before the write below; scale 1 turns 200 rows
  // into 240.
  const std::vector<std::uint8_t> pixels =
      UpscaleIndexed(kVgaWidth, kVgaHeight, frame, scale, 6, 5, &height);
  const auto palette = Palette(dac);
  return WriteIndexedPng(
      path, kVgaWidth * scale, height, pixels, palette,
      {.pixels_per_unit_x = 1, .pixels_per_unit_y = 1, .significant_bits = kDacBits}, error);
}

}  // namespace platform
