/*
 * Writes text frames as PNG files and captures the screen of one chosen moment.
 * SnapshotTextDisplay passes each Show on to the inner display while holding a copy of the latest
 * screen; Take turns that copy into pixels once, either when a later Show finds the moment passed
 * or when Snapshot asks. After that the picture no longer changes.
 */
#include "platform/text/text_screenshot.h"

#include <array>
#include <vector>

#include "platform/font/text_font.h"
#include "platform/png/indexed_png.h"
#include "platform/vga_text_colours.h"

namespace platform {
namespace {

std::array<PngColour, 16> Palette() {
  std::array<PngColour, 16> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = {kVgaTextColours[i].r, kVgaTextColours[i].g, kVgaTextColours[i].b};
  return palette;
}

// 720x400 shown 4:3: a pixel is 27 high to 20 across.
constexpr int kPixelTall = 27;
constexpr int kPixelWide = 20;

}  // namespace

bool WriteTextScreenshotPng(const std::string& path,
                            std::span<const std::uint8_t, kTextFramePixels> frame,
                            std::string* error) {
  const auto palette = Palette();
  // Density is the inverse of size, so the pixel's height goes to x and its width to y.
  return WriteIndexedPng(
      path, kTextFrameWidth, kTextFrameHeight, frame, palette,
      {.pixels_per_unit_x = kPixelTall, .pixels_per_unit_y = kPixelWide, .significant_bits = 0},
      error);
}

bool WriteScaledTextScreenshotPng(const std::string& path, int scale,
                                  std::span<const std::uint8_t, kTextFramePixels> frame,
                                  std::string* error) {
  // `error` may be null here. The bound is checked before `scale` multiplies any size.
  if (scale < 1 || scale > kMaxTextScreenshotScale) {
    if (error != nullptr) *error = path + ": no such scale";
    return false;
  }
  int height = 0;
  const std::vector<std::uint8_t> pixels = UpscaleIndexed(kTextFrameWidth, kTextFrameHeight, frame,
                                                          scale, kPixelTall, kPixelWide, &height);
  const auto palette = Palette();
  return WriteIndexedPng(path, kTextFrameWidth * scale, height, pixels, palette,
                         {.pixels_per_unit_x = 1, .pixels_per_unit_y = 1}, error);
}

void DrawTextScreen(const TextMemory& memory, TextCursor cursor, Micros since_origin,
                    TextFrame& frame) {
  RasterizeText(memory, cursor, BlinkPhaseAt(TextFrameAt(since_origin)), TextFont8x16(), frame);
}

// The capture must come before `held_` is overwritten. A screen shown exactly at `at_` still
// replaces the held one, because the comparison is strict.
void SnapshotTextDisplay::Show(const TextMemory& memory, TextCursor cursor) {
  // What was shown last stood on the screen until now: if the moment lies in
  // between, that is the picture.
  if (!taken_ && holding_ && clock_.Now() > at_) Take();
  if (!taken_) {
    held_ = memory;
    held_cursor_ = cursor;
    holding_ = true;
  }
  inner_.Show(memory, cursor);
}

// The blink phase comes from `at_`, not from the current time, so a late call draws the same
// picture.
void SnapshotTextDisplay::Take() {
  taken_.emplace();
  DrawTextScreen(held_, held_cursor_, at_ - origin_, *taken_);
}

// Calling this fixes the picture even if `at_` is still ahead, so call it once the run is over.
// The pointer refers into this object and lives no longer than it.
const TextFrame* SnapshotTextDisplay::Snapshot() {
  if (!taken_ && holding_) Take();
  return taken_ ? &*taken_ : nullptr;
}

}  // namespace platform
