/*
 * Finds runs of text whose colours are too close in luminance to read and turns each run into one
 * problem. CheckContrast walks a row cell by cell and asks FaintText for a ratio, which comes back
 * only for printable text below the minimum. ContrastRatio supplies that ratio from two linearised
 * sRGB colours. The palette index and the colour names both come from the cell's attribute byte,
 * so the two tables must stay in the same order.
 */
#include "tools/crunch/contrast.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace crunch {
namespace {

constexpr std::array<std::string_view, 16> kColourNames = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

// Undoes the sRGB curve: the level is scaled to 0-1, then a straight segment serves the near-black
// values and a power curve the rest. Level 10 gives 0.039 and takes the straight part; level 11
// gives 0.043 and takes the curve.
double Linear(std::uint8_t level) {
  const double c = level / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(platform::Rgb c) {
  return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b);
}

bool IsText(std::uint8_t character) { return character > ' ' && character < 127; }

// The ratio of a cell's colours when it is text too faint to read.
std::optional<double> FaintText(const Cell& cell) {
  if (!IsText(cell.character)) return std::nullopt;
  // The mask 7 leaves bit 7 out of the background, so the index stays within 0-7.
  const double ratio = ContrastRatio(platform::kVgaTextColours[cell.attribute & 0x0F],
                                     platform::kVgaTextColours[(cell.attribute >> 4) & 7]);
  if (ratio >= kMinimumTextContrast) return std::nullopt;
  return ratio;
}

}  // namespace

double ContrastRatio(platform::Rgb a, platform::Rgb b) {
  double la = Luminance(a), lb = Luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

std::vector<Problem> CheckContrast(const Screen& screen) {
  std::vector<Problem> problems;
  for (std::size_t r = 0; r < screen.rows.size(); ++r) {
    const std::vector<Cell>& cells = screen.rows[r].cells;
    std::size_t c = 0;
    while (c < cells.size()) {
      const std::optional<double> ratio = FaintText(cells[c]);
      if (!ratio) {
        ++c;
        continue;
      }
      // The run of text in the same colours, blanks between words included.
      std::size_t end = c + 1, last = c;
      for (; end < cells.size(); ++end) {
        if (cells[end].attribute != cells[c].attribute) break;
        if (IsText(cells[end].character))
          last = end;
        else if (cells[end].character != ' ')
          break;
      }
      std::string text;
      for (std::size_t k = c; k <= last; ++k) text += static_cast<char>(cells[k].character);
      char figures[64];
      std::snprintf(figures, sizeof figures, "contrast %.2f:1, text needs %.1f:1", *ratio,
                    kMinimumTextContrast);
      const std::uint8_t a = cells[c].attribute;
      problems.push_back({static_cast<int>(r) + 1, screen.rows[r].line,
                          "columns " + std::to_string(c + 1) + "-" + std::to_string(last + 1) +
                              ": \"" + text + "\" is " + std::string(kColourNames[a & 0x0F]) +
                              " on " + std::string(kColourNames[(a >> 4) & 7]) + ", " + figures});
      // Goes on after the last text cell, not at `end`. With "AB C" and two blanks in one faint
      // colour, `last` is 3, columns 1-4 are reported, and the two blanks are passed over as
      // non-text.
      c = last + 1;
    }
  }
  return problems;
}

}  // namespace crunch
