// font_tool: turns the readable font sources into font tables.
//
//   font_tool --lower rom_font.txt --upper rom_font_upper.txt --out rom_font.cpp
//             [--preview glyphs.png] [--sample "text"]
//   font_tool --text text_font.txt --out text_font.cpp
//             [--preview glyphs.png] [--sample "text"]
//
// A source is a list of glyphs. Each starts with a line "code N" (N decimal or
// 0x hex, then an optional note) followed by 8 lines (16 in the text-mode
// font) of exactly 8 cells, '#' for a set pixel and '.' for a clear one, top
// row first. Blank lines and lines starting with ';' are skipped. The lower
// source must hold every code 0..127 exactly once, the upper one every code
// 128..255, the text-mode font every code 0..255; the text-mode font must
// also keep the join rules of its box lines and blocks (text_font.h). Any
// other content fails the run with "file:line: problem", and no output is
// written.
//
// The ROM output defines platform::RomFont8x8() and platform::UpperFont8x8(),
// the text-mode one platform::TextFont8x16(): one byte a glyph row, top row
// first, bit 7 the leftmost pixel.

#include <CLI/CLI.hpp>
#include <array>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/charset/cp437.h"
#include "platform/charset/utf8_decoder.h"
#include "platform/pc/vga_text_colours.h"
#include "platform/png/indexed_png.h"
#include "platform/text_pc/text_raster.h"
#include "platform/vga_pc/vga_raster.h"
#include "tools/font/glyph_source.h"
#include "tools/font/text_font.h"
#include "tools/support/generated.h"
#include "tools/support/source.h"

