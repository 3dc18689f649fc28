/*
 * Loads a PNG through libpng, taking the header and optional chunks first, because the pixel
 * buffer is sized from them, and then the rows. Rows are decoded only for 8-bit palette or RGB
 * pictures; other formats still return true, with zeros for pixels.
 */
#include "png_file.h"

#include <cstdio>

namespace test_support {

bool ReadPng(const std::string& path, PngFile& png) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(reader);
  // libpng reports an error in the calls below by jumping back here, where setjmp then returns
  // nonzero.
  if (setjmp(png_jmpbuf(reader))) {
    png_destroy_read_struct(&reader, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(reader, file);
  png_read_info(reader, info);
  png_get_IHDR(reader, info, &png.width, &png.height, &png.bit_depth, &png.colour_type, nullptr,
               nullptr, nullptr);
  // Without the chunk the fields keep their defaults.
  png_get_pHYs(reader, info, &png.per_unit_x, &png.per_unit_y, &png.unit);
  png_color_8p bits = nullptr;
  if (png_get_sBIT(reader, info, &bits) != 0) {
    png.red_bits = bits->red;
    png.green_bits = bits->green;
    png.blue_bits = bits->blue;
  }
  png_colorp colours = nullptr;
  int entries = 0;
  png_get_PLTE(reader, info, &colours, &entries);
  png.palette.assign(colours, colours + entries);
  const std::size_t bytes = png.bit_depth != 8                          ? 0
                            : png.colour_type == PNG_COLOR_TYPE_PALETTE ? 1
                            : png.colour_type == PNG_COLOR_TYPE_RGB     ? 3
                                                                        : 0;
  // A 720x400 palette picture takes 288,000 bytes, an RGB one three times that.
  png.pixels.resize(std::size_t{png.width} * png.height * (bytes == 0 ? 1 : bytes));
  if (bytes != 0)
    for (png_uint_32 y = 0; y < png.height; ++y)
      png_read_row(reader, png.pixels.data() + std::size_t{y} * png.width * bytes, nullptr);
  png_destroy_read_struct(&reader, &info, nullptr);
  std::fclose(file);
  return true;
}

}  // namespace test_support
