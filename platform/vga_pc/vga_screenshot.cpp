/*
 * Saves a mode 13h frame as a PNG, coloured by the palette that DacPalette widens from the DAC.
 * The raw form hands the frame bytes straight to the PNG writer. The scaled form first builds a
 * larger picture, either of palette indices or, for the CRT look, of RGB pixels, which are written
 * from inside the try block.
 */
#include "platform/vga_pc/vga_screenshot.h"

#include <array>
#include <new>
#include <vector>

#include "platform/crt/crt_look.h"
#include "platform/png/indexed_png.h"
#include "platform/vga_pc/vga_raster.h"

namespace platform {
namespace {

constexpr int kDacBits = 6;

}  // namespace

bool WriteScreenshotPng(int fd, const std::string& name,
                        std::span<const std::uint8_t, kFrameBytes> frame,
                        std::span<const std::uint8_t, kDacBytes> dac, std::string* error) {
  const VgaPalette palette = DacPalette(dac);
  return WriteIndexedPng(
      fd, name, kVgaWidth, kVgaHeight, frame, palette,
      {.pixels_per_unit_x = 6, .pixels_per_unit_y = 5, .significant_bits = kDacBits}, error);
}

bool WriteScaledScreenshotPng(int fd, const std::string& name, int scale,
                              std::span<const std::uint8_t, kFrameBytes> frame,
                              std::span<const std::uint8_t, kDacBytes> dac, std::string* error,
                              Look look) {
  // Tested before the scale enters a product or sizes a buffer; the caller may pass a null error.
  if (scale < 1 || scale > kMaxScreenshotScale) {
    if (error != nullptr) *error = name + ": no such scale";
    return false;
  }
  int height = 0;
  std::vector<std::uint8_t> pixels;
  const VgaPalette palette = DacPalette(dac);
  try {
    if (look == Look::kCrt) {
      CrtLook crt;
      // Multiplying before dividing keeps the height exact: 200 * 3 * 6 / 5 is 720, so scale 3
      // gives 960x720.
      crt.Resize(kVgaWidth * scale, kVgaHeight * scale * 6 / 5);
      const std::vector<std::uint8_t> rgb =
          DrawCrtRgb(crt, {frame.data(), kVgaWidth, kVgaHeight, palette});
      return WriteRgbPng(fd, name, crt.width(), crt.height(), rgb, error);
    }
    pixels = UpscaleIndexed(kVgaWidth, kVgaHeight, frame, scale, 6, 5, &height);
  } catch (const std::bad_alloc&) {
    if (error != nullptr)
      *error = name + ": out of memory for a picture of " + std::to_string(kVgaWidth * scale) +
               "x" + std::to_string(kVgaHeight * scale * 6 / 5);
    return false;
  }
  // The 6:5 stretch is already in the pixels, so they are declared square here.
  return WriteIndexedPng(
      fd, name, kVgaWidth * scale, height, pixels, palette,
      {.pixels_per_unit_x = 1, .pixels_per_unit_y = 1, .significant_bits = kDacBits}, error);
}

}  // namespace platform