namespace {

constexpr int kGlyphColumns = 8;
constexpr std::size_t kTableBytes = 1024;

using FontTable = std::array<std::uint8_t, kTableBytes>;

std::optional<int> ParseCode(const std::string& text) {
  if (text.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const int base = text.starts_with("0x") || text.starts_with("0X") ? 16 : 10;
    const int value = std::stoi(base == 16 ? text.substr(2) : text, &used, base);
    if (used != (base == 16 ? text.size() - 2 : text.size())) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Parses one source of `count` glyphs of `rows` rows, codes first..first +
// count - 1. Stops at the first fault, which it adds to `problems`.
std::optional<GlyphSource> ParseFont(std::string_view text, int first, int count, int rows,
                                     std::vector<tools::Problem>& problems) {
  GlyphSource font;
  font.first = first;
  font.rows = rows;
  font.bytes.assign(static_cast<std::size_t>(count * rows), 0);
  // line of each code's header, 0 if not yet seen
  std::vector<int>& defined_at = font.lines;
  defined_at.assign(static_cast<std::size_t>(count), 0);
  auto fail = [&](int line, std::string what) {
    problems.push_back({line, 0, std::move(what)});
    return std::nullopt;
  };

  int code = -1;  // glyph being read, -1 between glyphs
  int row = 0;
  int header_line = 0;
  for (const tools::SourceLine& source_line : tools::SplitLines(text)) {
    const int line_number = source_line.number;
    const std::string line(tools::TrimRight(source_line.text));
    if (code < 0) {
      if (line.empty() || line.front() == ';') continue;
      std::istringstream words(line);
      std::string keyword, number;
      words >> keyword >> number;
      if (keyword != "code")
        return fail(line_number, "expected \"code N\", found \"" + line + "\"");
      const std::optional<int> parsed = ParseCode(number);
      if (!parsed) return fail(line_number, "bad code number \"" + number + "\"");
      if (*parsed < first || *parsed >= first + count) {
        return fail(line_number, "code " + std::to_string(*parsed) + " outside " +
                                     std::to_string(first) + ".." +
                                     std::to_string(first + count - 1));
      }
      const auto slot = static_cast<std::size_t>(*parsed - first);
      if (defined_at[slot] != 0) {
        return fail(line_number, "code " + std::to_string(*parsed) + " already defined on line " +
                                     std::to_string(defined_at[slot]));
      }
      defined_at[slot] = line_number;
      code = *parsed;
      row = 0;
      header_line = line_number;
      continue;
    }
    if (static_cast<int>(line.size()) != kGlyphColumns) {
      return fail(line_number, "glyph row of code " + std::to_string(code) + " has " +
                                   std::to_string(line.size()) + " cells, not 8");
    }
    std::uint8_t bits = 0;
    for (int k = 0; k < kGlyphColumns; ++k) {
      if (line[k] == '#') {
        bits |= static_cast<std::uint8_t>(0x80 >> k);
      } else if (line[k] != '.') {
        return fail(line_number, std::string("cell '") + line[k] + "' in code " +
                                     std::to_string(code) + " is neither '#' nor '.'");
      }
    }
    font.bytes[static_cast<std::size_t>(rows * (code - first) + row)] = bits;
    if (++row == rows) code = -1;
  }
  if (code >= 0) {
    return fail(header_line, "code " + std::to_string(code) + " has " + std::to_string(row) +
                                 " rows, not " + std::to_string(rows));
  }
  for (int slot = 0; slot < count; ++slot) {
    if (defined_at[static_cast<std::size_t>(slot)] == 0)
      return fail(0, "code " + std::to_string(first + slot) + " is missing");
  }
  return font;
}

// Reads and parses the source at `path`, reporting its faults on stderr.
std::optional<GlyphSource> ReadFont(const std::string& path, int first, int count, int rows) {
  std::vector<tools::Problem> problems;
  std::optional<GlyphSource> font;
  if (const std::optional<std::string> text = tools::ReadSource(path, problems))
    font = ParseFont(*text, first, count, rows, problems);
  tools::ReportProblems(std::cerr, path, problems);
  return font;
}

std::optional<FontTable> ReadRomFont(const std::string& path, int first) {
  const std::optional<GlyphSource> font = ReadFont(path, first, 128, 8);
  if (!font) return std::nullopt;
  FontTable table{};
  std::copy(font->bytes.begin(), font->bytes.end(), table.begin());
  return table;
}

std::string Table(const char* name, const FontTable& table, int first) {
  return tools::ByteArray(std::string("constexpr std::array<std::uint8_t, 1024> ") + name, table,
                          {.per_line = 8, .hex = true, .comment = [first](std::size_t line) {
                             return std::to_string(first + static_cast<int>(line));
                           }});
}

std::string GeneratedSource(const FontTable& lower, const FontTable& upper) {
  return tools::GeneratedBanner("font_tool",
                                "platform/font/rom_font.txt and platform/font/rom_font_upper.txt") +
         "\n#include <array>\n\n"
         "#include \"platform/font/rom_font.h\"\n\n"
         "namespace platform {\nnamespace {\n\n" +
         Table("kLowerGlyphs", lower, 0) + "\n" + Table("kUpperGlyphs", upper, 128) +
         "\n}  // namespace\n\n"
         "std::span<const std::uint8_t, 1024> RomFont8x8() { return kLowerGlyphs; }\n\n"
         "std::span<const std::uint8_t, 1024> UpperFont8x8() { return kUpperGlyphs; }\n\n"
         "}  // namespace platform\n";
}

// An 8-bit indexed picture for the preview.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  void Set(int x, int y, std::uint8_t v) {
    if (x >= 0 && x < width && y >= 0 && y < height) {
      pixels[static_cast<std::size_t>(y * width + x)] = v;
    }
  }
};

bool WritePng(const std::string& path, const Picture& picture,
              const std::vector<std::array<std::uint8_t, 3>>& palette) {
  std::string error;
  if (platform::WriteIndexedPng(path, picture.width, picture.height, picture.pixels, palette, {},
                                &error))
    return true;
  std::cerr << "font_tool: " << error << "\n";
  return false;
}

// Preview: the 256 glyphs in a 16 x 16 grid on a grey lattice, and below it
// the sample text in the scroller's orange row gradient, each pixel scaled.
bool WritePreview(const std::string& path, const FontTable& lower, const FontTable& upper,
                  const std::string& sample, int scale) {
  constexpr int kCell = 10;
  const int grid = 16 * kCell;
  const int sample_width = static_cast<int>(sample.size()) * 8;
  const int lines = sample.empty() ? 0 : (sample_width + 319) / 320;
  Picture picture;
  picture.width = std::max(grid, sample.empty() ? 0 : 320) * scale;
  picture.height = (grid + lines * 10 + (lines > 0 ? 2 : 0)) * scale;
  picture.pixels.assign(static_cast<std::size_t>(picture.width * picture.height), 0);
  auto dot = [&](int x, int y, std::uint8_t v) {
    for (int dy = 0; dy < scale; ++dy) {
      for (int dx = 0; dx < scale; ++dx) picture.Set(x * scale + dx, y * scale + dy, v);
    }
  };
  auto glyph_row = [&](int code, int l) {
    return code < 128 ? lower[static_cast<std::size_t>(8 * code + l)]
                      : upper[static_cast<std::size_t>(8 * (code - 128) + l)];
  };
  for (int code = 0; code < 256; ++code) {
    const int x0 = (code % 16) * kCell + 1;
    const int y0 = (code / 16) * kCell + 1;
    for (int y = -1; y <= 8; ++y) {
      for (int x = -1; x <= 8; ++x) {
        const bool inside = x >= 0 && x < 8 && y >= 0 && y < 8;
        const bool set = inside && (glyph_row(code, y) & (0x80 >> x)) != 0;
        dot(x0 + x, y0 + y, set ? 2 : (inside ? 1 : 0));
      }
    }
  }
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const int code = static_cast<unsigned char>(sample[i]);
    const int x0 = static_cast<int>(i % 40) * 8;
    const int y0 = grid + 2 + static_cast<int>(i / 40) * 10;
    for (int l = 0; l < 8; ++l) {
      for (int k = 0; k < 8; ++k) {
        if ((glyph_row(code, l) & (0x80 >> k)) != 0) {
          dot(x0 + k, y0 + l, static_cast<std::uint8_t>(3 + l));
        }
      }
    }
  }
  // Lattice, cell background, glyph ink, then the eight gradient rows (six-bit
  // DAC levels scaled to eight bits).
  std::vector<std::array<std::uint8_t, 3>> palette = {{60, 60, 60}, {0, 0, 0}, {255, 255, 255}};
  const int gradient[8][3] = {{45, 25, 0}, {51, 31, 0}, {57, 37, 0}, {63, 43, 0},
                              {63, 43, 0}, {57, 37, 0}, {51, 31, 0}, {45, 25, 0}};
  for (const auto& g : gradient) {
    palette.push_back(platform::DacColour(static_cast<std::uint8_t>(g[0]),
                                          static_cast<std::uint8_t>(g[1]),
                                          static_cast<std::uint8_t>(g[2])));
  }
  return WritePng(path, picture, palette);
}

