/*
 * Runs the whole questionnaire on scripted keys and checks it from two sides: the prompts visible
 * in the recorded frames and the answers left in the record. All keys are queued before the run
 * starts, so each answer goes to whichever question is asked next, and a list that doesn't match
 * the branches taken shifts the later answers into the wrong fields. The prompts are recovered
 * from the screen cells, which ties these tests to the bar's layout as well as to the order of the
 * questions.
 */
#include "appform/questionnaire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appform/application_file.h"
#include "appform/prompt_bars.h"
#include "harness.h"

namespace appform {
namespace {

using testing::Harness;

// The prompt shown in a frame's question bar, read off the screen.
std::string PromptOnScreen(const platform::HeadlessTextDisplay::Frame& f) {
  for (int r = 0; r < 25; ++r) {
    // A row takes 160 bytes, with characters at the even ones. The frame's edge, 179, together
    // with the letter Q picks the middle row of the question bar; the answer bar has the same edge
    // but starts with A.
    if (f.cells[r * 160 + 20 * 2] != 179 || f.cells[r * 160 + 23 * 2] != 'Q') continue;
    std::string s;
    for (int c = 23; c < 23 + 37; ++c) s.push_back(static_cast<char>(f.cells[r * 160 + c * 2]));
    // The 37 cells also hold the filler after the prompt, so the text is cut behind its question
    // mark. Without one, find gives npos, adding 1 wraps to 0, and the result is empty.
    return s.substr(0, s.find('?') + 1);
  }
  // Reached when the answer bar covers the question bar as they cross; AskAll skips such frames.
  return "";
}

// Runs the questionnaire on one key line per question; returns the prompts
// in the order they were first shown.
std::vector<std::string> AskAll(Harness& h, const std::vector<std::string>& answers) {
  for (const std::string& a : answers) h.keys.Add(a + "\r");
  RunQuestionnaire(h.app);
  std::vector<std::string> prompts;
  for (const auto& f : h.display.frames) {
    std::string p = PromptOnScreen(f);
    // A prompt stays up for several frames and counts once, even when covered frames interrupt it.
    // A question answered by Enter alone has a single frame, so it would be missed if the bars
    // crossed just then. In both_empty the first four answers take 2 + 2 + 3 + 2 frames, which
    // puts the empty fifth at index 9, one before the crossing at 10.
    if (!p.empty() && (prompts.empty() || prompts.back() != p)) prompts.push_back(p);
  }
  return prompts;
}

struct BranchCase {
  const char* name;
  std::string programming, sysop;
  int questions;
  bool first_open, second_open;
  friend void PrintTo(const BranchCase& c, std::ostream* os) { *os << c.name; }
};

class Branches : public ::testing::TestWithParam<BranchCase> {};

TEST_P(Branches, AYesAnywhereOpensTheFollowUps) {
  const BranchCase& c = GetParam();
  Harness h;
  // Answers are handed out in asking order; the branch questions get theirs
  // only when asked.
  std::vector<std::string> answers = {"h", "p", "ph", "n", c.programming};
  // These must be queued exactly when the branch opens: left out, the follow-ups would swallow
  // "ld" and the answers behind it.
  if (c.first_open) answers.insert(answers.end(), {"lang", "vga"});
  answers.insert(answers.end(), {"ld", c.sysop});
  if (c.second_open) answers.insert(answers.end(), {"board", "num", "site"});
  const auto prompts = AskAll(h, answers);
  EXPECT_EQ(static_cast<int>(prompts.size()), c.questions);
  EXPECT_EQ(h.keys.left(), 0u);
  const ApplicationRecord& r = h.app.Record;
  EXPECT_EQ(r.languages == NotApplicable, !c.first_open);
  EXPECT_EQ(r.vgaProgramming == NotApplicable, !c.first_open);
  EXPECT_EQ(r.boardName == NotApplicable, !c.second_open);
  EXPECT_EQ(r.boardNumber == NotApplicable, !c.second_open);
  EXPECT_EQ(r.site == NotApplicable, !c.second_open);
  EXPECT_EQ(r.longDistanceCalls.view(), "ld");
  EXPECT_EQ(r.sysOp.view(), c.sysop);
}

// Seven questions are always asked; the first branch adds 2 and the second 3, hence 9, 10 or 12. A
// y counts in any place and either case, so "no way" opens its branch while "nope" doesn't.
INSTANTIATE_TEST_SUITE_P(
    Answers, Branches,
    ::testing::Values(BranchCase{"both_empty", "", "", 7, false, false},
                      BranchCase{"okay_and_no_way", "okay", "no way", 12, true, true},
                      BranchCase{"capital_Y_first_only", "Yes", "nope", 9, true, false},
                      BranchCase{"second_only", "n", "sure, why not? y", 10, false, true},
                      BranchCase{"n_and_nope", "n", "nope", 7, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Questionnaire, AsksInOrderAndStoresEachAnswerInItsField) {
  Harness h;
  const std::string longest(34, 'L');
  // Most answers are the number of their question, so a swapped field shows up at once. The fifth
  // and ninth must contain a y to have all twelve asked, and the first fills the 34 characters an
  // answer can hold.
  const auto prompts =
      AskAll(h, {longest, "2", "3", "4", "y", "6", "7", "8", "y", "10", "11", "12"});
  const std::vector<std::string> expected = {"Q. What is your handle?",
                                             "Q. What position R U applying for?",
                                             "Q. Number where U can be reached?",
                                             "Q. Who shall I ask for?",
                                             "Q. Can U program?",
                                             "Q. What languages do U know?",
                                             "Q. Can U program in VGA?",
                                             "Q. Can U call long-distance?",
                                             "Q. Do you (help) run a board?",
                                             "Q. What is the name of UR board?",
                                             "Q. What is the number & NUP?",
                                             "Q. Would U like 2 B a NuX site?"};
  EXPECT_EQ(prompts, expected);
  const ApplicationRecord& r = h.app.Record;
  EXPECT_EQ(r.handle.view(), longest);
  EXPECT_EQ(r.position.view(), "2");
  EXPECT_EQ(r.phone.view(), "3");
  EXPECT_EQ(r.contactName.view(), "4");
  EXPECT_EQ(r.programming.view(), "y");
  EXPECT_EQ(r.languages.view(), "6");
  EXPECT_EQ(r.vgaProgramming.view(), "7");
  EXPECT_EQ(r.longDistanceCalls.view(), "8");
  EXPECT_EQ(r.sysOp.view(), "y");
  EXPECT_EQ(r.boardName.view(), "10");
  EXPECT_EQ(r.boardNumber.view(), "11");
  EXPECT_EQ(r.site.view(), "12");
  // The bars start at column 20, rows 2 and 22.
  EXPECT_EQ(PromptOnScreen(h.display.frames[0]), expected[0]);
  // Rows and columns count from 1 in the comment but from 0 in the cells; 223 is the character in
  // the bar's top left corner.
  EXPECT_EQ(h.display.frames[0].cells[(2 - 1) * 160 + 19 * 2], 223);
  EXPECT_EQ(h.display.frames[0].cells[(22 - 1) * 160 + 19 * 2], 223);
  // The file was written at the end.
  EXPECT_EQ(h.ReadFile("NuX.App").size(), FormatApplication(r).size());
}

TEST(Questionnaire, NotApplicableIsTheShadedMark) {
  EXPECT_EQ(NotApplicable.view(), "\xB0\xB1\xB2\xDB N/A \xDB\xB2\xB1\xB0");
  // Four shading bytes, the five of " N/A " with its spaces, and four more.
  EXPECT_EQ(NotApplicable.size(), 13u);
}

}  // namespace
}  // namespace appform
