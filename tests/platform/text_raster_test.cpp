// Text mode as pixels: hand-drawn fixture glyphs rasterized into cells and
// compared pixel by pixel with hand-written bitmaps, one hex digit a pixel.

#include "platform/text_pc/text_raster.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace platform {
namespace {

using Bitmap = std::array<const char*, 16>;

// A frame, a ring and a bar: the top row and the right column leave the
// glyph, as a box line does.
constexpr Bitmap kFixtureGlyph = {
    "########", "#......#", "#.####.#", "#......#", "........", "........", "........", "........",
    "........", "........", "........", "........", "........", "........", "..####..", "..####.."};

// Builds a font of 256 glyphs, 16 bytes each, one byte a scan line. Codes that are not put here
// stay all zero, so a space shows nothing but its background.
std::vector<std::uint8_t> FixtureFont() {
  std::vector<std::uint8_t> font(256 * 16, 0);
  auto put = [&](int code, const Bitmap& glyph) {
    for (int line = 0; line < 16; ++line) {
      std::uint8_t bits = 0;
      for (int x = 0; x < 8; ++x) {
        // The leftmost pixel is the top bit: "#......#" sets 0x80 and 0x01 and gives 0x81.
        if (glyph[line][x] == '#') bits |= static_cast<std::uint8_t>(0x80 >> x);
      }
      font[static_cast<std::size_t>(code * 16 + line)] = bits;
    }
  };
  // The codes sit on both sides of each end of the range 0xC0 to 0xDF and share one glyph, so
  // their expected bitmaps can differ only in the ninth column.
  for (int code : {0x41, 0xBF, 0xC0, 0xDF, 0xE0}) put(code, kFixtureGlyph);
  // The solid block lies inside that range, so its ninth column is lit too and the whole 9x16 cell
  // takes the foreground colour.
  for (int line = 0; line < 16; ++line) font[static_cast<std::size_t>(0xDB * 16 + line)] = 0xFF;
  return font;
}

TextFont Font(const std::vector<std::uint8_t>& font) { return TextFont(font.data(), font.size()); }

// Draws one cell into a buffer just 9 pixels wide, hence the final 9 as the distance between scan
// lines. Returning text lets a failed comparison print both pictures.
std::vector<std::string> CellPixels(std::uint8_t character, std::uint8_t attribute, bool on) {
  const std::vector<std::uint8_t> font = FixtureFont();
  std::array<std::uint8_t, 9 * 16> pixels{};
  RasterizeCell(character, attribute, on, Font(font), pixels.data(), 9);
  std::vector<std::string> rows;
  for (int line = 0; line < 16; ++line) {
    std::string row;
    // The pixel is an index into the digits, so it has to be a colour from 0 to 15.
    for (int x = 0; x < 9; ++x) row += "0123456789ABCDEF"[pixels[line * 9 + x]];
    rows.push_back(row);
  }
  return rows;
}

// Turns the pointers into strings, so that comparisons look at the characters and not at
// addresses.
std::vector<std::string> Rows(const Bitmap& bitmap) { return {bitmap.begin(), bitmap.end()}; }

// Yellow on blue, ninth column background.
constexpr Bitmap kPlainCell = {"EEEEEEEE1", "E111111E1", "E1EEEE1E1", "E111111E1",
                               "111111111", "111111111", "111111111", "111111111",
                               "111111111", "111111111", "111111111", "111111111",
                               "111111111", "111111111", "11EEEE111", "11EEEE111"};
// Yellow on blue, ninth column repeating the eighth.
constexpr Bitmap kLineGraphicsCell = {"EEEEEEEEE", "E111111EE", "E1EEEE1EE", "E111111EE",
                                      "111111111", "111111111", "111111111", "111111111",
                                      "111111111", "111111111", "111111111", "111111111",
                                      "111111111", "111111111", "11EEEE111", "11EEEE111"};
constexpr Bitmap kBlue = {"111111111", "111111111", "111111111", "111111111",
                          "111111111", "111111111", "111111111", "111111111",
                          "111111111", "111111111", "111111111", "111111111",
                          "111111111", "111111111", "111111111", "111111111"};
// Red on light grey, blinking, in the off phase: background 7, not 15.
constexpr Bitmap kGrey = {"777777777", "777777777", "777777777", "777777777",
                          "777777777", "777777777", "777777777", "777777777",
                          "777777777", "777777777", "777777777", "777777777",
                          "777777777", "777777777", "777777777", "777777777"};

TEST(TextRasterTest, CellsMatchTheirBitmaps) {
  struct Case {
    const char* what;
    std::uint8_t character;
    std::uint8_t attribute;
    bool characters_on;
    const Bitmap& expected;
  };
  // The low four bits of an attribute are the foreground, bits 4 to 6 the background and bit 7
  // blinking: 0x1E is 14 on 1, 0x9E the same but blinking, and 0xF4 is 4 on 7, blinking.
  const Case cases[] = {
      {"letter", 0x41, 0x1E, true, kPlainCell},
      {"just below the line-drawing codes", 0xBF, 0x1E, true, kPlainCell},
      {"first line-drawing code", 0xC0, 0x1E, true, kLineGraphicsCell},
      {"last line-drawing code", 0xDF, 0x1E, true, kLineGraphicsCell},
      {"just above the line-drawing codes", 0xE0, 0x1E, true, kPlainCell},
      {"blinking, on phase", 0x41, 0x9E, true, kPlainCell},
      {"blinking, off phase", 0x41, 0x9E, false, kBlue},
      {"blinking line graphics, off phase", 0xC0, 0x9E, false, kBlue},
      {"not blinking, off phase", 0x41, 0x1E, false, kPlainCell},
      {"blink bit is not background intensity", 0x41, 0xF4, false, kGrey},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CellPixels(c.character, c.attribute, c.characters_on), Rows(c.expected)) << c.what;
  }
}

