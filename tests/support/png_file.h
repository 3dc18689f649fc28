#pragma once
// A PNG file read back whole, for checking what the program wrote.

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct PngFile {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  png_uint_32 per_unit_x = 0, per_unit_y = 0;  // pHYs, 0 when absent
  int unit = -1;
  int red_bits = 0, green_bits = 0, blue_bits = 0;  // sBIT, 0 when absent
  std::vector<png_color> palette;
  // 8-bit pictures: an index a pixel, or red, green, blue.
  std::vector<std::uint8_t> pixels;
};

bool ReadPng(const std::string& path, PngFile& png);

}  // namespace test_support
