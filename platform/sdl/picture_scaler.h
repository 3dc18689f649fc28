#pragma once
// The mode 13h frame scaled nearest-neighbour into 32-bit pixels through the
// DAC's colours: output pixel (i, j) of a width x height picture shows frame
// pixel (i * 320 / width, j * 200 / height).
//
// ScalePicture draws the whole picture. PictureScaler keeps a picture up to
// date from frame to frame and rewrites only the output cache lines that hold
// a pixel whose frame index or colour changed since the frame before: the
// intro reloads 128 DAC entries every frame, but only some 19 of them change
// colour, and its logo and scroller cover a quarter of the rows; so about one
// cache line in four is rewritten, and only the rows that changed need to
// reach the screen.
//
// Between two frames the intro sleeps for 14 ms, and by the next frame every
// cache line the scaler and the picture use has gone cold: what a frame costs
// is the memory it touches. So an index by colour holds, for each row a
// colour is in, the output cache lines of the row that show it, and a frame
// reads only the entries of the colours that changed; and each such line of
// a changed frame row is worked out once, in registers, from the few frame
// pixels it shows, and written whole into each output row of it.

#include <SDL2/SDL_rect.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/pc/vga_display.h"
#include "platform/vga_pc/vga_raster.h"

namespace platform {

// The frame columns that the 16 pixels of one whole cache line of an output
// row show: pixel k shows frame column first + offset[k].
struct PictureLine {
  std::uint16_t first = 0;
  // How many frame columns the line shows, from `first` on (offset holds them
  // when 16 or fewer); 0 for a line that the picture's edge cuts.
  std::uint16_t span = 0;
  std::array<std::uint8_t, 16> offset{};
};

// Scales the frame to `width` x `height` 32-bit pixels through `lookup`.
// `out` starts at the picture's top-left pixel and holds `pitch` pixels a row.
void ScalePicture(std::span<const std::uint8_t, kFrameBytes> frame, const PaletteLookup& lookup,
                  std::uint32_t* out, int pitch, int width, int height);

class PictureScaler {
 public:
  // Whether this processor runs AVX2, with which the lines are worked out
  // and written by default.
  static bool Avx2Available();
  // `avx2` false: the lines are worked out without AVX2 even where the
  // processor has it (the two give the same picture).
  explicit PictureScaler(bool avx2 = Avx2Available()) : avx2_(avx2 && Avx2Available()) {}

  // The picture's size. What the output holds is forgotten: the next Update
  // draws the whole picture.
  void Resize(int width, int height);
  // Forgets what the output holds (a new surface, say).
  void Invalidate() { drawn_ = false; }

  // Brings the picture at `out` (`pitch` pixels a row) from the last frame
  // drawn to this one, and returns the rectangles that changed, relative to
  // the picture's top-left pixel, top to bottom and not overlapping. Until
  // the next call the output must hold what the last call left there. Only
  // the picture's own pixels are written, never those beside it in a row.
  std::span<const SDL_Rect> Update(std::span<const std::uint8_t, kFrameBytes> frame,
                                   const PaletteLookup& lookup, std::uint32_t* out, int pitch);

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  using ColourSet = std::array<std::uint64_t, 4>;  // one bit for each DAC entry
  using ColumnSet = std::array<std::uint64_t, 5>;  // one bit for each frame column
  // Builds the index of the frame rows shown (below), and marks those rows
  // as indexed.
  void BuildIndex(bool whole_lines);
  // Where the output rows start in their cache lines (0 to 15): works out
  // which frame columns each line of a row shows, unless known already.
  void PlaceLines(int phase);
  // Adds the lines that show a frame column in `columns` to the changed
  // lines of frame row `y`.
  void AddColumnLines(std::size_t y, const ColumnSet& columns);
  // Writes what changed in frame row `y` into its output rows, and reports it
  // as changed: the changed lines, or where the output rows lie differently
  // in their cache lines (the pitch not a whole number of lines), the
  // changed columns.
  void DrawRow(int y, bool whole_lines, const PaletteLookup& lookup, std::uint32_t* out, int pitch);
  // Writes every cache line in `line_set` whole into each of the `lines`
  // output rows from `first_row` on. `row` is the frame row.
  void WriteLines(const std::uint8_t* row, const std::uint64_t* line_set,
                  const PaletteLookup& lookup, std::uint32_t* first_row, int lines, int pitch);
  // The changed columns alone, pixel by pixel.
  void FillRow(const std::uint8_t* row, const ColumnSet& columns, const PaletteLookup& lookup,
               std::uint32_t* first_row, int lines, int pitch);
  // Adds output columns [left, right) of rows [top, top + lines) to the
  // changed rectangles.
  void AddChanged(int top, int lines, int left, int right);