// A screen of spaces on background 0. Memory and frame both last from one Draw to the next, so a
// test can change a cell or the cursor and draw again over the old picture.
struct Screen {
  TextMemory memory;
  std::vector<std::uint8_t> font = FixtureFont();
  TextFrame frame{};
  Screen() { memory.FillCells(0, 80 * 25, ' ', 0x07); }
  void Draw(TextCursor cursor, BlinkPhase phase) {
    RasterizeText(memory, cursor, phase, Font(font), frame);
  }
  // Pixels lie row after row, 720 to a row; x must stay below 720 and y below 400, as nothing
  // checks them here.
  std::uint8_t At(int x, int y) const { return frame[static_cast<std::size_t>(y * 720 + x)]; }
  // The 9x16 pixels of a cell as rows of hex digits.
  std::vector<std::string> Cell(int row, int column) const {
    std::vector<std::string> rows;
    for (int line = 0; line < 16; ++line) {
      std::string text;
      // Cell (3, 5), for example, starts at x = 45 and y = 48.
      for (int x = 0; x < 9; ++x) text += "0123456789ABCDEF"[At(column * 9 + x, row * 16 + line)];
      rows.push_back(text);
    }
    return rows;
  }
};

TEST(TextRasterTest, CellsLandOnTheirPixels) {
  Screen screen;
  // A cell is two bytes, character then attribute, and a row is 160 bytes; the last cell is
  // therefore at 3998 and 3999.
  screen.memory.Write(24 * 160 + 79 * 2, 0xDB);
  screen.memory.Write(24 * 160 + 79 * 2 + 1, 0x0C);
  screen.memory.Write(0, 0x41);
  screen.memory.Write(1, 0x1E);
  // The cursor is parked off the screen so that it adds no pixels to the ones checked below.
  screen.Draw(TextCursor{25, 80}, BlinkPhase{});
  EXPECT_EQ(screen.Cell(0, 0), Rows(kPlainCell));
  int lit = 0;
  for (int y = 16; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      // The last cell starts at x = 79 * 9 = 711 and y = 24 * 16 = 384.
      const bool corner = x >= 711 && y >= 384;
      ASSERT_EQ(screen.At(x, y), corner ? 0x0C : 0x00) << x << "," << y;
      lit += corner;
    }
  }
  EXPECT_EQ(lit, 9 * 16);
}

