#include "intro/glyph_strip.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>

namespace intro {
namespace {

using Font = std::array<std::uint8_t, platform::kFontBytes>;

struct Lit {
  int place, column, row;  // 1-based
};

// Codes 1, 2, 65 and upper-half 200 have glyphs; lower code 72 (200 - 128)
// is all ink, so a lookup of 200 in the wrong table shows.
struct Fixture {
  Fixture() {
    lower[8 * 1 + 0] = 0x80;   // code 1: row 1, column 1
    lower[8 * 2 + 7] = 0x01;   // code 2: row 8, column 8
    lower[8 * 65 + 3] = 0x81;  // code 65: row 4, columns 1 and 8
    for (int l = 0; l < 8; ++l) lower[8 * 72 + l] = 0xFF;
    upper[8 * 72 + 4] = 0x10;  // code 200: row 5, column 4
    message[0] = 1;
    message[1] = 2;
    message[2] = 200;
    message[3] = ' ';
    message[4] = 65;
    message[213] = 2;  // the last character of the text
  }
  Font lower{}, upper{};
  std::array<std::uint8_t, kMessagePlaces> message{};
};

TEST(GlyphStripTest, StoresColumnsTopFirstWithTheRowGradient) {
  Fixture f;
  auto strip = std::make_unique<GlyphStripImage>();
  strip->fill(0xEE);
  RenderGlyphStrip(f.message, f.lower, f.upper, *strip);

  const Lit lit[] = {{1, 1, 1}, {2, 8, 8}, {3, 4, 5}, {5, 1, 4}, {5, 8, 4}, {214, 8, 8}};
  std::map<std::size_t, std::uint8_t> want;
  for (const Lit& p : lit)
    want[static_cast<std::size_t>(64 * (p.place - 1) + 8 * (p.column - 1) + (p.row - 1))] =
        static_cast<std::uint8_t>(149 + p.row);
  for (std::size_t n = 0; n < strip->size(); ++n) {
    const auto it = want.find(n);
    ASSERT_EQ((*strip)[n], it == want.end() ? 0 : it->second) << "strip byte " << n;
  }
  EXPECT_EQ((*strip)[0], 150);    // top-left pixel of the first character
  EXPECT_EQ((*strip)[127], 157);  // bottom-right pixel of the second
}

}  // namespace
}  // namespace intro
