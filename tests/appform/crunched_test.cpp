/*
 * Checks the decoder that expands a compact colour-text image into text memory. Each table case
 * decodes one small image over memory filled with a marker, compares selected cells, then counts
 * the changed cells across the whole buffer, so a stray write fails even where no cell was listed.
 * A separate test starts decoding at the very edges of the buffer, where part of the output has no
 * cell to land in.
 */
#include "appform/crunched.h"

#include <gtest/gtest.h>

#include <vector>

#include "appform/text_screen.h"

namespace appform {
namespace {

using platform::TextMemory;

struct Cell {
  int row, column;  // 1-based
  // The attribute byte holds the foreground in its low four bits, the background in bits 4 to 6
  // and blink in bit 7.
  std::uint8_t character, attribute;
};

// Memory filled with a marker, so untouched cells are easy to tell.
TextMemory Marked() {
  TextMemory video;
  // The count is in cells of two bytes, hence the division. No case may expect '~' with 0x5A from
  // the decoder, since such a write would look untouched.
  video.FillCells(0, platform::kTextMemoryBytes / 2, '~', 0x5A);
  return video;
}

struct DecodeCase {
  const char* name;
  std::vector<std::uint8_t> image;
  int row, column;           // start
  // May be a sample: run_of_256 lists two of its 256 cells. An entry of '~' with 0x5A asserts that
  // the cell was left alone.
  std::vector<Cell> expect;  // cells written, in any order
  int cells_written;         // how many cells differ from the marker in all
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
  // bytes of the struct.
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, WritesExactlyTheEncodedCells) {
  const DecodeCase& c = GetParam();
  TextMemory video = Marked();
  const TextMemory before = video;
  DecodeCrunched(video, c.image, CellOffset(c.row, c.column));
  for (const Cell& cell : c.expect) {
    EXPECT_EQ(video.Read(CellOffset(cell.row, cell.column)), cell.character)
        << "row " << cell.row << " column " << cell.column;
    EXPECT_EQ(video.Read(CellOffset(cell.row, cell.column) + 1), cell.attribute)
        << "row " << cell.row << " column " << cell.column;
  }
  // A cell counts once if either of its bytes differs from the copy taken before decoding.
  int changed = 0;
  for (std::size_t i = 0; i < platform::kTextMemoryBytes; i += 2)
    if (video.Bytes()[i] != before.Bytes()[i] || video.Bytes()[i + 1] != before.Bytes()[i + 1])
      ++changed;
  EXPECT_EQ(changed, c.cells_written);
}

// Run lengths are stored less one: 25, 0 gives one blank and 26, 255 gives 256 cells, which fill
// three rows of 80 and 16 cells of the fourth. Colours build up in the attribute: 20 sets
// background 4 (0x40), 27 flips blink (0xC0) and 9 sets the foreground, giving 0xC9. Code 24
// returns to the start column one row below the row's start, even after an overrun: ten cells from
// column 75 end at row 2, column 4, yet the next row begins at row 2, column 75.
INSTANTIATE_TEST_SUITE_P(
    Codes, DecodeTest,
    ::testing::Values(
        DecodeCase{"empty", {}, 1, 1, {}, 0},
        DecodeCase{"literal_in_black_on_black", {'A'}, 1, 1, {{1, 1, 'A', 0x00}}, 1},
        DecodeCase{"foreground_keeps_background_and_blink",
                   {20, 27, 9, 'x'},
                   1,
                   1,
                   {{1, 1, 'x', 0xC9}},
                   1},
        DecodeCase{"background_keeps_foreground_and_blink",
                   {27, 14, 23, 'x'},
                   1,
                   1,
                   {{1, 1, 'x', 0xFE}},
                   1},
        DecodeCase{"colour_only_row_colours_the_next_row",
                   {15, 16, 24, 'a'},
                   3,
                   1,
                   {{4, 1, 'a', 0x0F}},
                   1},
        DecodeCase{"one_blank", {3, 25, 0, 'z'}, 1, 1, {{1, 1, ' ', 0x03}, {1, 2, 'z', 0x03}}, 2},
        DecodeCase{"run_of_256",
                   {26, 255, 'R'},
                   1,
                   1,
                   {{1, 1, 'R', 0}, {4, 16, 'R', 0}, {4, 17, '~', 0x5A}},
                   256},
        DecodeCase{"run_character_below_32_is_a_character",
                   {7, 26, 2, 24, 'q'},
                   1,
                   1,
                   {{1, 1, 24, 0x07}, {1, 3, 24, 0x07}, {1, 4, 'q', 0x07}},
                   4},
        DecodeCase{"empty_row_keeps_what_was_there",
                   {'a', 24, 24, 'b'},
                   1,
                   1,
                   {{1, 1, 'a', 0}, {2, 1, '~', 0x5A}, {3, 1, 'b', 0}},
                   2},
        DecodeCase{"two_blink_toggles_cancel", {12, 27, 27, 'k'}, 1, 1, {{1, 1, 'k', 0x0C}}, 1},
        DecodeCase{"rows_start_at_the_start_column",
                   {'a', 'b', 'c', 24, 'd'},
                   5,
                   10,
                   {{5, 10, 'a', 0}, {5, 12, 'c', 0}, {6, 10, 'd', 0}, {6, 9, '~', 0x5A}},
                   4},
        DecodeCase{
            "long_row_runs_on_into_the_next_screen_row",
            {26, 9, '=', 24, '!'},
            1,
            75,
            {{1, 80, '=', 0}, {2, 1, '=', 0}, {2, 4, '=', 0}, {2, 5, '~', 0x5A}, {2, 75, '!', 0}},
            11},
        DecodeCase{"ignored_codes", {28, 29, 30, 31, 'i'}, 1, 1, {{1, 1, 'i', 0}}, 1},
        DecodeCase{"rows_past_the_screen_go_off_screen",
                   {'t', 24, 'u'},
                   25,
                   1,
                   {{25, 1, 't', 0}, {26, 1, 'u', 0}},
                   2},
        DecodeCase{"cut_blank_run_stops", {'a', 25}, 1, 1, {{1, 1, 'a', 0}, {1, 2, '~', 0x5A}}, 1},
        DecodeCase{
            "cut_character_run_stops", {'a', 26, 5}, 1, 1, {{1, 1, 'a', 0}, {1, 2, '~', 0x5A}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeCrunched, NeverWritesOutsideTextMemory) {
  // A run that starts on the last cell and a row advance far past the end.
  TextMemory video;
  // Only the first of the 256 cells fits; the other 255 fall past the end.
  std::vector<std::uint8_t> image = {26, 255, '#', 24, 'x'};
  for (int i = 0; i < 200; ++i) image.push_back(24);
  image.push_back('y');
  DecodeCrunched(video, image, platform::kTextMemoryBytes - 2);
  EXPECT_EQ(video.Read(platform::kTextMemoryBytes - 2), '#');
  EXPECT_EQ(video.Read(0), 0);  // nothing wrapped round to the start
  // A start before the buffer drops what falls outside it.
  TextMemory low;
  // Four cells from offset -4 fall at -4, -2, 0 and 2, so just the last two are stored and offset
  // 4 keeps its initial zero.
  DecodeCrunched(low, std::vector<std::uint8_t>{26, 3, '@'}, -4);
  EXPECT_EQ(low.Read(0), '@');
  EXPECT_EQ(low.Read(2), '@');
  EXPECT_EQ(low.Read(4), 0);
}

}  // namespace
}  // namespace appform