  bool avx2_;
  int width_ = 0;
  int height_ = 0;
  // Output columns [column_start_[x], column_start_[x + 1]) show frame column
  // x; output rows [row_start_[y], row_start_[y + 1]) show frame row y.
  std::array<int, kVgaWidth + 1> column_start_{};
  std::array<int, kVgaHeight + 1> row_start_{};
  // The frame column that each output column shows.
  std::vector<std::uint16_t> column_source_;

  // Where the rows start in their cache lines (-1 until known), how many
  // lines a row touches, and which frame columns each line shows: line m
  // covers output columns [16 m - phase, 16 m - phase + 16).
  int phase_ = -1;
  int line_count_ = 0;
  int line_words_ = 0;  // 64-bit words of a set of a row's lines
  std::vector<PictureLine> lines_;
  // The first and the last frame column that each line shows within the
  // picture.
  std::vector<std::array<std::uint16_t, 2>> line_columns_;

  // What the output shows: the frame and its colours. The frame is followed
  // by 16 bytes, so that a line's frame pixels can be read 16 at a time.
  bool drawn_ = false;
  std::array<std::uint8_t, kFrameBytes + 16> frame_{};
  PaletteLookup lookup_{};
  // The entries each frame row out of the index uses, once known.
  std::array<ColourSet, kVgaHeight> colours_used_{};
  std::array<bool, kVgaHeight> colours_known_{};

  // The index: where each colour lies in the indexed rows, so that a change
  // of colour finds the pixels it shows in without a look at the frame.
  // Those of index c are entries colour_entries_[c] up to but not including
  // colour_entries_[c + 1]. For rows of whole lines (index_phase_ is the
  // phase the lines were placed at) an entry for each row a colour is in: the
  // row (entry_rows_), and the lines of it that show the colour (line_words_
  // words of entry_lines_); otherwise (index_phase_ -1) one for each run of
  // one index (entry_runs_), packed as row << 18 | first column << 9 |
  // past-the-end column.
  //
  // A row leaves the index when it changes; until the index is built again,
  // a change of colour in it is looked for pixel by pixel, and each such row
  // adds one to index_debt_. When the debt reaches a whole frame's worth of
  // rows, the index is built again, so that building it never costs more
  // than the looking it saves.
  std::array<std::uint32_t, 257> colour_entries_{};
  std::vector<std::uint8_t> entry_rows_;
  std::vector<std::uint64_t> entry_lines_;
  std::vector<std::uint32_t> entry_runs_;
  std::array<bool, kVgaHeight> indexed_{};
  int index_phase_ = -1;
  int index_debt_ = 0;

  // Scratch of one Update: the rows that changed; for each, the frame
  // columns looked at pixel by pixel that changed (only the rows marked in
  // rows_with_columns_ have any), and (rows of whole lines) the cache lines
  // that hold a changed pixel. Left empty after each Update.
  std::array<std::uint64_t, 4> rows_changed_{};
  std::array<std::uint64_t, 4> rows_with_columns_{};  // those with changed columns
  std::array<ColumnSet, kVgaHeight> changed_columns_{};
  std::vector<std::uint64_t> changed_lines_;  // line_words_ a row
  std::vector<SDL_Rect> changed_;
};

}  // namespace platform
