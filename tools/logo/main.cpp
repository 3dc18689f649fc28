// logo_tool: turns the readable logo grid into the intro's logo bitmap.
//
//   logo_tool --in logo.txt --out logo.cpp [--preview logo.png --scale N]
//
// The grid is 30 lines of exactly 220 cells, top row first, one letter per
// colour index:
//   '.' 0 (black)   'd' 186 (deep blue)   'g' 192 (gold)
//   's' 195 (sky blue)   'b' 210 (bright blue)
// Lines starting with ';' are skipped. Rows 0, 1, 28 and 29 and columns 0..3
// and 215..219 must be '.': the intro leaves the previous frame's last logo row
// standing when the logo moves up, and the wave offsets slide the rows sideways
// over the blank edges. Any fault fails the run with "file:line:column:
// problem", and no output is written.

#include <CLI/CLI.hpp>
#include <array>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/png/indexed_png.h"
#include "platform/vga_pc/vga_raster.h"
#include "tools/support/generated.h"
#include "tools/support/source.h"

namespace {

constexpr int kWidth = 220;
constexpr int kHeight = 30;
constexpr std::size_t kBytes = kWidth * kHeight;

using Logo = std::array<std::uint8_t, kBytes>;

struct Colour {
  char letter;
  std::uint8_t index;
  std::uint8_t red, green, blue;  // six-bit, as the DAC keeps them
};
constexpr std::array<Colour, 5> kColours = {{
    {'.', 0, 0, 0, 0},
    {'d', 186, 0, 3, 23},
    {'g', 192, 50, 43, 23},
    {'s', 195, 10, 40, 52},
    {'b', 210, 0, 0, 63},
}};

std::optional<std::uint8_t> IndexOf(char letter) {
  for (const Colour& c : kColours) {
    if (c.letter == letter) return c.index;
  }
  return std::nullopt;
}

bool MustBeBlank(int row, int column) {
  return row <= 1 || row >= kHeight - 2 || column <= 3 || column >= kWidth - 5;
}

// Parses and checks the grid. Stops at the first fault, which it adds to
// `problems`.
std::optional<Logo> ParseLogo(std::string_view text, std::vector<tools::Problem>& problems) {
  Logo logo{};
  int row = 0;
  int line_number = 0;
  auto fail = [&](int column, std::string what) {
    problems.push_back({line_number, column, std::move(what)});
    return std::nullopt;
  };
  for (const tools::SourceLine& source_line : tools::SplitLines(text)) {
    line_number = source_line.number;
    const std::string_view line = source_line.text;
    if (!line.empty() && line.front() == ';') continue;
    if (row == kHeight) {
      if (line.empty()) continue;
      return fail(0, "more than 30 rows");
    }
    if (static_cast<int>(line.size()) != kWidth) {
      return fail(0, "row " + std::to_string(row) + " has " + std::to_string(line.size()) +
                         " cells, not 220");
    }
    for (int x = 0; x < kWidth; ++x) {
      const std::optional<std::uint8_t> index = IndexOf(line[x]);
      if (!index) {
        return fail(x + 1, std::string("cell '") + line[x] + "' is not one of . d g s b");
      }
      if (*index != 0 && MustBeBlank(row, x)) {
        return fail(x + 1, "row " + std::to_string(row) + " column " + std::to_string(x) +
                               " lies on the blank border");
      }
      logo[static_cast<std::size_t>(row * kWidth + x)] = *index;
    }
    ++row;
  }
  if (row != kHeight) return fail(0, "only " + std::to_string(row) + " rows, not 30");
  return logo;
}

std::string GeneratedSource(const Logo& logo) {
  constexpr std::size_t kPerLine = 20;
  constexpr std::size_t kLinesPerRow = kWidth / kPerLine;
  return tools::GeneratedBanner("logo_tool", "intro/art/logo.txt") +
         "\n#include <array>\n\n"
         "#include \"intro/logo.h\"\n\n"
         "namespace intro {\nnamespace {\n\n" +
         tools::ByteArray("constexpr std::array<std::uint8_t, 6600> kLogo", logo,
                          {.per_line = kPerLine,
                           .comment =
                               [](std::size_t line) {
                                 return line % kLinesPerRow == 0
                                            ? "row " + std::to_string(line / kLinesPerRow)
                                            : std::string();
                               }}) +
         "\n}  // namespace\n\n"
         "std::span<const std::uint8_t, 6600> ShippedLogoBitmap() { return kLogo; }\n\n"
         "}  // namespace intro\n";
}

// The logo on black at `scale` times its size, each pixel `scale` wide and
// 1.2 * `scale` tall as a 4:3 monitor shows mode 13h (rounded per row).
bool WritePreview(const std::string& path, const Logo& logo, int scale) {
  const int margin = 8;
  const int width = (kWidth + 2 * margin) * scale;
  std::vector<int> row_top;  // picture row where each logo row (with margins) starts
  int height = 0;
  for (int y = 0; y <= kHeight + 2 * margin; ++y) {
    row_top.push_back(height);
    height = (y + 1) * scale * 6 / 5;
  }
  height = row_top.back();
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t v = logo[static_cast<std::size_t>(y * kWidth + x)];
      for (int py = row_top[y + margin]; py < row_top[y + margin + 1]; ++py) {
        for (int px = (x + margin) * scale; px < (x + margin + 1) * scale; ++px) {
          pixels[static_cast<std::size_t>(py * width + px)] = v;
        }
      }
    }
  }
  std::array<platform::PngColour, 256> palette{};
  for (const Colour& c : kColours) {
    palette[c.index] = platform::DacColour(c.red, c.green, c.blue);
  }
  // Square pixels now: each logo pixel is scale x 1.2 scale of them.
  std::string error;
  if (platform::WriteIndexedPng(path, width, height, pixels, palette,
                                {.pixels_per_unit_x = 1, .pixels_per_unit_y = 1}, &error))
    return true;
  std::cerr << "logo_tool: " << error << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Builds the intro's logo bitmap from its grid"};
  std::string in_path, out_path, preview_path;
  int scale = 4;
  app.add_option("--in", in_path, "logo grid, 30 rows of 220 cells")->required();
  app.add_option("--out", out_path, "generated C++ source");
  app.add_option("--preview", preview_path, "PNG picture of the logo");
  app.add_option("--scale", scale, "preview pixel width")->check(CLI::Range(1, 8));
  CLI11_PARSE(app, argc, argv);

  std::vector<tools::Problem> problems;
  std::optional<Logo> logo;
  if (const std::optional<std::string> text = tools::ReadSource(in_path, problems))
    logo = ParseLogo(*text, problems);
  if (!tools::ReportProblems(std::cerr, in_path, problems)) return 1;
  std::string error;
  if (!out_path.empty() && !tools::WriteGenerated(out_path, GeneratedSource(*logo), &error)) {
    std::cerr << "logo_tool: " << error << "\n";
    return 1;
  }
  if (!preview_path.empty() && !WritePreview(preview_path, *logo, scale)) {
    std::cerr << "logo_tool: cannot write " << preview_path << "\n";
    return 1;
  }
  return 0;
}
