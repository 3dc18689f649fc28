/*
 * Turns a VGA text colour number into the colour parameters of a terminal's escape sequence. The
 * environment's strings pick one of three modes, and the mode decides whether the colour goes out
 * as exact RGB, as an entry of the 256-colour palette or as one of the 16 ANSI colours. The
 * palette matches are worked out at compile time, so a call only looks them up.
 */
#include "platform/terminal/colour_mode.h"

#include <array>
#include <cstring>

#include "platform/pc/vga_text_colours.h"

namespace platform {
namespace {

// xterm's 256-colour palette from entry 16 on: a 6x6x6 cube, then 24 greys.
constexpr Rgb Xterm256(int index) {
  constexpr std::array<std::uint8_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  // Red is the most significant base-6 digit: index 196 gives cube 180, digits 5, 0, 0, so {255,
  // 0, 0}.
  int cube = index - 16;
  return {kLevels[cube / 36], kLevels[(cube / 6) % 6], kLevels[cube % 6]};
}

constexpr int Distance(Rgb a, Rgb b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

constexpr std::array<std::uint8_t, 16> kNearest256 = [] {
  std::array<std::uint8_t, 16> table{};
  for (int vga = 0; vga < 16; ++vga) {
    // Entries 0 to 15 are left out because terminals let users redefine them. The strict
    // comparison keeps the lowest index on a tie.
    int best = 16;
    for (int index = 17; index < 256; ++index)
      if (Distance(Xterm256(index), kVgaTextColours[vga]) <
          Distance(Xterm256(best), kVgaTextColours[vga]))
        best = index;
    table[vga] = static_cast<std::uint8_t>(best);
  }
  return table;
}();

void AppendNumber(std::string& out, unsigned value) {
  char digits[4];
  int n = 0;
  // Digits come out lowest first and are pushed in reverse; do-while makes 0 print as "0".
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

ColourMode DetectColourMode(const char* colorterm, const char* term) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColourMode::kDirect;
  if (term != nullptr && std::strstr(term, "256color") != nullptr) return ColourMode::k256;
  return ColourMode::k16;
}

std::uint8_t Nearest256(std::uint8_t vga) { return kNearest256[vga & 15]; }

std::uint8_t AnsiOfVga(std::uint8_t vga) {
  // Swap bits 0 and 2: blue <-> red, cyan <-> brown (yellow).
  return static_cast<std::uint8_t>(((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2));
}

void AppendColourParams(std::string& out, ColourMode mode, std::uint8_t vga, bool background) {
  vga &= 15;
  switch (mode) {
    case ColourMode::kDirect: {
      const Rgb& rgb = kVgaTextColours[vga];
      out += background ? "48;2;" : "38;2;";
      AppendNumber(out, rgb.r);
      out.push_back(';');
      AppendNumber(out, rgb.g);
      out.push_back(';');
      AppendNumber(out, rgb.b);
      return;
    }
    case ColourMode::k256:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(out, Nearest256(vga));
      return;
    case ColourMode::k16: {
      // AnsiOfVga drops bit 3, so the base carries brightness: background 12 gives 100 + 1 = 101.
      unsigned base = background ? (vga >= 8 ? 100 : 40) : (vga >= 8 ? 90 : 30);
      AppendNumber(out, base + AnsiOfVga(vga));
      return;
    }
  }
}

}  // namespace platform
