#pragma once
// Checkerboard plane: the perspective ceiling in screen rows 1-60 and its
// mirror as a floor in rows 141-200, drawn once with colour indices 1..128.
// Rows and columns count from 1 here: pixel (y, x) is byte 320(y - 1) + x - 1.
// A pixel shows cell (u, v) of a tile pattern 16 columns wide and 8 rows
// high, as index 16(v - 1) + u; the palettes decide the colours.

#include <array>
#include <cstdint>
#include <span>

#include "platform/pc/vga_display.h"

namespace intro {

using Screen = std::span<std::uint8_t, platform::kFrameBytes>;

// Indexed [u - 1][v - 1]: 16 groups of 8, position u across a tile, pattern
// row v.
using TilePattern = std::array<std::array<std::uint8_t, 8>, 16>;

// The two patterns of one DrawPlane call.
struct PlanePatterns {
  TilePattern BasePattern{};     // cell (u, v) itself
  TilePattern ShiftedPattern{};  // cell (u +- 8, v): half a tile along
};

PlanePatterns FillPatterns();

// (y1 - y2) / (x1 - x2), the differences taken in 16-bit integers.
double LineSlope(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

// One tile of row `y` from the running column `c` on: at most `w` pixels and
// none right of column 320; `c` advances by the pixels written. Row `k` of a
// band `n` rows high picks the pattern row; `base` picks BasePattern over
// ShiftedPattern.
void DrawSpan(Screen screen, const PlanePatterns& patterns, std::int16_t& c, std::int16_t y,
              std::int16_t w, std::int16_t k, std::int16_t n, bool base);

// Fills rows 1-60 and 141-200 of a mode 13h screen; rows 61-140 keep what
// they hold.
void DrawPlane(Screen screen);

}  // namespace intro
