#pragma once
// A parsed glyph source of the font tool: the glyphs' row bytes and, for the
// messages, the line on which each glyph starts.

#include <cstdint>
#include <string>
#include <vector>

struct SourceError {
  std::string message;
};

struct GlyphSource {
  std::string path;
  int first = 0;                    // code of the first glyph
  int rows = 8;                     // rows a glyph
  std::vector<std::uint8_t> bytes;  // rows bytes a glyph, top row first, bit 7 leftmost
  std::vector<int> lines;           // line of each glyph's "code" header

  const std::uint8_t* Glyph(int code) const {
    return bytes.data() + static_cast<std::size_t>((code - first) * rows);
  }
  // "path:line: " of a glyph, for a message about it.
  std::string Where(int code) const {
    return path + ":" + std::to_string(lines[static_cast<std::size_t>(code - first)]) + ": ";
  }
};
