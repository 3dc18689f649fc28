// The screen writer's output, rendered by libvterm and read back cell by cell.

#include "platform/terminal/screen_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/charset/cp437.h"
#include "platform/pc/vga_text_colours.h"
#include "virtual_screen.h"

namespace platform {
namespace {

using test_support::Colour;
using test_support::ScreenCell;
using test_support::VirtualScreen;

constexpr TextCursor kParked{25, 80};

void Put(TextMemory& memory, int row, int column, std::uint8_t character, std::uint8_t attribute) {
  memory.Write(row * kTextRowBytes + column * 2, character);
  memory.Write(row * kTextRowBytes + column * 2 + 1, attribute);
}

std::string Frame(ScreenWriter& writer, const TextMemory& memory, TextCursor cursor = kParked,
                  Micros now = 0) {
  std::string out;
  writer.Render(memory, cursor, now, out);
  return out;
}

Colour Vga(int index) {
  const Rgb& rgb = kVgaTextColours[static_cast<std::size_t>(index)];
  return {rgb.r, rgb.g, rgb.b};
}

// The terminal shows memory's visible cells (24-bit colour), within its size,
// from (`top`, `left`) on. Colours that cannot be seen are not compared: the
// foreground of a blank and the background of a full block.
void ExpectShows(const VirtualScreen& screen, const TextMemory& memory, bool blink_on = true,
                 int top = 0, int left = 0) {
  for (int row = 0; row < std::min(kTextRows, screen.rows()); ++row) {
    for (int column = 0; column < std::min(kTextColumns, screen.columns()); ++column) {
      const ScreenCell cell = screen.Cell(top + row, left + column);
      const std::uint8_t attribute = memory.AttrAt(row, column);
      char32_t glyph = Cp437ToUnicode(memory.CharAt(row, column));
      if ((attribute & 0x80) != 0 && !blink_on) glyph = U' ';
      ASSERT_EQ(cell.glyph, glyph) << "row " << row << " column " << column;
      if (glyph != U'\u2588') {
        ASSERT_EQ(cell.bg, Vga((attribute >> 4) & 7)) << row << "," << column;
      }
      if (glyph != U' ' && glyph != U'\u00a0') {
        ASSERT_EQ(cell.fg, Vga(attribute & 15)) << row << "," << column;
      }
      ASSERT_FALSE(cell.bold || cell.reverse || cell.blink);
    }
  }
}

// Fills the whole terminal with junk, as if other programs had written there.
void Scribble(VirtualScreen& screen) {
  screen.Feed("\x1b[H\x1b[1;7;45m" + std::string(screen.rows() * screen.columns(), '#'));
}

TEST(ScreenWriter, EveryColourPairGetsItsNearestColoursInEachMode) {
  // Every foreground on every background, one cell each.
  TextMemory memory;
  for (int a = 0; a < 128; ++a) Put(memory, a / 80, a % 80, 'A', static_cast<std::uint8_t>(a));
  // The nearest entries of the xterm palette, and the ANSI numbers in VGA order.
  constexpr int k256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (ColourMode mode : {ColourMode::kDirect, ColourMode::k256, ColourMode::k16}) {
    ScreenWriter writer(mode, 80, 25);
    VirtualScreen screen(25, 80);
    screen.Feed(Frame(writer, memory));
    for (int a = 0; a < 128; ++a) {
      const ScreenCell cell = screen.Cell(a / 80, a % 80);
      const int fg = a & 15, bg = a >> 4;
      ASSERT_EQ(cell.glyph, U'A');
      switch (mode) {
        case ColourMode::kDirect:
          EXPECT_EQ(cell.fg, Vga(fg)) << a;
          EXPECT_EQ(cell.bg, Vga(bg)) << a;
          break;
        case ColourMode::k256:
          EXPECT_EQ(cell.fg_index, k256[fg]) << a;
          EXPECT_EQ(cell.bg_index, k256[bg]) << a;
          break;
        case ColourMode::k16:
          EXPECT_EQ(cell.fg_index, kAnsi[fg]) << a;
          EXPECT_EQ(cell.bg_index, kAnsi[bg]) << a;
          break;
      }
      EXPECT_FALSE(cell.bold || cell.reverse || cell.blink) << a;
    }
  }
}

TEST(ScreenWriter, EveryByteIsAGlyphNeverAControl) {
  TextMemory memory;
  for (int b = 0; b < 256; ++b)
    Put(memory, b / 64, b % 64, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(255 - b));
  ScreenWriter writer(ColourMode::kDirect, 80, 25);
  VirtualScreen screen(25, 80);
  const std::string out = Frame(writer, memory);
  screen.Feed(out);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(screen.Cell(b / 64, b % 64).glyph, Cp437ToUnicode(static_cast<std::uint8_t>(b))) << b;
  EXPECT_EQ(screen.Cell(0, 0x07).glyph, U'\u2022');  // •, not a bell
  EXPECT_EQ(screen.Cell(0, 0x01).glyph, U'\u263a');  // ☺
  EXPECT_EQ(screen.Cell(0, 0x0d).glyph, U'\u266a');  // ♪, not a carriage return
  EXPECT_EQ(screen.Cell(0, 0x1b).glyph, U'\u2190');  // ←, not an escape
  EXPECT_EQ(screen.Cell(1, 0x3f).glyph, U'\u2302');  // ⌂ for 7Fh
  EXPECT_EQ(screen.Cell(2, 0x30).glyph, U'\u2591');  // ░ for B0h
  EXPECT_EQ(screen.bells(), 0);

  // The only control character sent is ESC, and always as the start of a
  // CSI sequence; no C1 control is encoded either.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(out[i]);
    if (byte < 0x20 || byte == 0x7F) {
      ASSERT_EQ(byte, 0x1B) << "at " << i;
      ASSERT_EQ(out[i + 1], '[') << "at " << i;
    }
    if (byte == 0xC2) {
      ASSERT_GE(static_cast<std::uint8_t>(out[i + 1]), 0xA0) << "at " << i;
    }
  }
}

TEST(ScreenWriter, ATerminalThatIsNotUtf8GetsAsciiAndLineDrawing) {
  TextMemory memory;
  for (int b = 0; b < 256; ++b)
    Put(memory, b / 64, b % 64, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(255 - b));
  // A frame of both kinds and the shades, as the art has them.
  const std::uint8_t frame[] = {0xC9, 0xCD, 0xBB, 0xDA, 0xC4, 0xBF, 0xB3, 0xBA,
                                0xC0, 0xD9, 0xB0, 0xB1, 0xB2, 0xDB, 0xFA};
  for (std::size_t i = 0; i < std::size(frame); ++i)
    Put(memory, 10, static_cast<int>(i), frame[i], 0x1E);
  ScreenWriter writer(ColourMode::k16, 80, 25, GlyphSet::kAscii);
  VirtualScreen screen(25, 80);
  std::string out = Frame(writer, memory);
  // Everything the memory changes to later is sent the same way.
  for (int b = 0; b < 256; ++b)
    Put(memory, 4 + b / 64, b % 64, static_cast<std::uint8_t>(255 - b), 0x07);
  out += Frame(writer, memory);
  screen.Feed(out);

  // Nothing but ASCII: printable characters, and ESC starting a CSI sequence
  // or a choice of character set.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(out[i]);
    ASSERT_LT(byte, 0x80) << "at " << i;
    if (byte < 0x20 || byte == 0x7F) {
      ASSERT_EQ(byte, 0x1B) << "at " << i;
      ASSERT_TRUE(out[i + 1] == '[' || out[i + 1] == '(') << "at " << i;
    }
  }
  EXPECT_EQ(screen.bells(), 0);
  // The frames in line drawing, single and double alike; the medium shade as
  // the checkerboard; a full block a cell in its colour; the dot the DEC dot.
  const char32_t shown[] = {U'┌', U'─', U'┐', U'┌', U'─', U'┐', U'│', U'│',
                            U'└', U'┘', U'.', U'▒', U'#', U' ', U'·'};
  for (std::size_t i = 0; i < std::size(shown); ++i)
    EXPECT_EQ(screen.Cell(10, static_cast<int>(i)).glyph, shown[i]) << i;
  EXPECT_EQ(screen.Cell(10, 13).bg_index, 11) << "the full block is solid yellow";
  EXPECT_EQ(screen.Cell(1, 'A' - 64).glyph, U'A');
  EXPECT_EQ(screen.Cell(2, 0x02).glyph, U'e') << "é without its accent";
  // Back to ASCII after each frame.
  EXPECT_TRUE(out.ends_with(std::string("\x1b(B") + "\x1b[?2026l") ||
              out.rfind("\x1b(0") < out.rfind("\x1b(B"));
}

