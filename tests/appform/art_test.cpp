// The three screens as built into the program, and the encoder that builds
// them: every image decodes, with the program's own decoder, to exactly the
// cells of its source and keeps its screen's layout; the encoder's codes are
// the shortest it allows itself; broken sources and layouts are refused.

#include "appform/art.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "appform/crunched.h"
#include "built_files.h"
#include "platform/pc/text_display.h"
#include "tools/crunch/contrast.h"
#include "tools/crunch/screen.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Binary, so that line ends and UTF-8 bytes reach the parser as they are in the source. A file
// that cannot be opened gives an empty string.
std::string ReadArt(const std::string& file) {
  std::ifstream in(std::string(APPFORM_ART_DIR) + "/" + file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Joins the problems into one string, so that a comparison with "" prints all of them when it
// fails. A problem in row 2 reads "row 2: " and its message.
std::string Messages(const std::vector<crunch::Problem>& problems) {
  std::string out;
  for (const auto& p : problems) out += "row " + std::to_string(p.row) + ": " + p.message + "\n";
  return out;
}

// A three-layer source from rows of text, all in one colour pair.
std::string Source(const std::vector<std::string>& text, char fg = '7', char bg = '0') {
  // The same rows serve all three layers. Source({"ab", "~"}) gives |ab| and ~ under [text], |77|
  // and ~ under [fg], |00| and ~ under [bg]; a row without cells is a ~ in each layer.
  std::string out;
  for (const char* layer : {"[text]", "[fg]", "[bg]"}) {
    out += std::string(layer) + "\n";
    for (const std::string& row : text) {
      if (row == "~" || layer == std::string("[text]")) {
        out += row == "~" ? "~\n" : "|" + row + "|\n";
        continue;
      }
      std::size_t cells = 0;  // code points
      // Counts the bytes that begin a UTF-8 character, leaving out continuation bytes (binary
      // 10xxxxxx). "▬x☺☺" is 10 bytes but 4 cells, and so gets 4 colour digits.
      for (unsigned char c : row) cells += (c & 0xC0) != 0x80;
      out += "|" + std::string(cells, layer == std::string("[fg]") ? fg : bg) + "|\n";
    }
  }
  return out;
}

crunch::Screen Parse(const std::string& source) {
  crunch::ParsedScreen parsed = crunch::ParseScreen(source);
  // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has one to
  // return. After a failure the caller goes on with whatever was parsed.
  EXPECT_EQ(Messages(parsed.problems), "");
  return parsed.screen;
}

// A screen whose rows hold the given numbers of cells ('x', light grey).
crunch::Screen Rows(const std::vector<int>& widths) {
  crunch::Screen screen;
  for (int w : widths) {
    crunch::ScreenRow row;
    // A width of 0 leaves the row without cells. Attribute 0x07 is colour 7 on background 0.
    row.cells.assign(static_cast<std::size_t>(w), crunch::Cell{'x', 0x07});
    screen.rows.push_back(row);
  }
  return screen;
}

// ---------------------------------------------------------------------------
// The screens of the program.

struct ScreenCase {
  const char* name;
  const char* file;
  std::function<std::span<const std::uint8_t>()> image;
  friend void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }
};

// The layout the source of a screen states.
crunch::Layout LayoutOf(const char* file) {
  const crunch::ParsedScreen parsed = crunch::ParseScreen(ReadArt(file));
  EXPECT_TRUE(parsed.layout) << file;
  // An empty layout stands in after a failure, so that the caller has something to compare and no
  // absent value is read.
  return parsed.layout.value_or(crunch::Layout{});
}

class ProgramScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ProgramScreen, DecodesToItsSourceAndKeepsItsLayout) {
  const ScreenCase& sc = GetParam();
  const crunch::Screen source = Parse(ReadArt(sc.file));
  const std::vector<int> widths = LayoutOf(sc.file).cells;
  const std::span<const std::uint8_t> image = sc.image();
  // Must stop the test when it fails: the loop below runs over widths and uses the same index in
  // source.rows.
  ASSERT_EQ(source.rows.size(), widths.size());

