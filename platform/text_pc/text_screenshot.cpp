/*
 * Turns a 720x400 text frame into a PNG, raw or upscaled, and captures the frame a display showed
 * at one moment. The writers wrap their destination, a path or an open file, in a lambda and hand
 * it to a shared template, which settles size, pixel aspect and palette and returns the lambda's
 * result. Only the CRT look leaves that route and writes RGB. The snapshot display copies each
 * screen before passing it on until its moment has passed, then draws the copy once and keeps that
 * frame.
 */
#include "platform/text_pc/text_screenshot.h"

#include <array>
#include <new>
#include <string>
#include <vector>

#include "platform/crt/crt_look.h"
#include "platform/font/text_font.h"
#include "platform/pc/vga_text_colours.h"
#include "platform/png/indexed_png.h"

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

// Writes through `write(width, height, pixels, palette, options)`, the file
// open or by name.
template <typename Write>
bool WriteRaw(std::span<const std::uint8_t, kTextFramePixels> frame, Write write) {
  const auto palette = Palette();
  return write(
      kTextFrameWidth, kTextFrameHeight, std::span<const std::uint8_t>(frame), palette,
      IndexedPngOptions{
          .pixels_per_unit_x = kPixelTall, .pixels_per_unit_y = kPixelWide, .significant_bits = 0});
}

template <typename Write>
bool WriteScaled(const std::string& name, int scale,
                 std::span<const std::uint8_t, kTextFramePixels> frame, std::string* error,
                 Write write) {
  // Checked before the scale enters any size, so zero, negative or oversized values end here and
  // `write` is not called.
  if (scale < 1 || scale > kMaxScreenshotScale) {
    if (error != nullptr) *error = name + ": no such scale";
    return false;
  }
  int height = 0;
  std::vector<std::uint8_t> pixels;
  try {
    pixels = UpscaleIndexed(kTextFrameWidth, kTextFrameHeight, frame, scale, kPixelTall, kPixelWide,
                            &height);
  } catch (const std::bad_alloc&) {
    // Worked out again because `height` may not be set when the upscale throws; scale 2 reads
    // 1440x1080.
    if (error != nullptr)
      *error = name + ": out of memory for a picture of " +
               std::to_string(kTextFrameWidth * scale) + "x" +
               std::to_string(kTextFrameHeight * scale * kPixelTall / kPixelWide);
    return false;
  }
  const auto palette = Palette();
  // The rows already carry the 27:20 stretch, so the pixels are recorded as square; the raw aspect
  // here would stretch the picture twice.
  return write(kTextFrameWidth * scale, height, std::span<const std::uint8_t>(pixels), palette,
               IndexedPngOptions{.pixels_per_unit_x = 1, .pixels_per_unit_y = 1});
}

}  // namespace

bool WriteTextScreenshotPng(const std::string& path,
                            std::span<const std::uint8_t, kTextFramePixels> frame,
                            std::string* error) {
  return WriteRaw(frame, [&](int w, int h, auto pixels, const auto& palette, auto options) {
    return WriteIndexedPng(path, w, h, pixels, palette, options, error);
  });
}

bool WriteScaledTextScreenshotPng(const std::string& path, int scale,
                                  std::span<const std::uint8_t, kTextFramePixels> frame,
                                  std::string* error) {
  return WriteScaled(path, scale, frame, error,
                     [&](int w, int h, auto pixels, const auto& palette, auto options) {
                       return WriteIndexedPng(path, w, h, pixels, palette, options, error);
                     });
}

bool WriteTextScreenshotPng(int fd, const std::string& name,
                            std::span<const std::uint8_t, kTextFramePixels> frame,
                            std::string* error) {
  return WriteRaw(frame, [&](int w, int h, auto pixels, const auto& palette, auto options) {
    return WriteIndexedPng(fd, name, w, h, pixels, palette, options, error);
  });
}

bool WriteScaledTextScreenshotPng(int fd, const std::string& name, int scale,
                                  std::span<const std::uint8_t, kTextFramePixels> frame,
                                  std::string* error, Look look) {
  // A scale out of range skips this branch, so that WriteScaled below reports it.
  if (look == Look::kCrt && scale >= 1 && scale <= kMaxScreenshotScale) {
    try {
      CrtLook crt;
      // Multiplying first keeps the height exact: 400 * 1 * 27 / 20 is 540, while 27 / 20 alone
      // would truncate to 1.
      crt.Resize(kTextFrameWidth * scale, kTextFrameHeight * scale * kPixelTall / kPixelWide);
      const auto palette = Palette();
      const std::vector<std::uint8_t> rgb =
          DrawCrtRgb(crt, {frame.data(), kTextFrameWidth, kTextFrameHeight, palette});
      return WriteRgbPng(fd, name, crt.width(), crt.height(), rgb, error);
    } catch (const std::bad_alloc&) {
      if (error != nullptr) *error = name + ": out of memory for the picture";
      return false;
    }
  }
  return WriteScaled(name, scale, frame, error,
                     [&](int w, int h, auto pixels, const auto& palette, auto options) {
                       return WriteIndexedPng(fd, name, w, h, pixels, palette, options, error);
                     });
}

void DrawTextScreen(const TextMemory& memory, TextCursor cursor, Micros since_origin,
                    TextFrame& frame) {
  // At 200,000 microseconds the display is in frame 14, so the cursor is off (14 / 8 is odd) and
  // blinking characters are still on (14 / 16 is 0).
  RasterizeText(memory, cursor, BlinkPhaseAt(TextFrameAt(since_origin)), TextFont8x16(), frame);
}

void SnapshotTextDisplay::Show(const TextMemory& memory, TextCursor cursor) {
  // What was shown last stood on the screen until now: if the moment lies in
  // between, that is the picture.
  if (!taken_ && holding_ && at_ && clock_.Now() > *at_) Take(*at_);
  // The test above is strict, so with the moment at 1000 a screen shown at 1000 still replaces the
  // copy, and one shown at 1001 finds it already drawn.
  if (!taken_) {
    held_ = memory;
    held_cursor_ = cursor;
    holding_ = true;
  }
  inner_.Show(memory, cursor);
}

void SnapshotTextDisplay::Take(Micros at) {
  // Filling `taken_` also ends the capture: Show stops copying and Snapshot stops drawing.
  taken_.emplace();
  DrawTextScreen(held_, held_cursor_, at - origin_, *taken_);
}

const TextFrame* SnapshotTextDisplay::Snapshot() {
  // Without a set moment, the first call fixes the picture at the current time, and later calls
  // return that same frame.
  if (!taken_ && holding_) Take(at_.value_or(clock_.Now()));
  return taken_ ? &*taken_ : nullptr;
}

}  // namespace platform
