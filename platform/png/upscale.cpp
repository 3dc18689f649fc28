#include <cctype>
#include <cstddef>

#include "platform/png/indexed_png.h"

namespace platform {

std::vector<std::uint8_t> UpscaleIndexed(int width, int height,
                                         std::span<const std::uint8_t> pixels, int scale, int tall,
                                         int wide, int* scaled_height) {
  const int out_width = width * scale;
  const int out_height = height * scale * tall / wide;
  *scaled_height = out_height;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(out_width) * out_height);
  for (int y = 0; y < out_height; ++y) {
    // Output row y shows source row y * wide / (tall * scale): source row r
    // covers rows r * tall * scale / wide up to (r + 1) * tall * scale / wide.
    const int source_row = (y * wide + wide - 1) / (tall * scale);
    const std::uint8_t* source = pixels.data() + static_cast<std::size_t>(source_row) * width;
    std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * out_width;
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < scale; ++k) *row++ = source[x];
  }
  return out;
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
