#include "tools/font/text_font.h"

#include <array>
#include <cstdint>

#include "tools/support/generated.h"

namespace {

constexpr int kRows = 16;

// Lines leaving a box-drawing glyph: up, down, left, right; 0 none, 1 single,
// 2 double.
struct Arms {
  // The values index the `vertical` and `horizontal` mask tables in CheckTextFontJoins, so they
  // must stay within 0..2.
  int up, down, left, right;
};

constexpr int kFirstBox = 179;
// Entry i belongs to code 179 + i, so the order is fixed: ┤ is entry 1, code 180, with single
// lines up, down and left and none on the right.
constexpr std::array<Arms, 40> kBoxArms = {{
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0},  // │ ┤ ╡ ╢ ╖
    {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0},  // ╕ ╣ ║ ╗ ╝
    {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1},  // ╜ ╛ ┐ └ ┴
    {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2},  // ┬ ├ ─ ┼ ╞
    {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2}, {0, 2, 2, 2},  // ╟ ╚ ╔ ╩ ╦
    {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},  // ╠ ═ ╬ ╧ ╨
    {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2},  // ╤ ╥ ╙ ╘ ╒
    {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},  // ╓ ╫ ╪ ┘ ┌
}};

bool Set(const std::uint8_t* glyph, int row, int column) {
  return (glyph[row] & (0x80 >> column)) != 0;
}

// The pixels lit along one edge: a row's 8 columns or a column's 16 rows, as
// bits.
std::uint32_t TopEdge(const std::uint8_t* glyph) { return glyph[0]; }
std::uint32_t BottomEdge(const std::uint8_t* glyph) { return glyph[kRows - 1]; }
// Row 0 goes into bit 0, whereas a row byte has its leftmost pixel in bit 7; Describe has to undo
// both orders.
std::uint32_t ColumnEdge(const std::uint8_t* glyph, int column) {
  std::uint32_t bits = 0;
  for (int row = 0; row < kRows; ++row) {
    if (Set(glyph, row, column)) bits |= 1u << row;
  }
  return bits;
}

// The length selects the bit order: 8 means a row byte read from bit 7 down, anything else a
// column mask read from bit 0 up. Thus 0x18 with length 8 prints as "...##...".
std::string Describe(const char* side, std::uint32_t bits, int length) {
  std::string text = std::string(side) + " edge ";
  for (int i = 0; i < length; ++i) {
    const bool lit = length == 8 ? (bits & (0x80u >> i)) != 0 : (bits & (1u << i)) != 0;
    text += lit ? '#' : '.';
  }
  return text;
}

}  // namespace

