#pragma once
// The mode 13h frame scaled nearest-neighbour into 32-bit pixels through the
// DAC's colours: output pixel (i, j) of a width x height picture shows frame
// pixel (i * 320 / width, j * 200 / height).
//
// ScalePicture draws the whole picture. PictureScaler keeps a picture up to
// date from frame to frame and rewrites only the output pixels whose frame
// pixel or colour changed since the frame before: the intro reloads 128 DAC
// entries every frame, but only some 19 of them change colour, and its logo
// and scroller cover a quarter of the rows; so about one pixel in eight is
// rewritten, and only the rows that changed need to reach the screen.

#include <SDL2/SDL_rect.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/vga_display.h"

namespace platform {

using PaletteLookup = std::array<std::uint32_t, 256>;

// The 32-bit ARGB colour (alpha FFh) of each of the 256 DAC entries.
void BuildPaletteLookup(std::span<const std::uint8_t, kDacBytes> dac, PaletteLookup& lookup);

// Scales the frame to `width` x `height` 32-bit pixels through `lookup`.
// `out` starts at the picture's top-left pixel and holds `pitch` pixels a row.
void ScalePicture(std::span<const std::uint8_t, kFrameBytes> frame, const PaletteLookup& lookup,
                  std::uint32_t* out, int pitch, int width, int height);

class PictureScaler {
 public:
  // The picture's size. What the output holds is forgotten: the next Update
  // draws the whole picture.
  void Resize(int width, int height);
  // Forgets what the output holds (a new surface, say).
  void Invalidate() { drawn_ = false; }

  // Brings the picture at `out` (`pitch` pixels a row) from the last frame
  // drawn to this one, and returns the rectangles that changed, relative to
  // the picture's top-left pixel, top to bottom and not overlapping. Until
  // the next call the output must hold what the last call left there.
  std::span<const SDL_Rect> Update(std::span<const std::uint8_t, kFrameBytes> frame,
                                   const PaletteLookup& lookup, std::uint32_t* out, int pitch);

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  using ColourSet = std::array<std::uint64_t, 4>;  // one bit for each DAC entry
  // A frame row as runs of one colour index: run r covers columns
  // [start[r], start[r + 1]); start[count] is 320. The same runs by index:
  // those of index c are by_colour[colour_start[c]] up to but not including
  // by_colour[colour_start[c + 1]], each its first and past-the-end column,
  // once by_colour_sorted.
  struct Runs {
    int count = 0;
    std::array<std::uint16_t, kVgaWidth + 1> start{};
    bool by_colour_sorted = false;
    std::array<std::array<std::uint16_t, 2>, kVgaWidth> by_colour{};
    std::array<std::uint16_t, 257> colour_start{};
  };

  // Takes in frame row `y` as it now is: its runs and the entries it uses.
  void TakeRow(int y, const std::uint8_t* row);
  // Sorts the runs of frame row `y` by index.
  void SortByColour(int y);
  // Redraws, in the output rows of frame row `y`, the runs whose colour
  // changed and the columns of [moved_from, moved_to) whose index differs from
  // `before` (the row as it was).
  void RedrawRow(int y, const std::uint8_t* before, int moved_from, int moved_to,
                 const bool* recoloured, const PaletteLookup& lookup, std::uint32_t* out,
                 int pitch);
  // Redraws the runs of frame row `y` whose colour is in `recoloured`, the row
  // itself being as it was.
  void RecolourRow(int y, const ColourSet& recoloured, const PaletteLookup& lookup,
                   std::uint32_t* out, int pitch);
  // Draws columns [from, to) of the output rows [top, top + lines) in one
  // colour.
  static void Fill(std::uint32_t* out, int pitch, int top, int lines, int from, int to,
                   std::uint32_t colour);
  // Adds output columns [left, right) of rows [top, top + lines) to the
  // changed rectangles.
  void AddChanged(int top, int lines, int left, int right);

  int width_ = 0;
  int height_ = 0;
  // Output columns [column_start_[x], column_start_[x + 1]) show frame column
  // x; output rows [row_start_[y], row_start_[y + 1]) show frame row y.
  std::array<int, kVgaWidth + 1> column_start_{};
  std::array<int, kVgaHeight + 1> row_start_{};
  std::vector<std::uint16_t> column_source_;
  // What the output shows: the frame, its colours, and each frame row's runs
  // and the entries it uses.
  bool drawn_ = false;
  std::array<std::uint8_t, kFrameBytes> frame_{};
  PaletteLookup lookup_{};
  std::array<Runs, kVgaHeight> runs_{};
  std::array<ColourSet, kVgaHeight> colours_used_{};
  std::vector<SDL_Rect> changed_;
};

}  // namespace platform