TEST(TextRasterTest, CursorIsTheLastTwoScanLinesInTheForegroundWhenOnScreen) {
  constexpr Bitmap kWithCursor = {"EEEEEEEE1", "E111111E1", "E1EEEE1E1", "E111111E1",
                                  "111111111", "111111111", "111111111", "111111111",
                                  "111111111", "111111111", "111111111", "111111111",
                                  "111111111", "111111111", "EEEEEEEEE", "EEEEEEEEE"};
  Screen screen;
  screen.memory.Write(3 * 160 + 5 * 2, 0x41);
  screen.memory.Write(3 * 160 + 5 * 2 + 1, 0x9E);
  // Only the attribute is written: the character is still a space, so any foreground pixel in this
  // cell comes from the cursor.
  screen.memory.Write(24 * 160 + 79 * 2 + 1, 0x4A);

  // The first flag is for the characters, the second for the cursor. The cursor fills the ninth
  // column as well, which the letter leaves in the background colour.
  screen.Draw(TextCursor{3, 5}, BlinkPhase{true, true});
  EXPECT_EQ(screen.Cell(3, 5), Rows(kWithCursor));
  // The cursor shows even where the blinking character is in its off phase.
  screen.Draw(TextCursor{3, 5}, BlinkPhase{false, true});
  EXPECT_EQ(screen.Cell(3, 5)[15], "EEEEEEEEE");
  EXPECT_EQ(screen.Cell(3, 5)[13], "111111111");
  // The same frame is drawn again, so the pixels of the earlier cursor must be replaced by the
  // glyph's own last two lines.
  screen.Draw(TextCursor{3, 5}, BlinkPhase{true, false});
  EXPECT_EQ(screen.Cell(3, 5), Rows(kPlainCell));

  // Bottom-right corner: light green on red.
  screen.Draw(TextCursor{24, 79}, BlinkPhase{});
  for (int x = 711; x < 720; ++x) {
    EXPECT_EQ(screen.At(x, 397), 0x4);
    EXPECT_EQ(screen.At(x, 398), 0xA);
    EXPECT_EQ(screen.At(x, 399), 0xA);
  }

  // Parked one past the screen, or anywhere off it: no cursor pixel at all.
  screen.Draw(TextCursor{25, 80}, BlinkPhase{true, false});
  const TextFrame without = screen.frame;
  // {24, 80} is off by its column alone and {25, 0} by its row alone, so each coordinate has to be
  // checked.
  for (const TextCursor parked :
       {TextCursor{25, 80}, TextCursor{24, 80}, TextCursor{25, 0}, TextCursor{255, 255}}) {
    screen.Draw(parked, BlinkPhase{true, true});
    EXPECT_EQ(screen.frame, without) << int{parked.row} << "," << int{parked.column};
  }
}

TEST(TextRasterTest, BlinkPhasesFollowTheFrameCount) {
  struct Case {
    std::int64_t frame;
    bool characters_on;
    bool cursor_on;
  };
  // Characters change phase every 16 frames and the cursor every 8, both starting on. Frame 72 is
  // 8 past a multiple of 32 and of 16: characters on, cursor off.
  const Case cases[] = {{0, true, true},    {7, true, true},   {8, true, false},
                        {15, true, false},  {16, false, true}, {24, false, false},
                        {31, false, false}, {32, true, true},  {70, true, true},
                        {71, true, true},   {72, true, false}, {1000, true, false}};
  for (const Case& c : cases) {
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(BlinkPhaseAt(c.frame), (BlinkPhase{c.characters_on, c.cursor_on})) << c.frame;
  }
}

TEST(TextRasterTest, FramesRunAt70Point086Hertz) {
  EXPECT_EQ(TextFrameAt(0), 0);
  EXPECT_EQ(TextFrameAt(14'268), 0);  // one frame lasts 14,268.2 us
  EXPECT_EQ(TextFrameAt(14'269), 1);
  EXPECT_EQ(TextFrameAt(1'000'000), 70);
  // Over 1000 seconds the fraction of the rate shows: 70 Hz exactly would give 70,000.
  EXPECT_EQ(TextFrameAt(1'000'000'000), 70'086);
  for (std::int64_t frame : {1, 2, 16, 70, 71, 1'000, 70'086, 123'457}) {
    // A frame's start is the first whole microsecond that counts as that frame, so one microsecond
    // earlier still belongs to the frame before.
    EXPECT_EQ(TextFrameAt(TextFrameStart(frame)), frame);
    EXPECT_EQ(TextFrameAt(TextFrameStart(frame) - 1), frame - 1);
  }
}

}  // namespace
}  // namespace platform
