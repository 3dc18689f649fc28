// The text-mode font: the shipped glyphs join up on the screen, and the font
// tool refuses a source whose box lines or blocks would leave a gap.

#include "platform/font/text_font.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "built_files.h"
#include "platform/text_pc/text_raster.h"

namespace platform {
namespace {

// A frame of the shipped font with some cells set; white on blue.
struct Screen {
  TextMemory memory;
  TextFrame frame{};
  explicit Screen(const std::vector<std::string>& rows) {
    memory.FillCells(0, 80 * 25, ' ', 0x1F);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        memory.Write(static_cast<std::int64_t>(r * 160 + c * 2),
                     static_cast<std::uint8_t>(rows[r][c]));
      }
    }
    RasterizeText(memory, TextCursor{25, 80}, BlinkPhase{}, TextFont8x16(), frame);
  }
  bool Lit(int x, int y) const { return frame[static_cast<std::size_t>(y * 720 + x)] == 0x0F; }
};

TEST(TextFontTest, BoxLinesAndBlocksRunOnWithoutAGap) {
  // ╔═╦═╗ / ║ ║ ║ / ╚═╩═╝ and ┌─┐ / └─┘, then a bar of full blocks.
  const Screen screen({"\xC9\xCD\xCB\xCD\xBB \xDA\xC4\xBF", "\xBA \xBA \xBA \xC0\xC4\xD9",
                       "\xC8\xCD\xCA\xCD\xBC", "\xDB\xDB\xDB\xDC\xDC\xDF\xDF"});
  // Every pixel column from the left edge of ╔ to the right edge of ╗ has the
  // top double line lit on some row of the top cell row, and the single box's
  // top line has no gap from ┌ to ┐.
  auto row_lit_across = [&](int y, int x0, int x1) {
    for (int x = x0; x <= x1; ++x) {
      if (!screen.Lit(x, y)) return false;
    }
    return true;
  };
  auto some_row_lit_across = [&](int cell_row, int x0, int x1) {
    for (int line = 0; line < 16; ++line) {
      if (row_lit_across(cell_row * 16 + line, x0, x1)) return true;
    }
    return false;
  };
  auto some_column_lit_down = [&](int x, int y0, int y1) {
    for (int dx = 0; dx < 9; ++dx) {
      bool all = true;
      for (int y = y0; y <= y1; ++y) all = all && screen.Lit(x + dx, y);
      if (all) return true;
    }
    return false;
  };
  EXPECT_TRUE(some_row_lit_across(0, 4, 4 * 9 + 4)) << "top of the double box";
  EXPECT_TRUE(some_row_lit_across(2, 4, 4 * 9 + 4)) << "bottom of the double box";
  EXPECT_TRUE(some_row_lit_across(0, 6 * 9 + 4, 8 * 9 + 4)) << "top of the single box";
  EXPECT_TRUE(some_row_lit_across(1, 6 * 9 + 4, 8 * 9 + 4)) << "bottom of the single box";
  for (int column : {0, 2, 4}) {
    EXPECT_TRUE(some_column_lit_down(column * 9, 12, 2 * 16 + 4)) << "side " << column;
  }
  EXPECT_TRUE(some_column_lit_down(6 * 9, 8, 16 + 8)) << "left side of the single box";
  // The full and half blocks: one solid band, the ninth columns included.
  EXPECT_TRUE(row_lit_across(3 * 16 + 7, 0, 3 * 9 - 1) &&
              row_lit_across(3 * 16 + 7, 5 * 9, 7 * 9 - 1));
  EXPECT_TRUE(row_lit_across(3 * 16 + 8, 0, 5 * 9 - 1));
  for (int y = 3 * 16; y < 4 * 16; ++y) EXPECT_TRUE(screen.Lit(8, y) && screen.Lit(17, y));
}

TEST(TextFontTest, LettersAndDigitsAreDistinctAndKeepTheLinesApart) {
  // Rows 0 and 15 are the gap between text lines for every letter and digit.
  const auto font = TextFont8x16();
  std::vector<std::string> seen;
  for (int code = 0x21; code <= 0x7E; ++code) {
    std::string glyph(font.begin() + code * 16, font.begin() + code * 16 + 16);
    const bool alnum = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
                       (code >= 'a' && code <= 'z');
    if (alnum) {
      EXPECT_EQ(glyph[0], 0) << char(code);
      EXPECT_EQ(glyph[15], 0) << char(code);
    }
    for (const std::string& other : seen) EXPECT_NE(glyph, other) << char(code);
    seen.push_back(glyph);
  }
}

class FontToolRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(TEXT_FONT_SOURCE);
    std::stringstream text;
    text << in.rdbuf();
    std::string line;
    while (std::getline(text, line)) lines_.push_back(line);
    dir_ =
        std::filesystem::temp_directory_path() / ("text_font_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The shipped source with row `row` of code `code` replaced.
  std::string Edited(int code, int row, const std::string& cells) const {
    std::vector<std::string> lines = lines_;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("code " + std::to_string(code) + " ", 0) == 0) {
        if (row >= 0) lines[i + 1 + static_cast<std::size_t>(row)] = cells;
        break;
      }
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  // Exit status and standard error of the tool on a source.
  int Run(const std::string& source, std::string* errors) {
    const auto path = dir_ / "font.txt";
    const auto out = dir_ / "font.cpp";
    const auto err = dir_ / "errors.txt";
    std::ofstream(path, std::ios::binary) << source;
    std::filesystem::remove(out);
    const std::string command = std::string(FONT_TOOL) + " --text " + path.string() + " --out " +
                                out.string() + " 2>" + err.string();
    const int status = std::system(command.c_str());
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    *errors = text.str();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_EQ(std::filesystem::exists(out), code == 0);
    return code;
  }

  std::vector<std::string> lines_;
  std::filesystem::path dir_;
};

TEST_F(FontToolRun, RefusesEveryGapInTheJoins) {
  struct Case {
    const char* what;
    int code, row;
    const char* cells;
    const char* reported;  // "" when accepted
  };
  const Case cases[] = {
      {"the shipped font", 0, -1, "", ""},
      {"a letter changed", 65, 0, "#.......", ""},
      {"╔ stops short of its right edge", 201, 6, "..#####.", "code 201: right edge"},
      {"┬ lets a pixel stray onto its dark top", 194, 0, "#.......", "code 194: top edge"},
      {"└ loses its line up", 192, 0, "........", "code 192: top edge"},
      {"═ with a gap", 205, 6, "###.####", "code 205: a horizontal line"},
      {"│ bent", 179, 9, "..##....", "code 179: a vertical line"},
      {"▄ a row short", 220, 8, "........", "code 220: the lower half block"},
      {"▐ a column wide", 222, 3, "...#####", "code 222: the right half block"},
      {"▒ not tiling", 177, 15, "#.#.#.#.", "code 177: a shade"},
  };
  for (const Case& c : cases) {
    std::string errors;
    const int status = Run(Edited(c.code, c.row, c.cells), &errors);
    if (*c.reported == '\0') {
      EXPECT_EQ(status, 0) << c.what << ": " << errors;
    } else {
      EXPECT_EQ(status, 1) << c.what;
      EXPECT_NE(errors.find(c.reported), std::string::npos) << c.what << ": " << errors;
      EXPECT_NE(errors.find("font.txt:"), std::string::npos) << c.what << ": " << errors;
    }
  }
}

}  // namespace
}  // namespace platform
