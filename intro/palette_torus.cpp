#include "intro/palette_torus.h"

#include "intro/intro_state.h"

namespace intro {
namespace {

constexpr int kSide = static_cast<int>(kTorusSide);
constexpr int kGroups = 8;

// Allocation and linking, row by row; the columns are closed at the end.
void LinkNodes(Intro& intro) {
  intro.TorusOrigin = nullptr;
  PaletteNode* row_above = nullptr;  // column 1 of the previous row
  for (int i = 1; i <= kSide; ++i) {
    PaletteNode* first = nullptr;
    PaletteNode* previous = nullptr;
    PaletteNode* above = row_above;  // walks the previous row in step with j
    for (int j = 1; j <= kSide; ++j) {
      PaletteNode* node = intro.pc.heap().New<PaletteNode>();
      if (intro.TorusOrigin == nullptr) intro.TorusOrigin = node;
      if (j == 1) first = node;
      if (j > 1) {
        previous->right = node;
        node->left = previous;
      }
      if (i > 1) {
        node->up = above;
        above->down = node;
        above = above->right;
      }
      previous = node;
    }
    previous->right = first;
    first->left = previous;
    row_above = first;
  }
  PaletteNode* bottom = row_above;
  PaletteNode* top = intro.TorusOrigin;
  for (int j = 1; j <= kSide; ++j) {
    bottom->down = top;
    top->up = bottom;
    bottom = bottom->right;
    top = top->right;
  }
}

int Wrap(int x) { return x > kSide ? x - kSide : (x < 1 ? x + kSide : x); }

// The colours: a grid of flags G[b][g], one row per position b, is set up for
// each torus row and shifted by one position for each torus column.
void FillColours(Intro& intro) {
  std::array<std::array<std::uint8_t, kGroups>, kSide + 1> grid{};  // rows 1..16 used
  PaletteNode* cursor = intro.TorusOrigin;
  for (int i = 1; i <= kSide; ++i) {
    for (int g = 0; g < kGroups; ++g) {
      const std::uint8_t t = (g + i) % kSide < 8 ? 1 : 0;
      for (int b = 1; b <= 8; ++b) grid[b][g] = t;
      for (int b = 9; b <= kSide; ++b) grid[b][g] = 1 - t;
    }
    for (int j = 1; j <= kSide; ++j) {
      grid[j] = grid[Wrap(j - 1)];
      grid[Wrap(j + 8)] = grid[Wrap(j + 7)];
      for (int g = 0; g < kGroups; ++g) {
        for (int b = 1; b <= kSide; ++b) {
          const RawColour& colour = grid[b][g] == 1 ? TorusColourA : TorusColourB;
          const std::size_t at = static_cast<std::size_t>(16 * g + (b - 1)) * 3;
          cursor->colours[at] = colour[0];
          cursor->colours[at + 1] = colour[1];
          cursor->colours[at + 2] = colour[2];
        }
      }
      cursor = cursor->right;
    }
    cursor = cursor->down;
  }
}

}  // namespace

void BuildPaletteTorus(Intro& intro) {
  LinkNodes(intro);
  FillColours(intro);
}

}  // namespace intro
