/*
 * Encodes pictures as 8-bit PNG files with libpng, gathering the output in memory and writing it
 * to a descriptor in large pieces. The writers that take a descriptor check the picture's size,
 * then give WritePng a lambda that sets the header and chunks; the one that takes a path runs the
 * descriptor version on a PendingFile and commits it only after success. Failures of libpng and of
 * the system meet in one ErrorSink, whose message WritePng reports behind the file's name.
 */
#include "platform/png/indexed_png.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host/command_line.h"
#include "platform/host/pending_file.h"

namespace platform {
namespace {

struct ErrorSink {
  std::string message;
};

// libpng's error handler must not return, so this jumps back to the setjmp in WritePng. The first
// message wins: a failed Drain has already stored the system's reason, and the "write failed" that
// OnWrite raises next does not replace it.
void OnError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  if (sink->message.empty()) sink->message = message;
  png_longjmp(png, 1);
}

// The file written through: a buffer of whole blocks, and the descriptor.
struct Output {
  int fd;
  ErrorSink* sink;
  std::vector<png_byte> buffer;
};

constexpr std::size_t kBlock = 1 << 16;

bool Drain(Output& out) {
  const std::string_view bytes(reinterpret_cast<const char*>(out.buffer.data()), out.buffer.size());
  out.buffer.clear();
  if (platform::WriteAll(out.fd, bytes)) return true;
  out.sink->message = std::strerror(errno);
  return false;
}

// Gathers libpng's small writes. kBlock is a threshold, not a cap: 65,530 bytes held and 8 more
// make 65,538, which go out together. A remainder below it waits for the last Drain in WritePng.
void OnWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Output*>(png_get_io_ptr(png));
  out->buffer.insert(out->buffer.end(), data, data + length);
  if (out->buffer.size() >= kBlock && !Drain(*out)) png_error(png, "write failed");
}

// Empty but not null: for a null flush function libpng falls back on its own, which takes the io
// pointer for a FILE*.
void OnFlush(png_structp) {}

void OnWarning(png_structp, png_const_charp) {}

}  // namespace

bool WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const std::uint8_t> pixels, std::span<const PngColour> palette,
                     const IndexedPngOptions& options, std::string* error) {
  std::optional<PendingFile> file = PendingFile::CreateNameless(path, error);
  if (!file) return false;
  if (!WriteIndexedPng(file->fd(), path, width, height, pixels, palette, options, error)) {
    file->Discard();
    return false;
  }
  return file->Commit(error);
}

namespace {

// Writes one PNG: `describe` sets its header and chunks, then `height` rows
// of `row_bytes` each from `pixels`.
template <typename Describe>
bool WritePng(int fd, const std::string& name, int height, std::size_t row_bytes,
              std::span<const std::uint8_t> pixels, std::string* error, Describe describe) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = name + ": " + why;
    return false;
  };
  ErrorSink sink;
  Output out{fd, &sink, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return fail("out of memory");
  }
  // Errors libpng raises from here on land in this branch. png and info are set before the setjmp
  // and left unchanged until destroyed, so their values still hold after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail(sink.message);
  }
  png_set_write_fn(png, &out, OnWrite, OnFlush);
  describe(png, info);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + std::size_t(y) * row_bytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The remainder goes out after libpng is done, so a failure here is returned directly, without a
  // jump.
  if (!Drain(out)) return fail(sink.message);
  return true;
}

}  // namespace

bool WriteIndexedPng(int fd, const std::string& name, int width, int height,
                     std::span<const std::uint8_t> pixels, std::span<const PngColour> palette,
                     const IndexedPngOptions& options, std::string* error) {
  // The signs are tested first, since a negative size cast to size_t would become huge. 320 x 200
  // needs exactly 64,000 bytes.
  if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height) ||
      palette.empty() || palette.size() > 256) {
    if (error != nullptr) *error = name + ": not a picture of 1 to 256 colours";
    return false;
  }
  // Built outside the lambda, so that a jump out of png_set_PLTE does not skip the vector's
  // destructor.
  std::vector<png_color> colours;
  for (const PngColour& c : palette) colours.push_back(png_color{c[0], c[1], c[2]});
  return WritePng(
      fd, name, height, std::size_t(width), pixels, error, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        if (options.pixels_per_unit_x != 0 && options.pixels_per_unit_y != 0)
          png_set_pHYs(png, info, options.pixels_per_unit_x, options.pixels_per_unit_y,
                       PNG_RESOLUTION_UNKNOWN);
        if (options.significant_bits != 0) {
          png_color_8 bits{};
          bits.red = bits.green = bits.blue = static_cast<png_byte>(options.significant_bits);
          png_set_sBIT(png, info, &bits);
        }
      });
}

bool WriteRgbPng(int fd, const std::string& name, int width, int height,
                 std::span<const std::uint8_t> pixels, std::string* error) {
  // Three bytes a pixel: 320 x 200 needs 192,000.
  if (width <= 0 || height <= 0 || pixels.size() != 3 * std::size_t(width) * std::size_t(height)) {
    if (error != nullptr) *error = name + ": not a picture";
    return false;
  }
  return WritePng(fd, name, height, 3 * std::size_t(width), pixels, error,
                  [&](png_structp png, png_infop info) {
                    png_set_IHDR(png, info, static_cast<png_uint_32>(width),
                                 static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                                 PNG_FILTER_TYPE_DEFAULT);
                    // Square pixels.
                    png_set_pHYs(png, info, 1, 1, PNG_RESOLUTION_UNKNOWN);
                  });
}

}  // namespace platform
