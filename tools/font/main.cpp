// font_tool: turns the readable 8x8 font sources into the ROM font tables.
//
//   font_tool --lower rom_font.txt --upper rom_font_upper.txt --out rom_font.cpp
//             [--preview glyphs.png] [--sample "text"]
//
// A source is a list of glyphs. Each starts with a line "code N" (N decimal or
// 0x hex, then an optional note) followed by 8 lines of exactly 8 cells, '#'
// for a set pixel and '.' for a clear one, top row first. Blank lines and lines
// starting with ';' are skipped. The lower source must hold every code 0..127
// exactly once, the upper one every code 128..255. Any other content fails the
// run with "file:line: problem", and no output is written.
//
// The output defines platform::RomFont8x8() and platform::UpperFont8x8(): 8
// bytes a glyph, top row first, bit 7 the leftmost pixel.

#include <CLI/CLI.hpp>
#include <array>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/png/indexed_png.h"
#include "platform/vga_display.h"
#include "tools/support/generated.h"
#include "tools/support/source.h"

namespace {

constexpr int kGlyphRows = 8;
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

// Parses one source into the table for codes first..first + 127. Stops at the
// first fault, which it adds to `problems`.
std::optional<FontTable> ParseFont(std::string_view text, int first,
                                   std::vector<tools::Problem>& problems) {
  FontTable table{};
  std::array<int, 128> defined_at{};  // line of each code's header, 0 if not yet seen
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
      if (*parsed < first || *parsed > first + 127) {
        return fail(line_number, "code " + std::to_string(*parsed) + " outside " +
                                     std::to_string(first) + ".." + std::to_string(first + 127));
      }
      const int slot = *parsed - first;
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
    table[static_cast<std::size_t>(8 * (code - first) + row)] = bits;
    if (++row == kGlyphRows) code = -1;
  }
  if (code >= 0) {
    return fail(header_line,
                "code " + std::to_string(code) + " has " + std::to_string(row) + " rows, not 8");
  }
  for (int slot = 0; slot < 128; ++slot) {
    if (defined_at[slot] == 0)
      return fail(0, "code " + std::to_string(first + slot) + " is missing");
  }
  return table;
}

// Reads and parses the source at `path`, reporting its faults on stderr.
std::optional<FontTable> ReadFont(const std::string& path, int first) {
  std::vector<tools::Problem> problems;
  std::optional<FontTable> table;
  if (const std::optional<std::string> text = tools::ReadSource(path, problems))
    table = ParseFont(*text, first, problems);
  tools::ReportProblems(std::cerr, path, problems);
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
    palette.push_back({platform::WidenDacLevel(static_cast<std::uint8_t>(g[0])),
                       platform::WidenDacLevel(static_cast<std::uint8_t>(g[1])),
                       platform::WidenDacLevel(static_cast<std::uint8_t>(g[2]))});
  }
  return WritePng(path, picture, palette);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Builds the ROM font tables from their glyph sources"};
  std::string lower_path, upper_path, out_path, preview_path, sample;
  int scale = 3;
  app.add_option("--lower", lower_path, "glyphs of codes 0..127")->required();
  app.add_option("--upper", upper_path, "glyphs of codes 128..255")->required();
  app.add_option("--out", out_path, "generated C++ source");
  app.add_option("--preview", preview_path, "PNG picture of all glyphs");
  app.add_option("--sample", sample, "text drawn below the glyphs in the preview");
  app.add_option("--scale", scale, "preview pixel size")->check(CLI::Range(1, 8));
  CLI11_PARSE(app, argc, argv);

  const std::optional<FontTable> lower = ReadFont(lower_path, 0);
  const std::optional<FontTable> upper = ReadFont(upper_path, 128);
  if (!lower || !upper) return 1;
  std::string error;
  if (!out_path.empty() &&
      !tools::WriteGenerated(out_path, GeneratedSource(*lower, *upper), &error)) {
    std::cerr << "font_tool: " << error << "\n";
    return 1;
  }
  if (!preview_path.empty() && !WritePreview(preview_path, *lower, *upper, sample, scale)) {
    std::cerr << "font_tool: cannot write " << preview_path << "\n";
    return 1;
  }
  return 0;
}
