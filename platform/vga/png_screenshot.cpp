#include "platform/vga/png_screenshot.h"

#include <array>
#include <cctype>
#include <new>
#include <vector>

#include "platform/png/indexed_png.h"

namespace platform {
namespace {

std::array<PngColour, 256> Palette(std::span<const std::uint8_t, kDacBytes> dac) {
  std::array<PngColour, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = {WidenDacLevel(dac[3 * i]), WidenDacLevel(dac[3 * i + 1]),
                  WidenDacLevel(dac[3 * i + 2])};
  return palette;
}

constexpr int kDacBits = 6;

}  // namespace

bool WriteScreenshotPng(int fd, const std::string& name,
                        std::span<const std::uint8_t, kFrameBytes> frame,
                        std::span<const std::uint8_t, kDacBytes> dac, std::string* error) {
  const auto palette = Palette(dac);
  return WriteIndexedPng(
      fd, name, kVgaWidth, kVgaHeight, frame, palette,
      {.pixels_per_unit_x = 6, .pixels_per_unit_y = 5, .significant_bits = kDacBits}, error);
}

bool WriteScaledScreenshotPng(int fd, const std::string& name, int scale,
                              std::span<const std::uint8_t, kFrameBytes> frame,
                              std::span<const std::uint8_t, kDacBytes> dac, std::string* error) {
  if (scale < 1 || scale > kMaxScreenshotScale) {
    if (error != nullptr) *error = name + ": no such scale";
    return false;
  }
  const int width = UpscaledWidth(scale);
  const int height = UpscaledHeight(scale);
  std::vector<std::uint8_t> pixels;
  try {
    pixels.resize(static_cast<std::size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    if (error != nullptr)
      *error = name + ": out of memory for a picture of " + std::to_string(width) + "x" +
               std::to_string(height);
    return false;
  }
  UpscaleFrame(frame, scale, pixels);
  const auto palette = Palette(dac);
  return WriteIndexedPng(
      fd, name, width, height, pixels, palette,
      {.pixels_per_unit_x = 1, .pixels_per_unit_y = 1, .significant_bits = kDacBits}, error);
}

int UpscaledWidth(int scale) { return kVgaWidth * scale; }
int UpscaledHeight(int scale) { return kVgaHeight * scale * 6 / 5; }

void UpscaleFrame(std::span<const std::uint8_t, kFrameBytes> frame, int scale,
                  std::span<std::uint8_t> out) {
  const int width = UpscaledWidth(scale);
  const int height = UpscaledHeight(scale);
  for (int y = 0; y < height; ++y) {
    // Output row y shows frame row y * 5 / (6 * scale): frame row r covers
    // rows r * 6 * scale / 5 up to (r + 1) * 6 * scale / 5.
    const int source_row = (y * 5 + 4) / (6 * scale);
    const std::uint8_t* source = frame.data() + source_row * kVgaWidth;
    std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < kVgaWidth; ++x)
      for (int k = 0; k < scale; ++k) *row++ = source[x];
  }
}

std::string ScaledScreenshotPath(const std::string& path, int scale) {
  std::string stem = path;
  if (stem.size() >= 4) {
    std::string end = stem.substr(stem.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (end == ".png") stem.resize(stem.size() - 4);
  }
  return stem + "-x" + std::to_string(scale) + ".png";
}

}  // namespace platform