// Text-mode preview: the 256 glyphs as the display draws them (9x16 cells,
// white on black) in a 16 x 16 grid on a dark grey lattice, and below it the
// sample's lines (UTF-8, '\n' between lines) drawn cell against cell, so that
// box lines and blocks show how they join.
bool WriteTextPreview(const std::string& path, const GlyphSource& font, const std::string& sample,
                      int scale) {
  std::vector<std::string> lines;
  {
    std::string line;
    for (char c : sample) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) lines.push_back(line);
  }
  std::vector<std::vector<std::uint8_t>> sample_codes;
  std::size_t widest = 0;
  for (const std::string& line : lines) {
    std::vector<std::uint8_t> codes;
    for (const char32_t point : platform::DecodeUtf8(line).value_or(U"?")) {
      codes.push_back(platform::UnicodeToCp437(point).value_or('?'));
    }
    widest = std::max(widest, codes.size());
    sample_codes.push_back(codes);
  }
  constexpr int kCellW = platform::kTextCellWidth + 1;
  constexpr int kCellH = platform::kTextCellHeight + 1;
  const int grid_w = 16 * kCellW + 1;
  const int grid_h = 16 * kCellH + 1;
  const int sample_w = static_cast<int>(widest) * platform::kTextCellWidth;
  const int sample_h = static_cast<int>(lines.size()) * platform::kTextCellHeight;
  const int width = std::max(grid_w, sample_w);
  const int height = grid_h + (lines.empty() ? 0 : sample_h + 4);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 0);
  for (int y = 0; y < grid_h; ++y) {
    for (int x = 0; x < grid_w; ++x) {
      if (x % kCellW == 0 || y % kCellH == 0) pixels[static_cast<std::size_t>(y * width + x)] = 8;
    }
  }
  const platform::TextFont table(font.bytes.data(), font.bytes.size());
  for (int code = 0; code < 256; ++code) {
    const int x0 = (code % 16) * kCellW + 1;
    const int y0 = (code / 16) * kCellH + 1;
    platform::RasterizeCell(static_cast<std::uint8_t>(code), 0x0F, true, table,
                            pixels.data() + y0 * width + x0, static_cast<std::size_t>(width));
  }
  for (std::size_t l = 0; l < sample_codes.size(); ++l) {
    for (std::size_t i = 0; i < sample_codes[l].size(); ++i) {
      const int x0 = static_cast<int>(i) * platform::kTextCellWidth;
      const int y0 = grid_h + 4 + static_cast<int>(l) * platform::kTextCellHeight;
      platform::RasterizeCell(sample_codes[l][i], 0x1F, true, table,
                              pixels.data() + y0 * width + x0, static_cast<std::size_t>(width));
    }
  }
  Picture picture;
  picture.width = width * scale;
  picture.height = height * scale;
  picture.pixels.assign(static_cast<std::size_t>(picture.width * picture.height), 0);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      picture.pixels[static_cast<std::size_t>(y * picture.width + x)] =
          pixels[static_cast<std::size_t>((y / scale) * width + x / scale)];
    }
  }
  std::vector<std::array<std::uint8_t, 3>> palette;
  for (const platform::Rgb& c : platform::kVgaTextColours) palette.push_back({c.r, c.g, c.b});
  return WritePng(path, picture, palette);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Builds the font tables from their glyph sources"};
  std::string lower_path, upper_path, text_path, out_path, preview_path, sample;
  int scale = 3;
  auto* lower = app.add_option("--lower", lower_path, "8x8 glyphs of codes 0..127");
  auto* upper = app.add_option("--upper", upper_path, "8x8 glyphs of codes 128..255");
  auto* text = app.add_option("--text", text_path, "8x16 text-mode glyphs of codes 0..255");
  lower->needs(upper);
  upper->needs(lower);
  text->excludes(lower)->excludes(upper);
  app.add_option("--out", out_path, "generated C++ source");
  app.add_option("--preview", preview_path, "PNG picture of all glyphs");
  app.add_option("--sample", sample, "text drawn below the glyphs in the preview");
  app.add_option("--scale", scale, "preview pixel size")->check(CLI::Range(1, 8));
  CLI11_PARSE(app, argc, argv);
  if (text_path.empty() && lower_path.empty()) {
    std::cerr << "font_tool: give --lower and --upper, or --text\n";
    return 2;
  }
  std::string error;

  if (!text_path.empty()) {
    const std::optional<GlyphSource> font = ReadFont(text_path, 0, 256, platform::kTextCellHeight);
    if (!font) return 1;
    if (!tools::ReportProblems(std::cerr, text_path, CheckTextFontJoins(*font))) return 1;
    if (!out_path.empty() && !tools::WriteGenerated(out_path, TextFontSource(*font), &error)) {
      std::cerr << "font_tool: " << error << "\n";
      return 1;
    }
    if (!preview_path.empty() && !WriteTextPreview(preview_path, *font, sample, scale)) {
      std::cerr << "font_tool: cannot write " << preview_path << "\n";
      return 1;
    }
    return 0;
  }

  const std::optional<FontTable> lower_table = ReadRomFont(lower_path, 0);
  const std::optional<FontTable> upper_table = ReadRomFont(upper_path, 128);
  if (!lower_table || !upper_table) return 1;
  if (!out_path.empty() &&
      !tools::WriteGenerated(out_path, GeneratedSource(*lower_table, *upper_table), &error)) {
    std::cerr << "font_tool: " << error << "\n";
    return 1;
  }
  if (!preview_path.empty() &&
      !WritePreview(preview_path, *lower_table, *upper_table, sample, scale)) {
    std::cerr << "font_tool: cannot write " << preview_path << "\n";
    return 1;
  }
  return 0;
}
