/*
 * Turns six-bit DAC levels into eight-bit colours and paints mode 13h frames with them. The
 * rasterizers and the ARGB lookup first have DacPalette widen the whole DAC, so that a pixel costs
 * one table lookup instead of three conversions. DacPaletteBytes widens byte by byte and yields
 * the same levels in one flat array.
 */
#include "platform/vga_pc/vga_raster.h"

namespace platform {

VgaPalette DacPalette(std::span<const std::uint8_t, kDacBytes> dac) {
  VgaPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = DacColour(dac[3 * i], dac[3 * i + 1], dac[3 * i + 2]);
  return palette;
}

std::array<std::uint8_t, kDacBytes> DacPaletteBytes(std::span<const std::uint8_t, kDacBytes> dac) {
  std::array<std::uint8_t, kDacBytes> palette{};
  for (std::size_t i = 0; i < kDacBytes; ++i) palette[i] = WidenDacLevel(dac[i]);
  return palette;
}

void BuildPaletteLookup(std::span<const std::uint8_t, kDacBytes> dac, PaletteLookup& lookup) {
  const VgaPalette palette = DacPalette(dac);
  for (std::size_t i = 0; i < lookup.size(); ++i) {
    const VgaColour& c = palette[i];
    // The shifts put red, green and blue below an opaque alpha: DAC levels 63, 0, 42 widen to 255,
    // 0, 170 and give FFFF00AAh.
    lookup[i] = 0xFF000000u | std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
  }
}

void RasterizeVgaRgb(std::span<const std::uint8_t, kFrameBytes> frame,
                     std::span<const std::uint8_t, kDacBytes> dac,
                     std::span<std::uint8_t, kVgaRgbBytes> out) {
  const VgaPalette palette = DacPalette(dac);
  std::uint8_t* to = out.data();
  // A frame byte is at most 255 and the palette has 256 entries, so no index needs a bounds check.
  for (const std::uint8_t index : frame) {
    const VgaColour& c = palette[index];
    *to++ = c[0];
    *to++ = c[1];
    *to++ = c[2];
  }
}

void RasterizeVgaRgba(std::span<const std::uint8_t, kFrameBytes> frame,
                      std::span<const std::uint8_t, kDacBytes> dac,
                      std::span<std::uint8_t, kVgaRgbaBytes> out) {
  const VgaPalette palette = DacPalette(dac);
  std::uint8_t* to = out.data();
  for (const std::uint8_t index : frame) {
    const VgaColour& c = palette[index];
    *to++ = c[0];
    *to++ = c[1];
    *to++ = c[2];
    *to++ = 0xFF;
  }
}

}  // namespace platform
