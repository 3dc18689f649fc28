#pragma once
// A parsed glyph source of the font tool: the glyphs' row bytes and the line
// on which each glyph starts, for the messages about it.

#include <cstdint>
#include <vector>

struct GlyphSource {
  int first = 0;                    // code of the first glyph
  int rows = 8;                     // rows a glyph
  std::vector<std::uint8_t> bytes;  // `rows` bytes a glyph, top row first, bit 7 leftmost
  std::vector<int> lines;           // line of each glyph's "code" header

  const std::uint8_t* Glyph(int code) const {
    return bytes.data() + static_cast<std::size_t>((code - first) * rows);
  }
  int Line(int code) const { return lines[static_cast<std::size_t>(code - first)]; }
};
