#include "platform/vga/png_screenshot.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

bool WriteScreenshotPng(const std::string& path, std::span<const std::uint8_t, kFrameBytes> frame,
                        std::span<const std::uint8_t, kDacBytes> dac, std::string* error) {
  std::array<std::uint8_t, kDacBytes> colormap{};
  for (std::size_t i = 0; i < kDacBytes; ++i) colormap[i] = WidenDacValue(dac[i]);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kVgaWidth;
  image.height = kVgaHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool written =
      png_image_write_to_stdio(&image, file, 0, frame.data(), kVgaWidth, colormap.data()) != 0;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    if (error) *error = path + ": " + (written ? std::strerror(errno) : image.message);
    return false;
  }
  return true;
}

}  // namespace platform