TEST(ScreenWriter, TheLocaleChoosesUnicodeOrAscii) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    GlyphSet glyphs;
  };
  const Case cases[] = {
      {nullptr, nullptr, "en_GB.UTF-8", GlyphSet::kUnicode},
      {nullptr, nullptr, "C.utf8", GlyphSet::kUnicode},
      {nullptr, nullptr, "C", GlyphSet::kAscii},
      {nullptr, nullptr, nullptr, GlyphSet::kUnicode},
      {"", "", "", GlyphSet::kUnicode},
      {nullptr, nullptr, "POSIX", GlyphSet::kAscii},
      {"", "", "de_DE.ISO-8859-1", GlyphSet::kAscii},
      {"C", nullptr, "en_US.UTF-8", GlyphSet::kAscii},
      {"", "en_US.UTF-8", "C", GlyphSet::kUnicode},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DetectGlyphSet(c.lc_all, c.lc_ctype, c.lang), c.glyphs)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
}

TEST(ScreenWriter, SendsOnlyWhatChanged) {
  TextMemory memory;
  for (int row = 0; row < kTextRows; ++row)
    for (int column = 0; column < kTextColumns; ++column)
      Put(memory, row, column, static_cast<std::uint8_t>("NuX "[column % 4]),
          static_cast<std::uint8_t>(column / 4 % 2 ? 0x5D : 0x4C));
  ScreenWriter writer(ColourMode::kDirect, 80, 25);
  VirtualScreen screen(25, 80);
  screen.Feed(Frame(writer, memory));
  EXPECT_EQ(Frame(writer, memory), "") << "an unchanged frame sends nothing";

  Put(memory, 0, 3, ' ', 0x4A);  // a blank's new foreground cannot be seen
  EXPECT_EQ(Frame(writer, memory), "");

  Put(memory, 10, 41, 'Q', 0x1E);
  const std::string change = Frame(writer, memory);
  EXPECT_EQ(change.rfind("\x1b[?2026h", 0), 0u) << "one frame, in synchronized output";
  EXPECT_TRUE(change.ends_with("\x1b[?2026l"));
  EXPECT_LE(change.size(), 8 + 8 + 38 + 1 + 8u) << "a move, two colours and one glyph";
  screen.Feed(change);
  ExpectShows(screen, memory);
}

