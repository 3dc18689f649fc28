/*
 * Only the upper right part of the plane is computed; the rest is copied from it. DrawRightHalf
 * works out where tile edges cross rows 1 to 60, and DrawSpan fills the tiles from the patterns
 * FillPatterns made. MirrorLeftHalf then reflects those rows, and MirrorLowerPlane copies whole
 * rows down, so it has to come last.
 */
#include "intro/checkerboard_plane.h"

#include <algorithm>
#include <cmath>

namespace intro {
namespace {

constexpr int kWidth = platform::kVgaWidth;
constexpr std::int16_t kPlaneRows = 60;

std::int16_t Round(double x) {
  return static_cast<std::int16_t>(std::round(x));
}  // halves away from 0
std::int16_t Trunc(double x) { return static_cast<std::int16_t>(std::trunc(x)); }

std::size_t Offset(int y, int x) { return static_cast<std::size_t>((y - 1) * kWidth + (x - 1)); }

// The right half of the upper plane, span by span.
void DrawRightHalf(Screen screen, const PlanePatterns& patterns) {
  std::int16_t n = 15;
  std::int16_t k = 1;
  bool base = true;
  for (std::int16_t y = 1; y <= kPlaneRows; ++y) {
    std::int16_t b = 160;
    std::int16_t c = 160;
    while (c <= 320) {
      // Tile edges start 80 columns apart and lean towards column 160 as y grows. In row 60 the
      // slope for column 240 is 74 / -80 = -0.925, so the first tile ends at 240 - 65 = 175 and w
      // is 15. The next tile's x0 equals this x1, so tiles meet without a gap.
      const std::int16_t x0 = c == 160 ? 160 : b + Round(y / LineSlope(160, 75, b, 1));
      const std::int16_t b2 = b + 80;
      const std::int16_t x1 = b + Round(y / LineSlope(160, 75, b2, 1)) + 80;
      const std::int16_t w = x1 - x0;
      DrawSpan(screen, patterns, c, y, w, k, n, base);
      b = b + 80;
    }
    k = k + 1;
    if (k > n) {
      k = 1;
      // Bands are 15, 11, 8, 6, 5, 4, 3 and then 2 rows high; rounding 1.5 up keeps n at 2.
      n = Round(n * 0.75);
      base = !base;
    }
  }
}

// Column x of the left half mirrors column 321 - x: same pattern row, pattern
// column u becomes 17 - u.
void MirrorLeftHalf(Screen screen) {
  for (int y = 1; y <= kPlaneRows; ++y) {
    for (int x = 161; x <= 320; ++x) {
      const int a = screen[Offset(y, x)];
      // Index 20 (u = 4, v = 2) becomes 32 - 3 = 29 (u = 13, v = 2).
      screen[Offset(y, 321 - x)] =
          static_cast<std::uint8_t>(16 * ((a - 1) / 16 + 1) - ((a - 1) % 16));
    }
  }
}

void MirrorLowerPlane(Screen screen) {
  for (int y = 1; y <= kPlaneRows; ++y)
    std::copy_n(screen.begin() + Offset(y, 1), kWidth, screen.begin() + Offset(201 - y, 1));
}

}  // namespace

PlanePatterns FillPatterns() {
  PlanePatterns patterns;
  for (int v = 1; v <= 8; ++v) {
    for (int u = 1; u <= 16; ++u) {
      patterns.BasePattern[u - 1][v - 1] = static_cast<std::uint8_t>(16 * (v - 1) + u);
      patterns.ShiftedPattern[u - 1][v - 1] =
          static_cast<std::uint8_t>(u <= 8 ? 16 * (v - 1) + u + 8 : 16 * (v - 1) + u - 8);
    }
  }
  return patterns;
}

double LineSlope(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  const std::int16_t dy = y1 - y2;
  const std::int16_t dx = x1 - x2;
  return static_cast<double>(dy) / static_cast<double>(dx);
}

void DrawSpan(Screen screen, const PlanePatterns& patterns, std::int16_t& c, std::int16_t y,
              std::int16_t w, std::int16_t k, std::int16_t n, bool base) {
  const TilePattern pattern = base ? patterns.BasePattern : patterns.ShiftedPattern;
  // While 1 <= k <= n, v stays in 1..8: k = n = 15 gives 112 / 15, cut to 7, plus 1.
  const std::int16_t v = Trunc(static_cast<double>((k - 1) * 8) / n) + 1;
  for (std::int16_t i = 1; i <= w && c <= 320; ++i) {
    const std::int16_t u = Trunc(static_cast<double>((i - 1) * 16) / w) + 1;
    screen[Offset(y, c)] = pattern[u - 1][v - 1];
    c = c + 1;
  }
}

void DrawPlane(Screen screen) {
  const PlanePatterns patterns = FillPatterns();
  DrawRightHalf(screen, patterns);
  MirrorLeftHalf(screen);
  MirrorLowerPlane(screen);
}

}  // namespace intro
