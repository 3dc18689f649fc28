#include "appform/choreography.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "appform/art.h"
#include "appform/text_screen.h"
#include "harness.h"

namespace appform {
namespace {

using testing::Harness;
using Frame = platform::HeadlessTextDisplay::Frame;

// A two-row image: 'a' cells on its first row, 'b' on its second.
const std::vector<std::uint8_t> kTwoRows = {15, 26, 79, 'a', 24, 26, 79, 'b', 24, 24};

// The screen row (1-based) on which a frame shows the image's first row, or 0.
int RowOfA(const Frame& f) {
  for (int r = 0; r < 25; ++r)
    if (f.cells[r * 160] == 'a') return r + 1;
  return 0;
}

std::vector<platform::Micros> Waits(const Harness& h, platform::Micros end) {
  std::vector<platform::Micros> waits;
  for (std::size_t i = 0; i < h.display.frames.size(); ++i)
    waits.push_back((i + 1 < h.display.frames.size() ? h.display.frames[i + 1].at : end) -
                    h.display.frames[i].at);
  return waits;
}

TEST(Choreography, SlideInRisesAndBouncesTwice) {
  Harness h;
  SetupTextScreen(h.app);
  SlideIn(h.app, kTwoRows);
  ASSERT_EQ(h.display.frames.size(), 45u);
  std::vector<int> rows;
  for (const Frame& f : h.display.frames) rows.push_back(RowOfA(f));
  std::vector<int> expected;
  auto run = [&](int from, int to) {
    for (int r = from;; r += (to > from ? 1 : -1)) {
      expected.push_back(r);
      if (r == to) break;
    }
  };
  run(25, 12), run(12, 6), run(6, 1), run(1, 6), run(6, 1), run(1, 3), run(3, 1);
  EXPECT_EQ(rows, expected);
  const auto waits = Waits(h, h.clock.Now());
  EXPECT_EQ(std::accumulate(waits.begin(), waits.end(), platform::Micros{0}), 845'000);
  EXPECT_EQ(waits[0], 30'000);
  EXPECT_EQ(waits[14], 20'000);
  EXPECT_EQ(waits[44], 5'000);
  for (const Frame& f : h.display.frames) EXPECT_FALSE(f.cursor.Visible());
  // Without a clear, the rising image leaves its second row behind it; from
  // the third segment on every frame starts from a cleared screen.
  EXPECT_EQ(h.display.frames[1].cells[24 * 160], 'b');  // drawn on row 25 by frame 2, then kept
  EXPECT_EQ(h.display.frames[5].cells[24 * 160], 'b');
  EXPECT_EQ(h.display.frames[21].cells[7 * 160], ' ');   // image on rows 6 and 7; row 8 blank
  EXPECT_EQ(h.display.frames[21].cells[24 * 160], ' ');  // and what was left on row 25 is gone
}

TEST(Choreography, SlideOutFallsUntilOnlyTheFirstRowShows) {
  Harness h;
  SetupTextScreen(h.app);
  SlideOut(h.app, kTwoRows);
  ASSERT_EQ(h.display.frames.size(), 28u);
  EXPECT_EQ(RowOfA(h.display.frames.front()), 1);
  EXPECT_EQ(RowOfA(h.display.frames.back()), 25);
  const auto waits = Waits(h, h.clock.Now());
  EXPECT_EQ(std::accumulate(waits.begin(), waits.end(), platform::Micros{0}), 281'000);
  // Every frame clears first: nothing of the earlier rows stays.
  const Frame& last = h.display.frames.back();
  for (int i = 0; i < 24 * 160; i += 2) ASSERT_EQ(last.cells[i], ' ');
}

TEST(Choreography, TheFirstFrameShowsOnlyTheInfoScreensFirstRowOnRow25) {
  Harness h;
  SetupTextScreen(h.app);
  SlideIn(h.app, InfoScreen());
  const Frame& first = h.display.frames.front();
  for (int i = 0; i < 24 * 160; i += 2) ASSERT_EQ(first.cells[i], ' ') << "cell " << i / 2;
  int drawn = 0;
  for (int c = 0; c < 80; ++c)
    drawn += first.cells[24 * 160 + 2 * c + 1] != 0x0F || first.cells[24 * 160 + 2 * c] != ' ';
  EXPECT_GT(drawn, 0);
  // While the image rises without a clear, the screen row under its empty
  // 14th row still shows its 13th row as the frame before drew it there.
  const Frame& seg1_late = h.display.frames[13];  // image at row 12: its 14th row falls on row 25
  const Frame& prev = h.display.frames[12];       // image at row 13: its 13th row on row 25
  for (int c = 0; c < 160; ++c)
    ASSERT_EQ(seg1_late.cells[24 * 160 + c], prev.cells[24 * 160 + c]) << c;
  const Frame& seg3 = h.display.frames[21];  // third segment, image at row 6: 14th row on row 19
  for (int c = 0; c < 160; c += 2) ASSERT_EQ(seg3.cells[18 * 160 + c], ' ') << c;
}

TEST(Choreography, AWholeRunPlaysEveryScreenAndEndsOnABlankScreen) {
  Harness h;
  // Keys typed while the opening screens play wait for the first question:
  // this Enter answers it with nothing.
  h.keys.Add("\r");
  h.keys.Add("cyb\rcoder\r1\r2\rn\rn\r");
  // Keys after the last answer stay unread.
  h.keys.Add("left over", 60'000'000);
  EXPECT_EQ(RunAppform(h.app), 0);
  EXPECT_EQ(h.app.Record.handle.view(), "");
  EXPECT_EQ(h.app.Record.position.view(), "cyb");
  EXPECT_EQ(h.keys.left(), 9u);

  // 7 questions; a key was always waiting, so one bar frame per key: 19.
  const std::size_t expected_frames = 45 + 1 + 28 + 45 + 1 + 19 + 1 + 45 + 1 + 28;
  EXPECT_EQ(h.display.frames.size(), expected_frames);
  // The answer bar's row falls from 22 to 4 over those frames.
  const platform::Micros bar_waits = 4 * (22 + 4) * 19 / 2 * 1000;
  const platform::Micros all_waits = (845 + 5000 + 281) * 1000 + (845 + 50) * 1000 + bar_waits +
                                     100'000 + (845 + 5000 + 281) * 1000;
  EXPECT_EQ(h.clock.Now(), all_waits);

  // The last frame: blank, the closing screen's first row on row 25 writes
  // nothing; then the cursor goes to column 1 of row 25.
  for (std::size_t i = 0; i < platform::kVisibleTextBytes; i += 2)
    ASSERT_EQ(h.pc.video.Visible()[i], ' ');
  EXPECT_EQ(h.pc.cursor(), (platform::TextCursor{24, 0}));
  EXPECT_EQ(h.pc.video_mode(), 0x03);
  // The answers in NuX.App: the follow-up questions were not asked (no "y").
  const std::string field_end = " \xF0\xCD\xC4\r\n";
  const std::string field = "\xC4\xCD\xF0 ";
  const std::string na = "\xB0\xB1\xB2\xDB N/A \xDB\xB2\xB1\xB0";
  std::string divider;
  for (int i = 0; i < 16; ++i) divider += "\xFA\xF9.\xF9";
  divider += "\r\n";
  const std::string expected_file =
      "                   \xFA\xF9\xFE NuX Application \xFE\xF9\xFA\r\n\r\n" + field +
      "Handle: " + field_end + field + "Position: cyb" + field_end + field + "Phone: coder" +
      field_end + field + "Name: 1" + field_end + field + "LD Calls: n" + field_end + divider +
      field + "Programming: 2" + field_end + field + "Languages: " + na + field_end + field +
      "VGA Programming: " + na + field_end + divider + field + "SysOp: n" + field_end + field +
      "Board Name: " + na + field_end + field + "Board Number & NUP: " + na + field_end + field +
      "NuX Site: " + na + field_end + divider +
      "\r\n"
      "NOTE:  If you are applying for NuX membership, make sure to\r\n"
      "       include some samples of your work.  Any furthur comments\r\n"
      "       can be appended below:\r\n"
      "\r\n"
      "    NO COMMENT INCLUDED\r\n";
  const std::vector<std::uint8_t> file = h.ReadFile("NuX.App");
  EXPECT_EQ(std::string(file.begin(), file.end()), expected_file);

  // The logo screen is intact under the bars when the questionnaire returns.
  const Frame& before_questions = h.display.frames[45 + 1 + 28 + 45];          // the 50 ms rest
  const Frame& after_questions = h.display.frames[45 + 1 + 28 + 45 + 1 + 19];  // the 100 ms wait
  EXPECT_EQ(before_questions.cells, after_questions.cells);
}

}  // namespace
}  // namespace appform
