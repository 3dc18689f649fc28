// The intro's terminal display, piece by piece: which retraces are drawn, the
// terminal's kind of picture, where the picture goes, and the keys.

#include "platform/chafa/terminal_picture.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/chafa/chafa_display.h"
#include "platform/chafa/frame_pacer.h"
#include "platform/vga_pc/retrace.h"

namespace {

using platform::FramePacer;
using platform::Micros;

// Offers the pacer the retraces that `seen` says the program sees, on the
// PC's own retrace times, with the terminal still busy for `busy_for` after
// each frame drawn. Gives the numbers of the retraces drawn.
std::vector<int> Drawn(int retraces, int every, Micros busy_for) {
  const platform::RetraceTimer timer(0);
  FramePacer pacer(platform::kTerminalFrameInterval);
  std::vector<int> drawn;
  Micros busy_until = 0;
  for (int n = 0; n < retraces; n += every) {
    const Micros now = timer.EdgeTime(2 * n);
    if (pacer.Take(now, now < busy_until)) {
      drawn.push_back(n);
      busy_until = now + busy_for;
    }
  }
  EXPECT_EQ(pacer.drawn(), drawn.size());
  EXPECT_EQ(pacer.drawn() + pacer.dropped(),
            static_cast<std::uint64_t>((retraces + every - 1) / every));
  return drawn;
}

TEST(FramePacer, DrawsEveryOtherRetraceOfTheSeventyHertzClock) {
  const std::vector<int> drawn = Drawn(700, 1, 0);
  ASSERT_EQ(drawn.size(), 350u);
  for (std::size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], static_cast<int>(2 * i));
}

TEST(FramePacer, DropsFramesWhileTheTerminalIsBusyAndKeepsAnEvenRhythm) {
  // Busy until just after the fifth retrace that follows a frame: the sixth
  // is drawn.
  const std::vector<int> drawn = Drawn(700, 1, 5 * 14'268 + 1'000);
  ASSERT_GT(drawn.size(), 100u);
  for (std::size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], static_cast<int>(6 * i));
  // A program that sees only every third retrace has each of them drawn.
  EXPECT_EQ(Drawn(300, 3, 0).size(), 100u);
}

TEST(FramePacer, AFrameDelayedByOneRetraceKeepsTheRhythm) {
  const platform::RetraceTimer timer(0);
  FramePacer pacer(platform::kTerminalFrameInterval);
  EXPECT_TRUE(pacer.Take(timer.EdgeTime(0), false));
  EXPECT_FALSE(pacer.Take(timer.EdgeTime(2 * 2), true));  // due, but busy
  EXPECT_TRUE(pacer.Take(timer.EdgeTime(2 * 3), false));  // drawn a retrace late
  EXPECT_TRUE(pacer.Take(timer.EdgeTime(2 * 4), false));  // and the next on time
  EXPECT_FALSE(pacer.Take(timer.EdgeTime(2 * 5), false));
  EXPECT_TRUE(pacer.Take(timer.EdgeTime(2 * 6), false));
}

TEST(TerminalPicture, TheEnvironmentChoosesTheFormat) {
  using platform::PictureColours;
  using platform::PictureFormat;
  using platform::PictureKind;
  struct Case {
    std::vector<std::string_view> environment;
    PictureFormat format;
  };
  const Case cases[] = {
      {{"TERM=xterm-256color"}, {PictureKind::kSymbols, PictureColours::k256}},
      {{"TERM=xterm-256color", "COLORTERM=truecolor"},
       {PictureKind::kSymbols, PictureColours::kDirect}},
      {{"TERM=xterm-kitty", "COLORTERM=truecolor"}, {PictureKind::kKitty, PictureColours::kDirect}},
      {{"TERM=xterm-256color", "KITTY_WINDOW_ID=1"}, {PictureKind::kKitty, PictureColours::k256}},
      {{"TERM=foot"}, {PictureKind::kSixels, PictureColours::k256}},
      {{"TERM=xterm-256color", "TERM_PROGRAM=WezTerm", "COLORTERM=24bit"},
       {PictureKind::kSixels, PictureColours::kDirect}},
      // tmux and screen pass no graphics on, whatever terminal they run in.
      {{"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0", "KITTY_WINDOW_ID=1"},
       {PictureKind::kSymbols, PictureColours::k256}},
      {{"TERM=screen.xterm-256color", "COLORTERM=truecolor"},
       {PictureKind::kSymbols, PictureColours::kDirect}},
      {{}, {PictureKind::kSymbols, PictureColours::k256}},
  };
  for (const Case& c : cases) {
    const PictureFormat format = platform::DetectPictureFormat(c.environment);
    EXPECT_EQ(format, c.format) << (c.environment.empty() ? "" : c.environment.front());
  }
}

TEST(TerminalPicture, FourByThreeCentredInTheTerminal) {
  using platform::CellBox;
  struct Case {
    platform::TerminalSize size;
    int cell_width, cell_height;
    bool spare_last_row;
    CellBox box;
  };
  const Case cases[] = {
      {{80, 25}, 0, 0, false, {6, 0, 67, 25}},     // cells taken as 1:2
      {{160, 50}, 0, 0, false, {13, 0, 133, 50}},  //
      {{80, 50}, 0, 0, false, {0, 10, 80, 30}},    // too narrow: full width
      {{80, 25}, 10, 20, true, {8, 0, 64, 24}},    // graphics: the bottom row kept free
      {{100, 30}, 8, 16, false, {10, 0, 80, 30}},  // pixel sizes from the terminal
      {{1, 1}, 0, 0, true, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::FitPicture(c.size, c.cell_width, c.cell_height, c.spare_last_row), c.box)
        << c.size.columns << "x" << c.size.rows;
  }
}

}  // namespace
