/*
 * Draws the checkerboard plane and compares it with a closed form for every pixel, with the listed
 * spans of four rows and with single listed pixels. The fixture draws onto a buffer filled with a
 * marker before each of these tests, which then only read it. The closed form is worked out for
 * the right half of rows 1 to 60 alone; the left half and the lower rows follow from it by
 * mirroring. The last tests call LineSlope and DrawSpan directly, for 16-bit wrapping, empty
 * widths and the right edge of the screen.
 */
#include "intro/checkerboard_plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "platform/vga_pc/vga_pc.h"

namespace intro {
namespace {

using platform::FrameBuffer;

// Lies outside the plane's indices, 1 to 128, so a pixel the drawing left alone can't pass for a
// drawn one.
constexpr std::uint8_t kMarker = 0xEE;

// Rows and columns from 1, as the plane counts them.
std::uint8_t Pixel(const FrameBuffer& f, int y, int x) { return f[(y - 1) * 320 + (x - 1)]; }

class PlaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen->fill(kMarker);
    DrawPlane(*screen);
  }
  std::unique_ptr<FrameBuffer> screen = std::make_unique<FrameBuffer>();
};

// The closed form, independently: band table, span edges, pattern lookup.
struct Band {
  int first_row, height;
  bool base;
};
// The bands must join without a gap and cover rows 1 to 60: RightHalfIndex dereferences the band
// it finds without a check. Base and shifted bands alternate, which gives the checkerboard its
// rows.
constexpr Band kBands[] = {{1, 15, true}, {16, 11, false}, {27, 8, true}, {35, 6, false},
                           {41, 5, true}, {46, 4, false},  {50, 3, true}, {53, 2, false},
                           {55, 2, true}, {57, 2, false},  {59, 2, true}};

// First column of span m, counted from the centre, on row y. The edges close in on column 160 as y
// nears 74: edge 1 is at 240 - 1 = 239 on row 1 and at 240 - 65 = 175 on row 60.
int SpanEdge(int m, int y) {
  return m == 0 ? 160 : 160 + 80 * m - static_cast<int>(std::round(80.0 * m * y / 74.0));
}

// Takes rows 1 to 60 and columns from 161. Within that range the edges grow with m, so the search
// for the span ends.
int RightHalfIndex(int y, int x) {
  const Band* band = nullptr;
  for (const Band& b : kBands)
    if (y >= b.first_row && y < b.first_row + b.height) band = &b;
  const int k = y - band->first_row + 1;
  // Scales the band's height to 8 pattern rows, rounding down. Row 45 is the fifth of 5 rows: 8 *
  // 4 / 5 + 1 = 7, so its indices start at 16 * 6 + 1 = 97.
  const int v = 8 * (k - 1) / band->height + 1;
  int m = 0;
  while (SpanEdge(m + 1, y) <= x) ++m;
  const int w = SpanEdge(m + 1, y) - SpanEdge(m, y);
  const int i = x - SpanEdge(m, y) + 1;
  const int u = 16 * (i - 1) / w + 1;
  // A shifted band swaps the halves of the 16-wide pattern: u = 1 becomes 9, and u = 9 becomes 1.
  const int shift = band->base ? 0 : (u <= 8 ? 8 : -8);
  return 16 * (v - 1) + u + shift;
}

// Reverses an index within its group of 16 and leaves the group as it is: 1 becomes 16, and 66
// becomes 79. Applied twice, it gives back the index.
int Mirrored(int a) { return 16 * ((a - 1) / 16 + 1) - ((a - 1) % 16); }

TEST_F(PlaneTest, EveryPixelFollowsTheClosedForm) {
  for (int y = 1; y <= 200; ++y) {
    for (int x = 1; x <= 320; ++x) {
      int want;
      // Rows 61 to 140 must keep the marker. Below them the plane is upside down: row 141 repeats
      // row 60, and row 200 repeats row 1.
      if (y > 60 && y < 141)
        want = kMarker;
      else if (const int row = y <= 60 ? y : 201 - y; x >= 161)
        want = RightHalfIndex(row, x);
      else
        want = Mirrored(RightHalfIndex(row, 321 - x));
      ASSERT_EQ(Pixel(*screen, y, x), want) << "row " << y << ", column " << x;
    }
  }
}

struct WorkedRow {
  int y, v;
  bool base;
  std::vector<int> left_edges;
  // Full widths, even where the last span runs past column 320, because u is scaled by the whole
  // span and not by its visible part.
  std::vector<int> widths;
  friend void PrintTo(const WorkedRow& c, std::ostream* os) { *os << "row " << c.y; }
};

// Adds only the parameter interface, since PlaneTest already brings in ::testing::Test;
// TestWithParam would bring in a second copy.
class WorkedRowTest : public PlaneTest, public ::testing::WithParamInterface<WorkedRow> {};