  // The build ran this very encoder on this very source.
  EXPECT_THAT(crunch::EncodeScreen(source), ElementsAreArray(image));
  EXPECT_EQ(Messages(crunch::CheckLayout(LayoutOf(sc.file), image)), "");
  EXPECT_EQ(Messages(crunch::CheckContrast(source)), "");

  // Draw it with the program's decoder over memory full of a marker, so that
  // the cells it leaves alone show.
  platform::TextMemory video;
  constexpr std::uint8_t kMarkChar = 0xB1, kMarkAttr = 0x5E;
  // The count is in cells, and a cell is two bytes, so half the bytes of the text memory cover all
  // of it.
  video.FillCells(0, platform::kTextMemoryBytes / 2, kMarkChar, kMarkAttr);
  appform::DecodeCrunched(video, image, 0);

  for (std::size_t r = 0; r < widths.size(); ++r) {
    const auto& want = source.rows[r].cells;
    EXPECT_EQ(want.size(), static_cast<std::size_t>(widths[r])) << sc.name << " row " << r + 1;
    for (int c = 0; c < platform::kTextColumns; ++c) {
      // The character of a cell comes first and its attribute in the byte after it. For the third
      // column c is 2, so its bytes are 4 and 5 of the row.
      const auto at = static_cast<std::int64_t>(r) * platform::kTextRowBytes + 2 * c;
      const std::size_t k = static_cast<std::size_t>(c);
      // Beyond the source's cells the marker must still be there: a row that ends early leaves the
      // rest of the screen line as it was, rather than blanking it.
      const crunch::Cell expected = k < want.size() ? want[k] : crunch::Cell{kMarkChar, kMarkAttr};
      ASSERT_EQ(video.Read(at), expected.character)
          << sc.name << " row " << r + 1 << " col " << c + 1;
      ASSERT_EQ(video.Read(at + 1), expected.attribute)
          << sc.name << " row " << r + 1 << " col " << c + 1;
    }
  }
  // Nothing below the image.
  const auto below = static_cast<std::int64_t>(widths.size()) * platform::kTextRowBytes;
  for (std::int64_t at = below; at < static_cast<std::int64_t>(platform::kTextMemoryBytes); at += 2)
    ASSERT_EQ(video.Read(at), kMarkChar) << "offset " << at;
}

TEST_P(ProgramScreen, HoldsOnlyTheCodesOfTheFormat) {
  const std::span<const std::uint8_t> image = GetParam().image();
  // The last row is closed by its own row advance (24), and one more follows it.
  ASSERT_GE(image.size(), 2u);
  EXPECT_EQ(image[image.size() - 1], 24);
  EXPECT_EQ(image[image.size() - 2], 24);
  std::size_t advances = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    const std::uint8_t b = image[i];
    // The loop reads the stream as codes, so this sees only bytes in code position. Glyphs below
    // 32 do occur in an image, but as the operand of a run.
    EXPECT_FALSE(b >= 27 && b <= 31) << "code " << int{b} << " at byte " << i;
    if (b == 24) ++advances;
    // A blank run (25) has one operand, its count; a character run (26) has two, count and
    // character. They are stepped over so that an operand of 24 is not counted as a row advance. A
    // run cut off at the end puts i at or past the size, which the check below catches.
    if (b == 25) i += 1;
    if (b == 26) i += 2;
    ASSERT_LT(i, image.size()) << "run code without its operands";
  }
  // One advance closes each row, and the extra one at the end makes it rows + 1. Three rows of
  // which the second is empty give 2 advances between the first and third, and 2 at the end: 4.
  EXPECT_EQ(advances, LayoutOf(GetParam().file).cells.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Art, ProgramScreen,
    ::testing::Values(ScreenCase{"InfoScreen", "info.screen", appform::InfoScreen},
                      ScreenCase{"LogoScreen", "logo.screen", appform::LogoScreen},
                      ScreenCase{"ClosingScreen", "closing.screen", appform::ClosingScreen}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClosingScreen, FirstRowOnlySetsWhiteOnBlackAndSecondRowIsEmpty) {
  const auto image = appform::ClosingScreen();
  ASSERT_GE(image.size(), 4u);
  // 15 sets the foreground to white and 16 the background to black (16 + 0). The first 24 closes
  // row 1, the second closes row 2, which has nothing in it.
  EXPECT_THAT(image.first(4), ElementsAreArray(Bytes{15, 16, 24, 24}));
}

// ---------------------------------------------------------------------------
// The encoder.

struct EncodeCase {
  const char* what;
  std::string source;
  Bytes stream;
  friend void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.what; }
};

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, WritesTheShortestCodes) {
  const crunch::Screen screen = Parse(GetParam().source);
  const Bytes stream = crunch::EncodeScreen(screen);
  EXPECT_THAT(stream, ElementsAreArray(GetParam().stream));
  // Decoding back is checked as well, so that an expected stream written wrongly in the table
  // cannot pass along with an encoder that makes the same mistake.
  EXPECT_EQ(Messages(crunch::CheckRoundTrip(screen, stream)), "");
}

