// The shipped font, logo and message, and the build-time checks that guard
// their sources.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "built_files.h"
#include "intro/logo.h"
#include "intro/scroll_message.h"
#include "platform/font/rom_font.h"

namespace {

using Glyph = std::array<std::uint8_t, 8>;

// The font comes in two tables of 128 glyphs with eight bytes each, top row first: row 3 of code
// 200 is byte 8 * 72 + 3 = 579 of the upper one. `code` must lie in 0 to 255.
Glyph GlyphOf(int code) {
  Glyph glyph{};
  for (int l = 0; l < 8; ++l) {
    glyph[static_cast<std::size_t>(l)] =
        code < 128 ? platform::RomFont8x8()[static_cast<std::size_t>(8 * code + l)]
                   : platform::UpperFont8x8()[static_cast<std::size_t>(8 * (code - 128) + l)];
  }
  return glyph;
}

bool Blank(const Glyph& glyph) {
  for (std::uint8_t row : glyph) {
    if (row != 0) return false;
  }
  return true;
}

TEST(RomFont, BlankOnlyWhereNothingIsDrawn) {
  EXPECT_TRUE(Blank(GlyphOf(0)));
  EXPECT_TRUE(Blank(GlyphOf(32)));
  EXPECT_TRUE(Blank(GlyphOf(255)));
  for (int code = 1; code < 255; ++code) {
    if (code == 32) continue;
    EXPECT_FALSE(Blank(GlyphOf(code))) << "code " << code;
  }
}

TEST(RomFont, PrintableCharactersAreAllDifferent) {
  std::set<Glyph> seen;
  for (int code = 33; code < 127; ++code) {
    EXPECT_TRUE(seen.insert(GlyphOf(code)).second) << "code " << code << " repeats a glyph";
  }
}

TEST(RomFont, LettersAndDigitsKeepTheirRightColumnFree) {
  // Column 7 (bit 0) stays clear so that neighbours in a line never touch.
  for (int code = 33; code < 127; ++code) {
    if (code == '_') continue;  // joins up into a line on purpose
    for (std::uint8_t row : GlyphOf(code)) EXPECT_EQ(row & 0x01, 0) << "code " << code;
  }
}

// The box-drawing characters 179..218 as the arms they have: 0 none, 1 single,
// 2 double.
struct Arms {
  // Each arm is named by the edge it reaches: {198, 1, 1, 0, 2} is a single vertical line with a
  // double arm to the right and nothing on the left.
  int code, up, down, left, right;
};
constexpr Arms kBoxes[] = {
    {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0}, {183, 0, 2, 1, 0},
    {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0},
    {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1},
    {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
    {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2}, {203, 0, 2, 2, 2},
    {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2}, {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1},
    {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1}, {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2},
    {214, 0, 2, 0, 1}, {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
};

// The 8 cells along one edge as bits, bit 7 first: a single line crosses an
// edge at cells 3 and 4, a double line at cells 2 and 5.
std::uint8_t EdgePattern(int arm) { return arm == 0 ? 0x00 : arm == 1 ? 0x18 : 0x24; }

// Each edge is held to one fixed pattern per kind of arm instead of being compared with other
// glyphs, so two characters whose facing arms are of the same kind join without a step.
TEST(RomFont, BoxLinesMeetTheirNeighboursAtEveryEdge) {
  for (const Arms& box : kBoxes) {
    const Glyph glyph = GlyphOf(box.code);
    std::uint8_t left = 0;
    std::uint8_t right = 0;
    for (int l = 0; l < 8; ++l) {
      // Gathers a column into a byte with row 0 in bit 7, so that EdgePattern serves for columns
      // as it does for rows. A single line in rows 3 and 4 gives 0x10 | 0x08 = 0x18.
      left |= static_cast<std::uint8_t>(((glyph[static_cast<std::size_t>(l)] >> 7) & 1) << (7 - l));
      right |= static_cast<std::uint8_t>((glyph[static_cast<std::size_t>(l)] & 1) << (7 - l));
    }
    EXPECT_EQ(glyph[0], EdgePattern(box.up)) << "top edge of " << box.code;
    EXPECT_EQ(glyph[7], EdgePattern(box.down)) << "bottom edge of " << box.code;
    EXPECT_EQ(left, EdgePattern(box.left)) << "left edge of " << box.code;
    EXPECT_EQ(right, EdgePattern(box.right)) << "right edge of " << box.code;
  }
}

TEST(RomFont, BlocksFillTheirPartOfTheCell) {
  const std::array<std::pair<int, Glyph>, 5> blocks = {{
      {219, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {220, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {221, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
      {222, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
      {223, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
  }};
  for (const auto& [code, glyph] : blocks) EXPECT_EQ(GlyphOf(code), glyph) << "code " << code;
}

TEST(ScrollMessage, EveryCharacterShowsInTheFontAndTheTextEndsInZero) {
  const auto message = intro::ShippedScrollMessage();
  EXPECT_EQ(message[intro::kScrollMessageLength], 0);
  for (int i = 0; i < intro::kScrollMessageLength; ++i) {
    const std::uint8_t c = message[static_cast<std::size_t>(i)];
    ASSERT_NE(c, 0) << "place " << i;
    // An equivalence, so it refuses in both directions: a code such as 255, which is blank without
    // being a space, and a space that draws something.
    EXPECT_EQ(Blank(GlyphOf(c)), c == ' ') << "place " << i << " code " << int{c};
  }
}

TEST(ScrollMessage, HasNoLongRunOfSpaces) {
  // 40 characters fill the scroller: a gap that long would leave it empty.
  const auto message = intro::ShippedScrollMessage();
  int run = 0;
  // Two passes let a run cross the seam: 5 spaces at the end and 3 at the start stay below 8
  // within one pass, but reach 8 as the second pass begins, and fail.
  for (int i = 0; i < 2 * intro::kScrollMessageLength; ++i) {  // round the loop too
    run = message[static_cast<std::size_t>(i % intro::kScrollMessageLength)] == ' ' ? run + 1 : 0;
    EXPECT_LT(run, 8) << "at place " << i % intro::kScrollMessageLength;
  }
}

TEST(Logo, UsesTheFixedColoursAndKeepsItsBorderBlack) {
  const auto logo = intro::ShippedLogoBitmap();
  std::set<int> used;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 220; ++x) {
      const int v = logo[static_cast<std::size_t>(y * 220 + x)];
      used.insert(v);
      // Leaves rows 2 to 27 and columns 4 to 214 for colour, the same limits that the logo tool's
      // cases probe below.
      if (y <= 1 || y >= 28 || x <= 3 || x >= 215) {
        ASSERT_EQ(v, 0) << "row " << y << " column " << x;
      }
    }
  }
  // Equality of sets works in both directions: no other index may occur, and each of these must
  // occur at least once. The DAC colours behind the four besides 0 are checked in driver_test.cpp.
  EXPECT_EQ(used, (std::set<int>{0, 186, 192, 195, 210}));
}

// --- The build-time tools refuse broken sources -----------------------------

class ToolRun : public ::testing::Test {
 protected:
  // The process id and the test's name keep the directories of tests running side by side apart,
  // since the tests reuse file names such as lower.txt.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("content_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir_ / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a tool reads it. An earlier file of the same name is truncated, so cases can
    // reuse a name.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // Exit status of the command, its output thrown away.
  int Run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    // -1 stands for a run that did not exit normally; callers that expect a refusal accept any
    // status but 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Out() const { return (dir_ / "out.cpp").string(); }

  std::filesystem::path dir_;
};

// A font source with codes first..first+127, every glyph a hollow square;
// `edit` may change the text of one glyph (given its code) before it is added.
std::string FontSource(int first, const std::function<std::string(int, std::string)>& edit) {
  std::string text = "; test font\n";
  for (int code = first; code < first + 128; ++code) {
    std::string glyph = "code " + std::to_string(code) +
                        "\n########\n#......#\n#......#\n#......#\n#......#\n#......#\n#......#\n"
                        "########\n";
    // An edit that returns an empty string drops the glyph, header included, and leaves just the
    // blank separator line.
    text += edit(code, glyph) + "\n";
  }
  return text;
}

std::string Unchanged(int, std::string glyph) { return glyph; }

TEST_F(ToolRun, FontToolAcceptsCompleteSourcesAndRefusesBrokenOnes) {
  struct Case {
    const char* what;
    std::function<std::string(int, std::string)> edit;
    bool accepted;
  };
  // Wraps a change to one glyph's text into an edit for FontSource that passes the other codes
  // through. The inner lambda captures by value because it outlives this call's parameters.
  auto at = [](int target, std::function<std::string(std::string)> change) {
    return [target, change](int code, std::string glyph) {
      return code == target ? change(glyph) : glyph;
    };
  };
  // The replace(5, 2, ...) calls rely on "code " being five characters long and on the code having
  // two digits. For seven rows the text is cut at the last hollow row and the bottom row put back:
  // 1 + 5 + 1 = 7.
  const std::vector<Case> cases = {
      {"complete", Unchanged, true},
      {"a code missing", at(65, [](std::string) { return std::string(); }), false},
      {"a code twice", at(66, [](std::string g) { return g + "\n" + g.replace(5, 2, "65"); }),
       false},
      {"a row of 7 cells",
       at(67, [](std::string g) { return g.replace(g.find("#......#"), 8, "#.....#"); }), false},
      {"a row of 9 cells",
       at(0, [](std::string g) { return g.replace(g.find("#......#"), 8, "#.......#"); }), false},
      {"a third symbol",
       at(127, [](std::string g) { return g.replace(g.find("#......#"), 8, "#..o...#"); }), false},
      {"seven rows",
       at(68, [](std::string g) { return g.substr(0, g.rfind("#......#")) + "########\n"; }),
       false},
      {"nine rows", at(69, [](std::string g) { return g + "........\n"; }), false},
      {"a code out of range", at(70, [](std::string g) { return g.replace(5, 2, "200"); }), false},
  };
  const std::string upper = Write("upper.txt", FontSource(128, Unchanged));
  for (const Case& c : cases) {
    const std::string lower = Write("lower.txt", FontSource(0, c.edit));
    // Without this, the file from the accepted first case would still be there and spoil the check
    // that a refused source leaves no output.
    std::filesystem::remove(Out());
    const int status =
        Run(std::string(FONT_TOOL) + " --lower " + lower + " --upper " + upper + " --out " + Out());
    EXPECT_EQ(status == 0, c.accepted) << c.what;
    EXPECT_EQ(std::filesystem::exists(Out()), c.accepted) << c.what;
  }
}

TEST_F(ToolRun, FontToolWritesRowsAsBytesLeftmostPixelInBit7) {
  const std::string lower =
      Write("lower.txt", FontSource(0, [](int code, std::string glyph) {
              // The rows are chosen to show the bit order: a lone left cell is 0x80, a lone right
              // one 0x01, two cells at the left 0xC0, and every other cell from the left 0xAA.
              return code == 1 ? std::string(
                                     "code 1\n#.......\n.......#\n##......\n........\n"
                                     "........\n........\n........\n#.#.#.#.\n")
                               : glyph;
            }));
  const std::string upper = Write("upper.txt", FontSource(128, Unchanged));
  ASSERT_EQ(
      Run(std::string(FONT_TOOL) + " --lower " + lower + " --upper " + upper + " --out " + Out()),
      0);
  std::ifstream in(Out());
  // The extra parentheses keep this from being parsed as a function declaration, and
  // istreambuf_iterator, unlike istream_iterator, keeps the spaces and newlines that the searches
  // below depend on.
  const std::string generated((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(generated.find("0x80, 0x01, 0xC0, 0x00, 0x00, 0x00, 0x00, 0xAA,  // 1\n"),
            std::string::npos);
  // The unchanged hollow square: eight filled cells are 0xFF, and the two outer cells alone are
  // 0x80 | 0x01 = 0x81. Being the last glyph of the upper source, it also shows that the codes run
  // on to 255.
  EXPECT_NE(generated.find("0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF,  // 255\n"),
            std::string::npos);
}

TEST_F(ToolRun, LogoToolAcceptsTheRulesAndRefusesEachBreach) {
  struct Case {
    const char* what;
    int row, column;  // cell changed, or -1
    char letter;
    int rows;  // rows in the grid
    int width;
    bool accepted;
  };
  // The two accepted corners, (2, 4) and (27, 214), touch the border, and the refused cells in
  // rows 1 and 28 and columns 3 and 215 lie one step further out, so a limit that is off by one in
  // either direction fails a case.
  const std::vector<Case> cases = {
      {"all black", -1, -1, '.', 30, 220, true},
      {"colour inside", 2, 4, 'b', 30, 220, true},
      {"colour inside, far corner", 27, 214, 'g', 30, 220, true},
      {"row 1", 1, 100, 'd', 30, 220, false},
      {"row 28", 28, 100, 's', 30, 220, false},
      {"row 29", 29, 100, 'b', 30, 220, false},
      {"column 3", 10, 3, 'b', 30, 220, false},
      {"column 215", 10, 215, 'g', 30, 220, false},
      {"unknown letter", 10, 100, 'x', 30, 220, false},
      {"29 rows", -1, -1, '.', 29, 220, false},
      {"31 rows", -1, -1, '.', 31, 220, false},
      {"row of 219", -1, -1, '.', 30, 219, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> grid(static_cast<std::size_t>(c.rows),
                                  std::string(static_cast<std::size_t>(c.width), '.'));
    if (c.row >= 0) {
      grid[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.column)] = c.letter;
    }
    std::string text = "; test logo\n";
    for (const std::string& line : grid) text += line + "\n";
    const std::string in = Write("logo.txt", text);
    std::filesystem::remove(Out());
    const int status = Run(std::string(LOGO_TOOL) + " --in " + in + " --out " + Out());
    EXPECT_EQ(status == 0, c.accepted) << c.what;
    EXPECT_EQ(std::filesystem::exists(Out()), c.accepted) << c.what;
  }
}

}  // namespace
