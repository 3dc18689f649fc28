#pragma once
// Mode 13h drawn as colours: the one table from which every picture of the
// screen takes its colours (the window, the terminal picture, screenshots,
// recordings, the web canvas and the build tools' previews).
//
// The DAC holds six bits a level; a picture today holds eight. Each level v
// is widened as v -> (v << 2) | (v >> 4): the top bits repeated below, so
// that 0 stays 0, 63 becomes 255 and the 64 levels are spread evenly over the
// full range. Bits above the low six of a DAC value are ignored, as the DAC
// ignores them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pc/vga_display.h"

namespace platform {

// The eight-bit level of each of the 64 six-bit DAC levels.
inline constexpr std::array<std::uint8_t, 64> kDacLevels = [] {
  std::array<std::uint8_t, 64> levels{};
  for (std::size_t v = 0; v < levels.size(); ++v)
    levels[v] = static_cast<std::uint8_t>((v << 2) | (v >> 4));
  return levels;
}();

constexpr std::uint8_t WidenDacLevel(std::uint8_t v) { return kDacLevels[v & 0x3F]; }

// One colour of a picture: eight-bit red, green, blue (the layout of a PNG
// palette entry).
using VgaColour = std::array<std::uint8_t, 3>;
// The 256 DAC entries as picture colours.
using VgaPalette = std::array<VgaColour, 256>;
// Each DAC entry as one 32-bit ARGB pixel, alpha FFh (a window's surface).
using PaletteLookup = std::array<std::uint32_t, 256>;

inline constexpr std::size_t kVgaRgbBytes = kFrameBytes * 3;
inline constexpr std::size_t kVgaRgbaBytes = kFrameBytes * 4;

// One DAC entry's three six-bit levels as a picture colour.
constexpr VgaColour DacColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return {WidenDacLevel(red), WidenDacLevel(green), WidenDacLevel(blue)};
}

// The DAC (256 entries of red, green, blue, six bits each) as colours.
VgaPalette DacPalette(std::span<const std::uint8_t, kDacBytes> dac);
// The same as 768 bytes in the DAC's order: red, green, blue of entry 0 first.
std::array<std::uint8_t, kDacBytes> DacPaletteBytes(std::span<const std::uint8_t, kDacBytes> dac);
// The same as 32-bit ARGB pixels.
void BuildPaletteLookup(std::span<const std::uint8_t, kDacBytes> dac, PaletteLookup& lookup);

// The frame as the screen shows it, 320x200, top row first: three bytes a
// pixel (red, green, blue), or four with alpha FFh.
void RasterizeVgaRgb(std::span<const std::uint8_t, kFrameBytes> frame,
                     std::span<const std::uint8_t, kDacBytes> dac,
                     std::span<std::uint8_t, kVgaRgbBytes> out);
void RasterizeVgaRgba(std::span<const std::uint8_t, kFrameBytes> frame,
                      std::span<const std::uint8_t, kDacBytes> dac,
                      std::span<std::uint8_t, kVgaRgbaBytes> out);

}  // namespace platform
