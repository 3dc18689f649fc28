// The mode 13h colours every picture takes: the 64 DAC levels widened to
// eight bits, and the DAC and frame in each of the layouts the backends use.

#include "platform/vga_pc/vga_raster.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

TEST(VgaRaster, EachOfTheSixtyFourLevelsWidensToItsEightBitLevel) {
  // (v << 2) | (v >> 4): 0 stays 0, 63 becomes 255, the steps are 4 or 5.
  constexpr std::array<int, 64> kExpected = {
      0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
      65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
      130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
      195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255,
  };
  for (int v = 0; v < 64; ++v) {
    EXPECT_EQ(kDacLevels[static_cast<std::size_t>(v)], kExpected[static_cast<std::size_t>(v)]) << v;
    // The DAC keeps the low six bits of what is written: so does the widening.
    for (int high : {0x40, 0x80, 0xC0})
      EXPECT_EQ(WidenDacLevel(static_cast<std::uint8_t>(high | v)), kExpected[v]) << high + v;
  }
}

// A DAC whose 256 entries all differ, and a frame that shows every entry.
struct Screen {
  std::array<std::uint8_t, kDacBytes> dac{};
  std::array<std::uint8_t, kFrameBytes> frame{};
  Screen() {
    for (std::size_t i = 0; i < kDacBytes; ++i) dac[i] = static_cast<std::uint8_t>(i * 37 % 64);
    for (std::size_t i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<std::uint8_t>(i * 101);
  }
};

TEST(VgaRaster, EveryLayoutHoldsTheSameWidenedColourOfEachEntry) {
  const Screen s;
  const VgaPalette palette = DacPalette(s.dac);
  const auto bytes = DacPaletteBytes(s.dac);
  PaletteLookup lookup{};
  BuildPaletteLookup(s.dac, lookup);
  for (std::size_t i = 0; i < 256; ++i) {
    const VgaColour expected = {kDacLevels[s.dac[3 * i]], kDacLevels[s.dac[3 * i + 1]],
                                kDacLevels[s.dac[3 * i + 2]]};
    EXPECT_EQ(palette[i], expected) << i;
    EXPECT_EQ(DacColour(s.dac[3 * i], s.dac[3 * i + 1], s.dac[3 * i + 2]), expected) << i;
    EXPECT_EQ((VgaColour{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]}), expected) << i;
    EXPECT_EQ(lookup[i], 0xFF000000u | std::uint32_t{expected[0]} << 16 |
                             std::uint32_t{expected[1]} << 8 | expected[2])
        << i;
  }
}

TEST(VgaRaster, FramePixelsTakeTheirEntrysColourTopRowFirst) {
  const Screen s;
  const VgaPalette palette = DacPalette(s.dac);
  std::vector<std::uint8_t> rgb(kVgaRgbBytes), rgba(kVgaRgbaBytes);
  RasterizeVgaRgb(s.frame, s.dac, std::span<std::uint8_t, kVgaRgbBytes>(rgb.data(), rgb.size()));
  RasterizeVgaRgba(s.frame, s.dac,
                   std::span<std::uint8_t, kVgaRgbaBytes>(rgba.data(), rgba.size()));
  for (std::size_t i = 0; i < kFrameBytes; ++i) {
    const VgaColour& c = palette[s.frame[i]];
    ASSERT_EQ((VgaColour{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}), c) << "pixel " << i;
    ASSERT_EQ((VgaColour{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]}), c) << "pixel " << i;
    ASSERT_EQ(rgba[4 * i + 3], 0xFF) << "pixel " << i;
  }
}

}  // namespace
}  // namespace platform
