#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/size_wait.h"

namespace platform {
namespace {

// What the frame draws, after the clear screen it starts with: every
// position sequence and the text after it.
std::string Drawn(const std::string& frame) {
  const std::string clear = "\x1b[2J";
  const std::size_t start = frame.find(clear);
  const std::size_t end = frame.rfind("\x1b[?2026l");
  if (start == std::string::npos || end == std::string::npos) return "(not a frame)";
  return frame.substr(start + clear.size(), end - start - clear.size());
}

TEST(SizeMessageFrame, CentresWrapsAndShowsOnlyPrintableAscii) {
  struct Case {
    std::vector<std::string> lines;
    TerminalSize size;
    std::string drawn;
  };
  const Case cases[] = {
      // Two lines in the middle of 40x10: rows 5 and 6 (from 1).
      {{"too small", "80x25"}, {40, 10}, "\x1b[5;16Htoo small\x1b[6;18H80x25"},
      // A line too long is broken at its spaces, each part centred.
      {{"This terminal is 20x5."}, {20, 5}, "\x1b[2;3HThis terminal is\x1b[3;8H20x5."},
      {{"The application form needs at least 80x25:"},
       {40, 10},
       "\x1b[5;3HThe application form needs at least\x1b[6;18H80x25:"},
      // A word wider than the terminal is broken at the edge, from column 1.
      {{"0123456789"}, {4, 3}, "\x1b[1;1H0123\x1b[2;1H4567\x1b[3;2H89"},
      // More lines than rows: the first ones, from the top.
      {{"a", "b", "c"}, {10, 2}, "\x1b[1;5Ha\x1b[2;5Hb"},
      // Control bytes (DEL among them) and bytes past ASCII never reach the
      // terminal.
      {{"a\x1b[31m\tb\xc3\xa9\x7f"}, {20, 1}, "\x1b[1;5Ha?[31m?b???"},
  };
  for (const Case& c : cases) {
    const std::string frame = SizeMessageFrame(c.lines, c.size);
    EXPECT_EQ(Drawn(frame), c.drawn) << c.lines.front();
    EXPECT_EQ(frame.rfind("\x1b[?2026h", 0), 0u) << "one synchronised update";
  }
}

}  // namespace
}  // namespace platform
