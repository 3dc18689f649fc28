#pragma once
// One writer of 8-bit palette PNG files, for the screenshots of both
// programs and the previews of the build tools, with the two chunks that say
// what a picture of the screen is: the pixel aspect (pHYs) and, for mode 13h,
// the DAC's depth (sBIT); and beside it the RGB pictures of the monitor's
// look.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

using PngColour = std::array<std::uint8_t, 3>;  // red, green, blue

struct IndexedPngOptions {
  // pHYs: pixels per unit across and down, the unit unknown, so that only
  // their ratio counts. Both 0: no chunk.
  std::uint32_t pixels_per_unit_x = 0;
  std::uint32_t pixels_per_unit_y = 0;
  // sBIT: how many of the eight bits of each red, green and blue level are
  // significant. 0: no chunk.
  int significant_bits = 0;
};

// Writes `pixels`, `width` bytes a row for `height` rows, each a palette
// index, as a pending file (platform/host/pending_file.h): the file appears under
// `path` only whole, replacing what had the name (a symbolic link or a FIFO
// is replaced, never followed or opened). False, with the file and the
// reason in *error, when it fails; an earlier file of that name is then kept.
bool WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const std::uint8_t> pixels, std::span<const PngColour> palette,
                     const IndexedPngOptions& options, std::string* error);

// The same into the open file `fd`, called `name` in messages; the reason of
// a failed write is the system's (errno), as "shot.png: File too large".
bool WriteIndexedPng(int fd, const std::string& name, int width, int height,
                     std::span<const std::uint8_t> pixels, std::span<const PngColour> palette,
                     const IndexedPngOptions& options, std::string* error);

// An 8-bit RGB picture (`pixels`: red, green, blue, `width` x 3 bytes a row,
// top row first) with square pixels into the open file `fd`, called `name`
// in messages: the monitor's look of a screen, which has more colours than a
// palette holds.
bool WriteRgbPng(int fd, const std::string& name, int width, int height,
                 std::span<const std::uint8_t> pixels, std::string* error);

// A picture for viewers that ignore pHYs: `pixels` (`width` x `height`)
// drawn `scale` pixels wide and `scale` * tall / wide pixels tall, each output
// row showing the source row it falls in, so that pixels `tall` high to
// `wide` across come out square. `*scaled_height` gets the new height.
std::vector<std::uint8_t> UpscaleIndexed(int width, int height,
                                         std::span<const std::uint8_t> pixels, int scale, int tall,
                                         int wide, int* scaled_height);

// The largest upscale of a screenshot, of either screen (and the
// --screenshot-scale limit).
inline constexpr int kMaxScreenshotScale = 16;

// Where the upscale of the picture at `path` goes: "shot.png" -> "shot-x5.png"
// (a name without .png gets "-x5.png" appended).
std::string ScaledScreenshotPath(const std::string& path, int scale);

}  // namespace platform