TEST(ScreenWriter, SuccessiveFramesKeepTheTerminalExact) {
  // Random edits in few characters and colours, so that the writer's short
  // cuts (skipping cells, sending cells again instead of a move, colours
  // kept from cell to cell) all come into play.
  std::mt19937 random(20240611);
  const std::uint8_t characters[] = {' ', 'a', 'b', 0xDB, 0xDC, 0xDF, 0xFF, 0x07, 0xB0};
  const std::uint8_t attributes[] = {0x07, 0x0F, 0x1E, 0x70, 0x4C, 0x9E, 0x0A, 0x78};
  for (ColourMode mode : {ColourMode::kDirect, ColourMode::k16}) {
    TextMemory memory;
    ScreenWriter writer(mode, 80, 25);
    VirtualScreen screen(25, 80);
    for (int frame = 0; frame < 200; ++frame) {
      const int edits = static_cast<int>(random() % 60);
      for (int e = 0; e < edits; ++e) {
        const int row = static_cast<int>(random() % 25);
        int column = static_cast<int>(random() % 80);
        const int run = static_cast<int>(random() % 6) + 1;
        for (int k = 0; k < run && column < 80; ++k, ++column)
          Put(memory, row, column, characters[random() % std::size(characters)],
              attributes[random() % std::size(attributes)]);
      }
      const Micros now = frame * 100'000;
      screen.Feed(Frame(writer, memory, kParked, now));
      if (mode == ColourMode::kDirect) {
        ASSERT_NO_FATAL_FAILURE(ExpectShows(screen, memory, ScreenWriter::BlinkOn(now)))
            << "frame " << frame;
      }
      ASSERT_FALSE(screen.cursor_visible());
    }
    EXPECT_EQ(Frame(writer, memory, kParked, 199 * 100'000), "");
  }
}

TEST(ScreenWriter, BlinkingCellsBlinkInSoftware) {
  TextMemory memory;
  Put(memory, 5, 5, 'X', 0x9E);  // yellow on blue, blinking
  Put(memory, 5, 6, 'Y', 0xC0);  // black on red, blinking: the background stays red
  ScreenWriter writer(ColourMode::kDirect, 80, 25);
  VirtualScreen screen(25, 80);

  screen.Feed(Frame(writer, memory, kParked, 0));
  ExpectShows(screen, memory, true);
  EXPECT_TRUE(writer.HasBlinkingCells());
  EXPECT_EQ(ScreenWriter::NextBlinkChange(0), 250'000);
  EXPECT_EQ(ScreenWriter::NextBlinkChange(260'000), 500'000);

  screen.Feed(Frame(writer, memory, kParked, 250'000));
  ExpectShows(screen, memory, false);
  EXPECT_EQ(screen.Cell(5, 6).bg, Vga(4));
  EXPECT_EQ(Frame(writer, memory, kParked, 260'000), "") << "same phase: nothing to send";

  screen.Feed(Frame(writer, memory, kParked, 500'000));
  ExpectShows(screen, memory, true);

  Put(memory, 5, 5, 'X', 0x1E);
  Put(memory, 5, 6, 'Y', 0x40);
  screen.Feed(Frame(writer, memory, kParked, 750'000));
  EXPECT_FALSE(writer.HasBlinkingCells());
  ExpectShows(screen, memory);
}

TEST(ScreenWriter, CursorSeenOnlyOnTheScreen) {
  struct Case {
    TextCursor cursor;
    bool visible;
  };
  const Case cases[] = {
      {{24, 0}, true},  {{25, 80}, false}, {{12, 40}, true},
      {{0, 80}, false}, {{25, 0}, false},  {{0, 0}, true},
  };
  TextMemory memory;
  ScreenWriter writer(ColourMode::k256, 80, 25);
  VirtualScreen screen(25, 80);
  for (const Case& c : cases) {
    screen.Feed(Frame(writer, memory, c.cursor));
    EXPECT_EQ(screen.cursor_visible(), c.visible)
        << int{c.cursor.row} << "," << int{c.cursor.column};
    if (c.visible) {
      EXPECT_EQ(screen.cursor_row(), c.cursor.row);
      EXPECT_EQ(screen.cursor_column(), c.cursor.column);
    }
  }
  // Someone else showed the cursor meanwhile (the shell, while suspended).
  screen.Feed(Frame(writer, memory, kParked));
  screen.Feed("\x1b[?25h");
  writer.Invalidate();
  screen.Feed(Frame(writer, memory, kParked));
  EXPECT_FALSE(screen.cursor_visible());
}

TEST(ScreenWriter, CentredInALargerTerminalClippedInASmallerOne) {
  TextMemory memory;
  for (int row = 0; row < kTextRows; ++row)
    for (int column = 0; column < kTextColumns; ++column)
      Put(memory, row, column, static_cast<std::uint8_t>('a' + (row * 7 + column) % 26),
          static_cast<std::uint8_t>(0x10 + (row + column) % 0x60));
  const TextCursor bottom_right{24, 79};
  struct Size {
    int columns, rows;
  };
  // One writer through a run of resizes, starting on a larger terminal.
  const Size sizes[] = {{100, 30}, {60, 20}, {80, 25}, {79, 24}, {81, 26}, {132, 43}, {80, 50}};
  ScreenWriter writer(ColourMode::kDirect, sizes[0].columns, sizes[0].rows);
  VirtualScreen screen(sizes[0].rows, sizes[0].columns);
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    screen.Resize(size.rows, size.columns);
    Scribble(screen);
    writer.SetTerminalSize(size.columns, size.rows);
    screen.Feed(Frame(writer, memory, bottom_right));
    // Centred, as a window letterboxes; black all around.
    const int top = std::max(0, (size.rows - kTextRows) / 2);
    const int left = std::max(0, (size.columns - kTextColumns) / 2);
    ExpectShows(screen, memory, true, top, left);
    for (int row = 0; row < size.rows; ++row)
      for (int column = 0; column < size.columns; ++column)
        if (row < top || row >= top + kTextRows || column < left || column >= left + kTextColumns) {
          const ScreenCell cell = screen.Cell(row, column);
          ASSERT_EQ(cell.glyph, U' ') << row << "," << column;
          ASSERT_EQ(cell.bg, Vga(0)) << row << "," << column;
        }
    EXPECT_EQ(screen.cursor_visible(), size.columns >= 80 && size.rows >= 25);
    if (screen.cursor_visible()) {
      EXPECT_EQ(screen.cursor_row(), top + 24);
      EXPECT_EQ(screen.cursor_column(), left + 79);
    }
    EXPECT_EQ(Frame(writer, memory, bottom_right), "");
  }
}

// A screen like the form's: a background of the group tag in alternating
// colours, a framed block-graphics logo in the middle.
void DrawArt(TextMemory& memory, int first_row) {
  for (int row = 0; row < kTextRows; ++row) {
    const int art = row + first_row;
    for (int column = 0; column < kTextColumns; ++column) {
      std::uint8_t character = static_cast<std::uint8_t>("NuX "[column % 4]);
      std::uint8_t attribute = ((column / 4 + art) % 2) ? 0x5D : 0x4C;
      if (art == 0 || art == 24) {
        character = 0xCD;
        attribute = 0x78;
      } else if (art >= 6 && art <= 18 && column >= 10 && column < 70) {
        const int pattern = (art * 3 + column / 2) % 7;
        character = "\xdb\xdb\xdf\xdc  \xb1"[pattern];
        attribute = pattern < 2 ? 0x0F : (pattern < 4 ? 0x07 : 0x08);
      }
      Put(memory, row, column, character, attribute);
    }
  }
}

// Two 45x3 bars like the question and answer bars.
void DrawBars(TextMemory& memory) {
  for (int bar_row : {1, 21})
    for (int row = bar_row; row < bar_row + 3; ++row)
      for (int column = 19; column < 64; ++column) {
        bool field = row == bar_row + 1 && column >= 23 && column < 60;
        Put(memory, row, column, field ? (column % 2 ? 0xF9 : 0xFA) : 0xC4, field ? 0x0A : 0x78);
      }
}

// What each frame costs in bytes is measured in bench/screen_writer_bench.cpp;
// here only what must hold in every colour mode: a screen that did not change
// writes nothing, and two bars redrawn cost less than the whole screen slid.
TEST(ScreenWriter, UnchangedScreenWritesNothingAndBarsCostLessThanASlide) {
  for (ColourMode mode : {ColourMode::kDirect, ColourMode::k256, ColourMode::k16}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ScreenWriter writer(mode, 80, 25);
    TextMemory memory;
    DrawArt(memory, 1);
    EXPECT_FALSE(Frame(writer, memory).empty());
    EXPECT_EQ(Frame(writer, memory).size(), 0u);
    DrawArt(memory, 0);
    const std::size_t slide = Frame(writer, memory).size();
    DrawBars(memory);
    const std::size_t bars = Frame(writer, memory).size();
    EXPECT_LT(bars, slide);
  }
}

}  // namespace
}  // namespace platform