// The row as its listed spans draw it, columns 161..320.
TEST_P(WorkedRowTest, SpansLieWhereListed) {
  const WorkedRow& row = GetParam();
  ASSERT_EQ(row.left_edges.size(), row.widths.size());
  for (int x = 161; x <= 320; ++x) {
    std::size_t m = 0;
    while (m + 1 < row.left_edges.size() && row.left_edges[m + 1] <= x) ++m;
    const int i = x - row.left_edges[m] + 1;
    const int u = 16 * (i - 1) / row.widths[m] + 1;
    const int want = 16 * (row.v - 1) + u + (row.base ? 0 : (u <= 8 ? 8 : -8));
    EXPECT_EQ(Pixel(*screen, row.y, x), want) << "row " << row.y << ", column " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WorkedRowTest,
    ::testing::Values(WorkedRow{1, 1, true, {160, 239, 318}, {79, 79, 79}},
                      WorkedRow{16, 1, false, {160, 223, 285}, {63, 62, 63}},
                      WorkedRow{30, 4, true, {160, 208, 255, 303}, {48, 47, 48, 47}},
                      WorkedRow{60,
                                5,
                                true,
                                {160, 175, 190, 205, 221, 236, 251, 266, 281, 296, 311},
                                {15, 15, 15, 16, 15, 15, 15, 15, 15, 15, 15}}));

struct PixelCase {
  int y, x, index;
  friend void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << "row " << c.y << ", column " << c.x;
  }
};

class PlanePixelTest : public PlaneTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(PlanePixelTest, HoldsTheListedIndex) {
  const PixelCase& c = GetParam();
  EXPECT_EQ(Pixel(*screen, c.y, c.x), c.index) << "row " << c.y << ", column " << c.x;
}

// Band boundaries included: with 4.5 rounded to even, row 45 would start the
// sixth band and show pattern row 1 shifted (9) instead of 97.
INSTANTIATE_TEST_SUITE_P(Pixels, PlanePixelTest,
                         ::testing::Values(PixelCase{1, 161, 1}, PixelCase{1, 320, 1},
                                           PixelCase{1, 1, 16}, PixelCase{1, 160, 16},
                                           PixelCase{15, 161, 113}, PixelCase{16, 161, 9},
                                           PixelCase{16, 160, 8}, PixelCase{40, 161, 105},
                                           PixelCase{41, 161, 1}, PixelCase{45, 161, 97},
                                           PixelCase{60, 161, 66}, PixelCase{60, 160, 79},
                                           PixelCase{200, 1, 16}, PixelCase{141, 161, 66}));

TEST_F(PlaneTest, MirrorsAndStaysInsideOneGroupPerRow) {
  std::set<int> seen;
  for (int y = 1; y <= 60; ++y) {
    EXPECT_TRUE(std::equal(screen->begin() + (y - 1) * 320, screen->begin() + y * 320,
                           screen->begin() + (200 - y) * 320))
        << "row " << y << " and row " << 201 - y;
    // The group is the pattern row, so one screen row may not mix two of them.
    const int group = (Pixel(*screen, y, 161) - 1) / 16;
    for (int x = 1; x <= 320; ++x) {
      const int a = Pixel(*screen, y, x);
      ASSERT_GE(a, 1);
      ASSERT_LE(a, 128);
      ASSERT_EQ((a - 1) / 16, group) << "row " << y << ", column " << x;
      if (x <= 160) {
        ASSERT_EQ(a, Mirrored(Pixel(*screen, y, 321 - x)));
      }
      seen.insert(a);
    }
  }
  // Every index from 1 to 128 turns up somewhere in the upper rows.
  EXPECT_EQ(seen.size(), 128u);
}

TEST(LineSlopeTest, DividesTheSixteenBitDifferences) {
  // First point minus second, y over x: 75 - 1 = 74 over 160 - 240 = -80.
  EXPECT_DOUBLE_EQ(LineSlope(160, 75, 240, 1), 74.0 / -80.0);
  EXPECT_DOUBLE_EQ(LineSlope(160, 75, 80, 1), 74.0 / 80.0);
  // The differences wrap as 16-bit integers do.
  EXPECT_DOUBLE_EQ(LineSlope(32767, 1, -1, 0), 1.0 / -32768.0);
}

TEST(DrawSpanTest, DrawsNothingWhenTheWidthIsNotPositiveAndStopsAtColumn320) {
  auto screen = std::make_unique<FrameBuffer>();
  const PlanePatterns patterns = FillPatterns();
  std::int16_t c = 200;
  DrawSpan(*screen, patterns, c, 1, 0, 1, 15, true);
  DrawSpan(*screen, patterns, c, 1, -5, 1, 15, true);
  EXPECT_EQ(c, 200);
  // make_unique zeroes the buffer, so a zero here means an untouched pixel.
  EXPECT_TRUE(std::all_of(screen->begin(), screen->end(), [](std::uint8_t b) { return b == 0; }));

  c = 316;
  DrawSpan(*screen, patterns, c, 2, 16, 1, 15, false);  // room for 5 of 16
  // The column is passed by reference and moves on by the pixels drawn, not by the width asked
  // for: 316 + 5 = 321, one past the last column.
  EXPECT_EQ(c, 321);
  const std::vector<int> row(screen->begin() + 320 + 315, screen->begin() + 640);
  EXPECT_EQ(row, (std::vector<int>{9, 10, 11, 12, 13}));
}

}  // namespace
}  // namespace intro
