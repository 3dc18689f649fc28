#pragma once
// Palette torus: every palette the checkerboard plane ever shows, computed
// once. 256 nodes, 16 torus rows by 16 torus columns, each row and column
// closed into a ring. Node (i, j) colours DAC entry d = 16g + p + 1 (group g,
// position p) with TorusColourA where half(g + i) = half(p - j) and with
// TorusColourB elsewhere, half(x) being 0 for x mod 16 < 8 and 1 otherwise.
// A step right rotates each group's 16 colours one place up; a step down
// moves every group's colours to the group below it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace intro {

struct Intro;

inline constexpr std::size_t kTorusSide = 16;
inline constexpr std::size_t kPlaneColours = 128;  // DAC entries 1..128
inline constexpr std::size_t kNodeColourBytes = kPlaneColours * 3;

using RawColour = std::array<std::uint8_t, 3>;  // red, green, blue as stored
// Raw bytes; the DAC keeps their low six bits: 35, 15, 43 and 23, 53, 23.
inline constexpr RawColour TorusColourA{0x23, 0x0F, 0x2B};
inline constexpr RawColour TorusColourB{0xD7, 0xB5, 0xD7};

struct PaletteNode {
  // Triple n (red, green, blue) is the colour of DAC entry n + 1.
  std::array<std::uint8_t, kNodeColourBytes> colours{};
  PaletteNode* up = nullptr;     // same column, previous row (row 1: row 16)
  PaletteNode* down = nullptr;   // same column, next row (row 16: row 1)
  PaletteNode* left = nullptr;   // same row, previous column (column 1: column 16)
  PaletteNode* right = nullptr;  // same row, next column (column 16: column 1)
};

// Allocates the 256 nodes on the PC's heap row by row, links them, fills
// their colours and sets TorusOrigin to node (1, 1), the first allocated.
void BuildPaletteTorus(Intro& intro);

}  // namespace intro
