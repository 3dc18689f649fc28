// The PNG writer of a build without libpng (NUX_WITH_PNG off): it writes no
// file and says so, so that a screenshot or a preview asked for fails with the
// reason instead of the build needing the library.
#include "platform/png/indexed_png.h"

namespace platform {

bool WriteIndexedPng(const std::string& path, int /*width*/, int /*height*/,
                     std::span<const std::uint8_t> /*pixels*/,
                     std::span<const PngColour> /*palette*/, const IndexedPngOptions& /*options*/,
                     std::string* error) {
  if (error != nullptr) *error = path + ": this build writes no PNG files (built without libpng)";
  return false;
}

bool WriteIndexedPng(int /*fd*/, const std::string& name, int width, int height,
                     std::span<const std::uint8_t> pixels, std::span<const PngColour> palette,
                     const IndexedPngOptions& options, std::string* error) {
  return WriteIndexedPng(name, width, height, pixels, palette, options, error);
}

bool WriteRgbPng(int /*fd*/, const std::string& name, int /*width*/, int /*height*/,
                 std::span<const std::uint8_t> /*pixels*/, std::string* error) {
  return WriteIndexedPng(name, 0, 0, {}, {}, {}, error);
}

}  // namespace platform