// Runs store their length less one: three blanks are 25, 2 and four # are 26, 3, '#'. A run is
// used only where it is shorter, so two blanks (2 bytes either way) and three equal characters (3
// either way) stay literal. Bytes below 32 are codes, so a glyph there, such as ▬ (22), has to be
// the operand of a run. 300 dashes are 256 + 44, counts 255 and 43. Foreground n is code n and
// background n is 16 + n, so F on 3 is 15, 19.
INSTANTIATE_TEST_SUITE_P(
    Runs, Encode,
    ::testing::Values(EncodeCase{"two blanks stay literal, three become a blank run",
                                 Source({"a  b   c"}),
                                 {7, 'a', 32, 32, 'b', 25, 2, 'c', 24, 24}},
                      EncodeCase{"three equal characters stay literal, four become a run",
                                 Source({"===####"}),
                                 {7, '=', '=', '=', 26, 3, '#', 24, 24}},
                      EncodeCase{"a glyph below 32 is always a run, even alone",
                                 Source({"▬x☺☺"}),
                                 {7, 26, 0, 22, 'x', 26, 1, 1, 24, 24}},
                      EncodeCase{"a run stops at 256 cells",
                                 Source({std::string(300, '-')}),
                                 {7, 26, 255, '-', 26, 43, '-', 24, 24}},
                      EncodeCase{"a row without cells is two row advances in a row",
                                 Source({"ab", "~", "c"}),
                                 {7, 'a', 'b', 24, 24, 'c', 24, 24}},
                      EncodeCase{"colour codes only where the colour changes, across rows too",
                                 "[text]\n|abc|\n|de|\n[fg]\n|99F|\n|F1|\n[bg]\n|003|\n|33|\n",
                                 {9, 'a', 'b', 15, 19, 'c', 24, 'd', 1, 'e', 24, 24}},
                      EncodeCase{"a row without cells may set a colour that is already in force",
                                 "[text]\n~\n|a|\n[fg]\n~F\n|F|\n[bg]\n~0\n|0|\n",
                                 {15, 16, 24, 'a', 24, 24}}),
    [](const auto& info) {
      std::string name;
      // gtest takes only letters, digits and underscores in a test name, so blanks and commas
      // become underscores. The descriptions must still differ after that.
      for (char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

// ---------------------------------------------------------------------------
// Refusals.

struct SourceCase {
  std::string source;
  // Counted from 1 within a layer; 0 when the problem belongs to no single row, such as a missing
  // section, layers of different length or a bad layout rule.
  int row;
  std::string message;
};

TEST(ParseScreen, RefusesBrokenSourcesNamingTheRow) {
  const std::vector<SourceCase> cases = {
      {"[text]\n|ab|\n|cd|\n[fg]\n|77|\n|777|\n[bg]\n|00|\n|00|\n", 2, "layers differ in cells"},
      {"[text]\n|a€|\n[fg]\n|77|\n[bg]\n|00|\n", 1, "not in code page 437"},
      {"[text]\n|ab|\n[fg]\n|7G|\n[bg]\n|00|\n", 1, "hex digit"},
      {"[text]\n|ab|\n[fg]\n|77|\n[bg]\n|08|\n", 1, "digit 0-7"},
      {"[text]\n|ab|\n~\n[fg]\n|77|\n|7|\n[bg]\n|00|\n~\n", 2, "~ in all three layers"},
      {"[text]\n|ab|\n[fg]\n|77|\n[bg]\n|00|\n|00|\n", 0, "layers differ in rows"},
      {"[text]\n|ab|\n[fg]\n|77|\n", 0, "[bg] is missing"},
      {"[text]\n ab\n[fg]\n|77|\n[bg]\n|00|\n", 1, "expected a row"},
      {"[text]\n~F\n[fg]\n~F\n[bg]\n~0\n", 1, "lone ~"},
      {"[layout]\nrow 1: 2 cells\n" + Source({"ab"}), 0, "\"rows: N\" must come first"},
      {"[layout]\nrows: 2\nrow 3: 2 cells\n" + Source({"ab"}), 0, "rows 1-2"},
      {"[layout]\nrows: 2\nrows 2-1: 2 cells\n" + Source({"ab"}), 0, "rows 1-2"},
      {"[layout]\nrows: 1\nrow 1: two cells\n" + Source({"ab"}), 0, "\"N cells\""},
      {"[layout]\nrows: 1\nrow 1: only the codes 15 256\n" + Source({"ab"}), 0, "0-255"},
      {"[layout]\nrows: 1\nrows: 2\n" + Source({"ab"}), 0, "one \"rows: N\""},
  };
  for (const SourceCase& c : cases) {
    const crunch::ParsedScreen parsed = crunch::ParseScreen(c.source);
    // Stops the test before front() is called on an empty list. Only the first problem is
    // compared, so a source may cause others after it.
    ASSERT_FALSE(parsed.problems.empty()) << c.source;
    EXPECT_EQ(parsed.problems.front().row, c.row) << c.source;
    EXPECT_THAT(parsed.problems.front().message, HasSubstr(c.message)) << c.source;
  }
}

TEST(ParseScreen, ReadsTheLayoutLaterRulesOverridingEarlierOnes) {
  const crunch::ParsedScreen parsed = crunch::ParseScreen(
      "# a comment\n[layout]\nrows: 5\nrows 1-3: no cells\nrow 1: only the codes 15 16\n"
      "row 3: 20 cells\n" +
      Source({"~", "~", "a", "b", "c"}));
  ASSERT_EQ(Messages(parsed.problems), "");
  ASSERT_TRUE(parsed.layout);
  // Row 1 keeps the 0 cells of the rule for rows 1-3, as the rule about its codes sets no width.
  // Row 3 is first 0 and then 20. Rows 4 and 5 have no rule and get the full 80. The source's
  // third row holds one cell, not 20: parsing does not compare the cells with the layout,
  // CheckLayout does.
  EXPECT_EQ(parsed.layout->cells, (std::vector<int>{0, 0, 20, 80, 80}));
  ASSERT_EQ(parsed.layout->exact_rows.size(), 1u);
  EXPECT_EQ(parsed.layout->exact_rows[0].first, 1);
  EXPECT_THAT(parsed.layout->exact_rows[0].second, ElementsAreArray(Bytes{15, 16}));
  // A source without a [layout] section parses to an absent layout.
  EXPECT_FALSE(crunch::ParseScreen(Source({"a"})).layout);
}

struct LayoutCase {
  // The key of the layout in the map of the test below.
  const char* layout;
  Bytes stream;
  int row;
  std::string message;
};

Bytes Encoded(const std::vector<int>& widths) { return crunch::EncodeScreen(Rows(widths)); }

// Takes the stream by value, so the caller's stream stays whole and can be damaged again in
// another way.
Bytes With(Bytes stream, std::size_t at, Bytes insert) {
  stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), insert.begin(), insert.end());
  return stream;
}

TEST(CheckLayout, RefusesBrokenLayoutsNamingTheRow) {
  // The rules come from the sources of the real screens, while the streams are made of x's in the
  // same widths. A change to a screen's layout can therefore also change the rows and numbers
  // expected below.
  const std::map<std::string, crunch::Layout> layouts = {
      {"InfoScreen", LayoutOf("info.screen")},
      {"LogoScreen", LayoutOf("logo.screen")},
      {"ClosingScreen", LayoutOf("closing.screen")}};
  const std::vector<int> info = layouts.at("InfoScreen").cells;
  const std::vector<int> logo = layouts.at("LogoScreen").cells;
  const std::vector<int> closing = layouts.at("ClosingScreen").cells;
  // The layout wants row 1 to be exactly the codes 15 16, which a row without cells does not
  // produce by itself, so they are put in front.
  Bytes closing_ok = With(Encoded(closing), 0, {15, 16});
  // The undamaged streams must pass first; otherwise a refusal below might not come from the
  // damage done to them.
  ASSERT_TRUE(crunch::CheckLayout(layouts.at("ClosingScreen"), closing_ok).empty());
  ASSERT_TRUE(crunch::CheckLayout(layouts.at("InfoScreen"), Encoded(info)).empty());

  std::vector<int> info_row14 = info, info_row8 = info;
  // Row numbers in messages count from 1 and these indexes from 0: [13] is row 14, which may hold
  // nothing, and [7] is row 8, which holds 68 cells.
  info_row14[13] = 1;
  info_row8[7] = 69;
  // Without its last byte the stream ends in a single row advance.
  Bytes no_extra_advance = Encoded(logo);
  no_extra_advance.pop_back();
  Bytes unfinished = Encoded(logo);
  // The logo has 25 rows. Their advances and the extra one leave the stream at row 27, and the x
  // there is never closed.
  unfinished.insert(unfinished.end(), {'x'});
  Bytes cut_run = Encoded(logo);
  cut_run.resize(cut_run.size() - 2);  // the last row ends in a run without its character
  cut_run.insert(cut_run.end(), {26, 4});

  const std::vector<LayoutCase> cases = {
      {"InfoScreen", Encoded(info_row14), 14, "writes 1 cell; this row writes none"},
      {"InfoScreen", Encoded(info_row8), 8, "holds 69 cells; this row holds 68"},
      {"InfoScreen", Encoded(std::vector<int>(23, 80)), 0, "holds 23 rows; its layout has 24"},
      {"LogoScreen", no_extra_advance, 0, "two row advances"},
      {"LogoScreen", unfinished, 27, "lacks its closing row advance"},
      {"LogoScreen", cut_run, 25, "lacks its operand bytes"},
      {"LogoScreen", With(Encoded(logo), 1, {27}), 1, "blink toggle"},
      {"LogoScreen", With(Encoded(logo), 1, {29}), 1, "unused code 29"},
      {"ClosingScreen", Encoded(closing), 1, "exactly the codes 15 16"},
      {"ClosingScreen", With(closing_ok, 2, {2}), 1, "exactly the codes 15 16"},
  };
  for (const LayoutCase& c : cases) {
    const auto problems = crunch::CheckLayout(layouts.at(c.layout), c.stream);
    ASSERT_FALSE(problems.empty()) << c.message;
    // One fault can cause several problems: 23 rows of 80 cells have the wrong row count and also
    // wrong widths. So the expected one is looked for among all of them.
    bool found = false;
    for (const auto& p : problems)
      found |= p.row == c.row && p.message.find(c.message) != std::string::npos;
    EXPECT_TRUE(found) << "wanted row " << c.row << ": " << c.message << "\ngot:\n"
                       << Messages(problems);
  }
}

TEST(CheckContrast, RatiosAreTheLuminanceRatiosOfTheTextPalette) {
  const auto& vga = platform::kVgaTextColours;
  // White has luminance 1 and black 0, and each is raised by 0.05: 1.05 / 0.05 is 21, the largest
  // ratio there is. The order of the two colours makes no difference, and a colour against itself
  // gives 1.
  EXPECT_DOUBLE_EQ(crunch::ContrastRatio(vga[15], vga[0]), 21.0);
  EXPECT_DOUBLE_EQ(crunch::ContrastRatio(vga[0], vga[15]), 21.0);
  EXPECT_DOUBLE_EQ(crunch::ContrastRatio(vga[3], vga[3]), 1.0);
  // These pairs lie on both sides of the 2.5 that CheckContrast asks of text: 2.34 is refused,
  // 2.86 and 2.82 are accepted.
  EXPECT_NEAR(crunch::ContrastRatio(vga[11], vga[3]), 2.34, 0.01);  // light cyan on cyan
  EXPECT_NEAR(crunch::ContrastRatio(vga[15], vga[3]), 2.86, 0.01);  // white on cyan
  EXPECT_NEAR(crunch::ContrastRatio(vga[8], vga[0]), 2.82, 0.01);   // dark grey on black
}

TEST(CheckContrast, RefusesFaintTextAndOnlyText) {
  struct Case {
    const char* what;
    std::string source;
    std::string problems;  // "" when accepted
  };
  // Columns count from 1, and blanks at the edge of a run are left out: "  +1 555" is reported as
  // columns 3-8, while the blank inside it stays. In the last case the blank in column 6 has
  // foreground F, which ends the run, so columns 1-5 and 7-8 are two problems. Frames and blocks
  // in the refused colours are accepted, because they are not text.
  const std::vector<Case> cases = {
      {"light cyan on cyan", Source({"Send it in:"}, 'B', '3'),
       "row 1: columns 1-11: \"Send it in:\" is light cyan on cyan, contrast 2.34:1, text needs "
       "2.5:1\n"},
      {"light green on cyan", Source({"  +1 555"}, 'A', '3'),
       "row 1: columns 3-8: \"+1 555\" is light green on cyan, contrast 2.16:1, text needs "
       "2.5:1\n"},
      {"white on cyan reads", Source({"Thanks!"}, 'F', '3'), ""},
      {"dark grey on black reads", Source({"est. 1994"}, '8', '0'), ""},
      {"light cyan on blue reads", Source({"Send it in:"}, 'B', '1'), ""},
      {"frames, blocks and blanks are not text", Source({"╔═╡   ╞═╗ █▓▒░ ∙"}, 'B', '3'), ""},
      {"one problem for each run in the same colours",
       "[text]\n|ab cd ef|\n[fg]\n|BBBBBFBB|\n[bg]\n|33333333|\n",
       "row 1: columns 1-5: \"ab cd\" is light cyan on cyan, contrast 2.34:1, text needs 2.5:1\n"
       "row 1: columns 7-8: \"ef\" is light cyan on cyan, contrast 2.34:1, text needs 2.5:1\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Messages(crunch::CheckContrast(Parse(c.source))), c.problems) << c.what;
}

TEST(CheckRoundTrip, NamesTheFirstCellThatDecodesWrongly) {
  const crunch::Screen screen = Parse(Source({"abc", "def"}));
  Bytes stream = crunch::EncodeScreen(screen);
  ASSERT_TRUE(crunch::CheckRoundTrip(screen, stream).empty());
  stream[6] = 'E';  // 7 a b c 24 d [e] f
  const auto problems = crunch::CheckRoundTrip(screen, stream);
  // The changed byte is a literal, so the cells after it still decode to their places and just one
  // cell is wrong.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].row, 2);
  EXPECT_THAT(problems[0].message, HasSubstr("column 2"));
}

// ---------------------------------------------------------------------------
// The tool as the build runs it.

// The exit status of crunch on a source, with what it said on stderr.
struct ToolResult {
  // Stays -1 when the tool did not exit by itself, for instance when a signal ended it.
  int status = -1;
  std::string messages;
  bool wrote = false;
};

ToolResult RunCrunch(const std::string& source) {
  // The process id and the test's name keep tests that run at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("art_test_" + std::to_string(::getpid()) + "_" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  const std::filesystem::path in = dir / "s.screen", out = dir / "s.cpp", err = dir / "err";
  // The stream is a temporary and closes at the end of this statement, so the tool finds the whole
  // source in the file.
  std::ofstream(in, std::ios::binary) << source;
  const std::string command = std::string(CRUNCH_TOOL) + " --screen S --source " + in.string() +
                              " --output " + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  ToolResult result;
  // std::system returns a wait status, not the exit code, so the code has to be taken out of it.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream e(err);
  result.messages.assign(std::istreambuf_iterator<char>(e), {});
  // Only the path's own name, so that the messages can be compared.
  for (std::size_t at; (at = result.messages.find(in.string())) != std::string::npos;)
    result.messages.replace(at, in.string().size(), "s.screen");
  // Looked up before the directory is removed. The removal also matters to the next call in the
  // same test, which uses the same path and would otherwise find this run's output.
  result.wrote = std::filesystem::exists(out);
  std::filesystem::remove_all(dir);
  return result;
}

TEST(CrunchTool, WritesAScreenThatKeepsEveryRuleAndReportsEachBreachAsFileLine) {
  const std::string layout = "[layout]\nrows: 2\nrow 1: 3 cells\nrow 2: 2 cells\n";
  struct Case {
    const char* what;
    std::string source;
    std::string messages;  // "" when accepted
  };
  // A breach in a row is reported at that row's line under [text], a wrong row count at the
  // "rows:" line (2), and a bad layout rule at its own line. A missing section has no line, so
  // only the file is named.
  const std::vector<Case> cases = {
      {"accepted", layout + Source({"abc", "de"}), ""},
      {"no layout", Source({"abc", "de"}), "s.screen: the [layout] section is missing\n"},
      {"a broken layout rule", "[layout]\nrows: 2\nrow 3: 1 cells\n" + Source({"abc", "de"}),
       "s.screen:3: [layout]: expected \"row R:\" or \"rows R-S:\" with rows 1-2\n"},
      {"a row of the wrong size", layout + Source({"abc", "def"}),
       "s.screen:7: row 2: holds 3 cells; this row holds 2\n"},
      {"a row count unlike the layout", layout + Source({"abc"}),
       "s.screen:2: the image holds 1 row; its layout has 2 rows\n"},
      {"faint text", layout + Source({"abc", "de"}, 'B', '3'),
       "s.screen:6: row 1: columns 1-3: \"abc\" is light cyan on cyan, contrast 2.34:1, text "
       "needs 2.5:1\ns.screen:7: row 2: columns 1-2: \"de\" is light cyan on cyan, contrast "
       "2.34:1, text needs 2.5:1\n"},
  };
  for (const Case& c : cases) {
    const ToolResult r = RunCrunch(c.source);
    // Accepted means status 0, an output file and silence together; a refused source must leave no
    // output file behind.
    EXPECT_EQ(r.status == 0, c.messages.empty()) << c.what;
    EXPECT_EQ(r.wrote, c.messages.empty()) << c.what;
    EXPECT_EQ(r.messages, c.messages) << c.what;
  }
}

}  // namespace
