/*
 * Runs the screen routines on a harness's in-memory PC and compares video memory, byte by byte,
 * with a copy taken earlier. Scribble first fills the memory with a pattern, so that cells left
 * uncleared or restored to the wrong place show up. The tests go from clearing, through one saved
 * block, to two that overlap.
 */
#include "appform/text_screen.h"

#include <gtest/gtest.h>

#include "appform/crunched.h"
#include "harness.h"

namespace appform {
namespace {

using testing::Harness;

// Distinct bytes in every cell, attributes included.
void Scribble(platform::TextMemory& video) {
  // The pattern repeats only after 256 bytes, so a shift by one cell (2 bytes) or one row (160)
  // changes every byte.
  for (int i = 0; i < 4000; ++i) video.Write(i, static_cast<std::uint8_t>(i * 7 + 3));
}

TEST(TextScreen, SetupClearsToWhiteOnBlackAndHidesTheCursor) {
  Harness h;
  Scribble(h.pc.video);
  SetupTextScreen(h.app);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      ASSERT_EQ(h.pc.video.CharAt(r, c), ' ');
      ASSERT_EQ(h.pc.video.AttrAt(r, c), 0x0F);
    }
  EXPECT_EQ(h.pc.video_mode(), 0x03);
  EXPECT_FALSE(h.pc.cursor().Visible());
  EXPECT_EQ(h.pc.cursor(), (platform::TextCursor{25, 80}));

  const platform::TextMemory after_setup = h.pc.video;
  // Marks the screen again; without this, a ClearScreen that did nothing would pass.
  DecodeCrunched(h.pc.video, std::vector<std::uint8_t>{4, 17, 'x', 26, 200, 0xDB}, 0);
  ClearScreen(h.app);
  EXPECT_TRUE(std::ranges::equal(h.pc.video.Visible(), after_setup.Visible()));
  EXPECT_EQ(h.pc.cursor(), (platform::TextCursor{0, 0}));
}

TEST(TextScreen, SaveThenRestoreGivesTheBlockBack) {
  Harness h;
  Scribble(h.pc.video);
  const platform::TextMemory before = h.pc.video;
  // SaveBlock takes column, then row; CellOffset takes row, then column.
  SaveBlock(h.pc.video, h.app.QuestionBarSave, 20, 7);
  h.pc.video.FillCells(CellOffset(6, 1), 80 * 5, 'Z', 0x4E);  // over and around the block
  RestoreBlock(h.pc.video, h.app.QuestionBarSave, 20, 7);
  for (int r = 7; r <= 9; ++r)
    for (int c = 20; c <= 64; ++c) {
      ASSERT_EQ(h.pc.video.Read(CellOffset(r, c)), before.Read(CellOffset(r, c)));
      ASSERT_EQ(h.pc.video.Read(CellOffset(r, c) + 1), before.Read(CellOffset(r, c) + 1));
    }
  EXPECT_EQ(h.pc.video.CharAt(5, 19), 'Z');  // just left of the block: not restored
}

TEST(TextScreen, OverlappingBlocksRestoreInEitherOrder) {
  for (bool question_first : {true, false}) {
    Harness h;
    Scribble(h.pc.video);
    const platform::TextMemory before = h.pc.video;
    // The bars share row 13. Both blocks are saved before either bar is drawn, so both hold the
    // original row; an answer block saved after the question bar was drawn would bring that bar's
    // last row back.
    SaveBlock(h.pc.video, h.app.QuestionBarSave, 20, 11);
    SaveBlock(h.pc.video, h.app.AnswerBarSave, 20, 13);
    DecodeCrunched(h.pc.video, h.app.QuestionBar, CellOffset(11, 20));
    DecodeCrunched(h.pc.video, h.app.AnswerBar, CellOffset(13, 20));
    if (question_first) {
      RestoreBlock(h.pc.video, h.app.QuestionBarSave, 20, 11);
      RestoreBlock(h.pc.video, h.app.AnswerBarSave, 20, 13);
    } else {
      RestoreBlock(h.pc.video, h.app.AnswerBarSave, 20, 13);
      RestoreBlock(h.pc.video, h.app.QuestionBarSave, 20, 11);
    }
    EXPECT_TRUE(std::ranges::equal(h.pc.video.Visible(), before.Visible()))
        << (question_first ? "question bar first" : "answer bar first");
  }
}

}  // namespace
}  // namespace appform