// Expects 16 rows a glyph and codes 176..223 present, since Glyph() and Line() do no range check.
// Faults are gathered instead of stopping at the first, and an empty result means that the font
// passes.
std::vector<tools::Problem> CheckTextFontJoins(const GlyphSource& font) {
  std::vector<tools::Problem> faults;
  auto fault = [&](int code, const std::string& what) {
    faults.push_back({font.Line(code), 0, "code " + std::to_string(code) + ": " + what});
  };

  // The straight lines set the pixels every other line must meet.
  const std::uint8_t* single_v = font.Glyph(179);
  const std::uint8_t* double_v = font.Glyph(186);
  const std::uint8_t* single_h = font.Glyph(196);
  const std::uint8_t* double_h = font.Glyph(205);
  for (int code : {179, 186}) {
    const std::uint8_t* glyph = font.Glyph(code);
    for (int row = 1; row < kRows; ++row) {
      // The test for a blank top row sits inside the loop so that an all-dark line, whose rows do
      // all match, is still reported.
      if (glyph[row] != glyph[0] || glyph[0] == 0) {
        fault(code, "a vertical line must light the same columns in every row");
        break;
      }
    }
  }
  for (int code : {196, 205}) {
    const std::uint8_t* glyph = font.Glyph(code);
    for (int row = 0; row < kRows; ++row) {
      if (glyph[row] != 0 && glyph[row] != 0xFF) {
        fault(code, "a horizontal line must light whole rows");
        break;
      }
    }
    // Rows are wholly dark or wholly lit in a valid line, so column 0 alone tells whether anything
    // is lit.
    if (ColumnEdge(glyph, 0) == 0) fault(code, "a horizontal line must light some row");
  }
  // Index 0 is the empty mask, which makes "no line leaves here" the same comparison as the other
  // kinds: the side must be dark.
  const std::uint32_t vertical[3] = {0, single_v[0], double_v[0]};
  const std::uint32_t horizontal[3] = {0, ColumnEdge(single_h, 0), ColumnEdge(double_h, 0)};

  for (int i = 0; i < static_cast<int>(kBoxArms.size()); ++i) {
    const int code = kFirstBox + i;
    const Arms arms = kBoxArms[static_cast<std::size_t>(i)];
    const std::uint8_t* glyph = font.Glyph(code);
    struct Edge {
      const char* side;
      std::uint32_t lit;
      std::uint32_t wanted;
      int length;
    };
    const Edge edges[] = {
        {"top", TopEdge(glyph), vertical[arms.up], 8},
        {"bottom", BottomEdge(glyph), vertical[arms.down], 8},
        {"left", ColumnEdge(glyph, 0), horizontal[arms.left], kRows},
        {"right", ColumnEdge(glyph, 7), horizontal[arms.right], kRows},
    };
    for (const Edge& edge : edges) {
      if (edge.lit != edge.wanted) {
        // The second description drops its side name and the six characters of " edge ", giving
        // "top edge ...##... should be ........".
        fault(code, Describe(edge.side, edge.lit, edge.length) + " should be " +
                        Describe(edge.side, edge.wanted, edge.length)
                            .substr(std::string(edge.side).size() + 6));
      }
    }
    if (arms.right != 0 && code < 192) {
      fault(code, "leaves on the right, but only codes 192..223 get a ninth column");
    }
  }

  struct Block {
    int code;
    std::uint8_t top_rows;     // each of rows 0..7
    std::uint8_t bottom_rows;  // each of rows 8..15
    const char* what;
  };
  const Block blocks[] = {
      {219, 0xFF, 0xFF, "the full block must light every pixel"},
      {220, 0x00, 0xFF, "the lower half block must be exactly rows 8..15"},
      {221, 0xF0, 0xF0, "the left half block must be exactly columns 0..3"},
      {222, 0x0F, 0x0F, "the right half block must be exactly columns 4..7"},
      {223, 0xFF, 0x00, "the upper half block must be exactly rows 0..7"},
  };
  for (const Block& block : blocks) {
    const std::uint8_t* glyph = font.Glyph(block.code);
    for (int row = 0; row < kRows; ++row) {
      if (glyph[row] != (row < 8 ? block.top_rows : block.bottom_rows)) {
        fault(block.code, block.what);
        break;
      }
    }
  }
  for (int code : {176, 177, 178}) {
    const std::uint8_t* glyph = font.Glyph(code);
    bool rows_repeat = false;
    for (int period : {1, 2, 4, 8}) {
      bool same = true;
      // The modulo wraps the last rows onto the first, as they meet when the same shade is stacked
      // in the next cell. One matching period is enough.
      for (int row = 0; row < kRows; ++row)
        same = same && glyph[row] == glyph[(row + period) % kRows];
      rows_repeat = rows_repeat || same;
    }
    bool columns_repeat = true;
    for (int row = 0; row < kRows; ++row) {
      const std::uint8_t bits = glyph[row];
      // Equal nibbles mean a period of 4, which also covers 1 and 2: 0x55 passes, 0x18 fails as 1
      // differs from 8.
      const bool period4 = (bits >> 4) == (bits & 0x0F);
      columns_repeat = columns_repeat && period4;
    }
    if (!rows_repeat || !columns_repeat) {
      fault(code, "a shade must repeat every 1, 2, 4 or 8 rows and every 1, 2 or 4 columns");
    }
  }
  return faults;
}

// The array type fixes the size at 4096 bytes, 256 glyphs of 16 rows. With 16 bytes a line each
// output line is one glyph, so the line index in the comment equals the code as long as the font
// starts at code 0.
std::string TextFontSource(const GlyphSource& font) {
  return tools::GeneratedBanner("font_tool", "platform/font/text_font.txt") +
         "\n#include <array>\n\n"
         "#include \"platform/font/text_font.h\"\n\n"
         "namespace platform {\nnamespace {\n\n" +
         tools::ByteArray("constexpr std::array<std::uint8_t, 4096> kGlyphs", font.bytes,
                          {.per_line = 16,
                           .hex = true,
                           .comment = [](std::size_t line) { return std::to_string(line); }}) +
         "\n}  // namespace\n\n"
         "std::span<const std::uint8_t, 4096> TextFont8x16() { return kGlyphs; }\n\n"
         "}  // namespace platform\n";
}
