#include "appform/prompt_bars.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "appform/crunched.h"
#include "appform/text_screen.h"
#include "harness.h"

namespace appform {
namespace {

using testing::Harness;

// A background with a different byte in every cell, so any damage shows.
void Background(Harness& h) {
  for (int i = 0; i < 4000; i += 2) {
    h.pc.video.Write(i, static_cast<std::uint8_t>(33 + (i / 2) % 90));
    h.pc.video.Write(i + 1, static_cast<std::uint8_t>((i / 2) % 128));
  }
}

std::string FieldText(const PromptBar& bar, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t k = from; k <= to; ++k) s.push_back(static_cast<char>(bar[k - 1]));
  return s;
}

TEST(PromptBar, DrawsTheFramedBarCellByCell) {
  Harness h;
  PromptBar bar = InitialQuestionBar();
  DecodeCrunched(h.pc.video, bar, CellOffset(1, 1));
  struct Span {
    int row, first, last;
    std::uint8_t character;  // 0: the field bytes
    std::uint8_t attribute;
  };
  const Span spans[] = {
      {1, 1, 1, 223, 0x78},   {1, 2, 2, 218, 0x78},   {1, 3, 43, 196, 0x7F},
      {1, 44, 44, 191, 0x7F}, {1, 45, 45, 223, 0x78}, {2, 1, 1, ' ', 0x78},
      {2, 2, 2, 179, 0x78},   {2, 3, 3, ' ', 0x78},   {2, 4, 4, ' ', 0x08},
      {2, 5, 41, 0, 0x0A},    {2, 42, 42, ' ', 0x0A}, {2, 43, 43, ' ', 0x7A},
      {2, 44, 44, 179, 0x7F}, {2, 45, 45, ' ', 0x7F}, {3, 1, 1, 220, 0x78},
      {3, 2, 2, 192, 0x78},   {3, 3, 43, 196, 0x78},  {3, 44, 44, 217, 0x7F},
      {3, 45, 45, 220, 0x78},
  };
  for (const Span& s : spans)
    for (int c = s.first; c <= s.last; ++c) {
      const std::uint8_t expected = s.character ? s.character : bar[c + 14 - 1];
      EXPECT_EQ(h.pc.video.CharAt(s.row - 1, c - 1), expected) << s.row << "," << c;
      EXPECT_EQ(h.pc.video.AttrAt(s.row - 1, c - 1), s.attribute) << s.row << "," << c;
    }
  EXPECT_EQ(h.pc.video.CharAt(0, 45), 0);  // 45 columns wide
  EXPECT_EQ(FieldText(bar, 19, 22), "\xF9\xFA\xF9\xFA");
  EXPECT_EQ(FieldText(InitialAnswerBar(), 19, 23), "A. \xFA\xF9");
}

TEST(AskQuestion, BarsBounceAndNeverDamageTheBackground) {
  Harness h;
  Background(h);
  const platform::TextMemory before = h.pc.video;
  PlaceBars(h.app);
  // The answer arrives after 81 frames: two full cycles and one frame.
  int frames = 0;
  platform::Micros waits = 0;
  std::vector<std::pair<int, int>> rows;
  // Keys only come at a time well past two cycles (2 x 1920 ms + 88 ms).
  h.keys.Add(13, 3'900'000);
  AskQuestion(h.app, "Q. Bounce?");
  // Each bar is found by its middle row: the frame's left edge in column 21
  // and the field's first letter, Q or A, in column 24.
  auto find_bar = [](const auto& cells, char letter) {
    for (int r = 0; r < 25; ++r)
      if (cells[r * 160 + 20 * 2] == 179 && cells[r * 160 + 23 * 2] == letter) return r;  // 0-based
    return -1;
  };
  for (const auto& f : h.display.frames) {
    rows.push_back({find_bar(f.cells, 'Q'), find_bar(f.cells, 'A')});
    ++frames;
  }
  waits = h.clock.Now();
  ASSERT_GE(frames, 81);
  // Middle rows are one below the top rows.
  EXPECT_EQ(rows[0], std::make_pair(2, 22));
  EXPECT_EQ(rows[1], std::make_pair(3, 21));
  EXPECT_EQ(rows[20], std::make_pair(22, 2));
  EXPECT_EQ(rows[21], std::make_pair(21, 3));
  EXPECT_EQ(rows[40], std::make_pair(2, 22));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int q = 2 + static_cast<int>(i % 40 <= 20 ? i % 40 : 40 - i % 40);
    ASSERT_EQ(rows[i].second, 24 - q) << "frame " << i;
    if (q == 12) continue;  // the answer bar covers the question bar entirely
    ASSERT_EQ(rows[i].first, q) << "frame " << i;
  }
  // Two cycles of waits are 2 x 1920 ms; the first frame waits 88 ms.
  EXPECT_EQ(h.display.frames[40].at - h.display.frames[0].at, 1'920'000);
  EXPECT_EQ(h.display.frames[1].at - h.display.frames[0].at, 88'000);
  EXPECT_GE(waits, 3'900'000);
  EXPECT_TRUE(std::ranges::equal(h.pc.video.Visible(), before.Visible()));
}

struct EditCase {
  const char* name;
  std::string keys;
  std::string answer;
  std::string field;  // answer bar bytes 22.. as many as given
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class AskQuestionEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(AskQuestionEdits, FieldAndAnswerFollowTheKeys) {
  const EditCase& c = GetParam();
  Harness h;
  PlaceBars(h.app);
  h.keys.Add(c.keys);
  const AnswerText answer = AskQuestion(h.app, "Q. Edit?");
  EXPECT_EQ(std::string(answer.view()), c.answer);
  EXPECT_EQ(FieldText(h.app.AnswerBar, 22, 21 + c.field.size()), c.field);
  EXPECT_EQ(h.keys.left(), 0u);
  for (std::size_t k = 19; k <= 55; ++k) ASSERT_GE(h.app.AnswerBar[k - 1], 32) << k;
}

const std::string k34(34, 'w');

INSTANTIATE_TEST_SUITE_P(
    Keys, AskQuestionEdits,
    ::testing::Values(
        EditCase{"enter_alone", "\r", "", "\xFA\xF9"},
        EditCase{"esc_ends_like_enter", "ab\x1B", "ab", "ab\xFA"},
        EditCase{"backspace_on_empty_does_nothing", "\b\r", "", "\xFA\xF9"},
        EditCase{"backspace_leaves_a_blank", "ab\b\r", "a", "a \xFA\xF9"},
        EditCase{"thirty_four_then_ignored", k34 + "xyz\r", k34, k34},
        EditCase{"control_keys_dropped",
                 std::string("a\x01\x09\x1F"
                             "b\r"),
                 "ab", "ab\xFA"},
        EditCase{"extended_key_dropped_as_a_pair", std::string("a\0Hb\0\x3B\r", 7), "ab", "ab\xFA"},
        EditCase{"high_codes_are_characters", "\x82\xDB\r", "\x82\xDB", "\x82\xDB\xFA"}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys that count take a frame each, as typed; keys that cannot change the
// answer take none, however many there are.
TEST(AskQuestion, OnlyKeysThatCountTakeAFrame) {
  const std::string backspaces(5000, '\b');
  const struct {
    const char* name;
    std::string keys;
    std::string answer;
    std::size_t frames;
  } kCases[] = {
      {"every_key_counts", "ab\bc\r", "ac", 5},
      {"a_100000_character_line", std::string(100000, 'x') + "\r", std::string(34, 'x'), 35},
      {"5000_backspaces_on_an_empty_field", backspaces + "a\r", "a", 2},
      {"5000_backspaces_after_two_letters", "ab" + backspaces + "c\r", "c", 6},
      {"control_and_extended_keys_between", std::string("a\x01\x1f\0Hb\r", 7), "ab", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    PlaceBars(h.app);
    h.keys.Add(c.keys);
    const AnswerText answer = AskQuestion(h.app, "Q. Long?");
    EXPECT_EQ(std::string(answer.view()), c.answer);
    EXPECT_EQ(h.display.frames.size(), c.frames);
    EXPECT_EQ(h.keys.left(), 0u);
  }
  // The letter after a run of control keys shows one frame after the one before.
  Harness h;
  PlaceBars(h.app);
  std::string keys = "a";
  keys.append(3000, '\x01').append("b\r");
  h.keys.Add(keys);
  AskQuestion(h.app, "Q. Shown?");
  ASSERT_EQ(h.display.frames.size(), 3u);
  // Frame 2 (answer bar top row 21) shows "a", frame 3 (row 20) "ab".
  EXPECT_EQ(h.display.frames[1].cells[21 * 160 + (20 + 7 - 1) * 2], 'a');
  EXPECT_EQ(h.display.frames[1].cells[21 * 160 + (20 + 8 - 1) * 2], 0xF9);
  EXPECT_EQ(h.display.frames[2].cells[20 * 160 + (20 + 8 - 1) * 2], 'b');
}

TEST(AskQuestion, EachQuestionRefillsTheFieldsAndCarriesThePosition) {
  Harness h;
  PlaceBars(h.app);
  h.keys.Add("abcdefgh\r");
  AskQuestion(h.app, "Q. A long first question here?");
  const std::int16_t q_row = h.app.QuestionBarRow;
  const std::size_t first_question_frames = h.display.frames.size();
  EXPECT_EQ(first_question_frames, 9u);  // a key each frame
  h.keys.Add("\r");
  AskQuestion(h.app, "Q. Short?");
  // The second call's first frame is drawn where the first call left the bars.
  const auto& f = h.display.frames[first_question_frames];
  EXPECT_EQ(f.cells[(q_row - 1) * 160 + 19 * 2], 223);
  // Prompt written over the old one; the rest refilled with dots from byte 22 on.
  EXPECT_EQ(FieldText(h.app.QuestionBar, 19, 30), std::string("Q. Short?") + "\xFA\xF9\xFA");
  EXPECT_EQ(FieldText(h.app.AnswerBar, 22, 24), "\xFA\xF9\xFA");
  // The answer shows in the moving bar's middle row (top rows 22, then 21).
  const auto& first = h.display.frames[0];
  EXPECT_EQ(first.cells[22 * 160 + (20 + 7 - 1) * 2], 0xFA);  // nothing typed yet
  const auto& second = h.display.frames[1];
  EXPECT_EQ(second.cells[21 * 160 + (20 + 7 - 1) * 2], 'a');
}

TEST(AskQuestion, TellsTheQuestionAndEachChangeOfTheAnswer) {
  Harness h;
  PlaceBars(h.app);
  h.keys.Add(std::string("ab\x01\bc\r", 6));
  std::vector<std::string> told;
  h.app.OnAsking = [&told](std::string_view prompt, const AnswerText& answer) {
    told.push_back(std::string(prompt) + "|" + std::string(answer.view()));
  };
  EXPECT_EQ(std::string(AskQuestion(h.app, "Q. Told?").view()), "ac");
  const std::vector<std::string> expected = {"Q. Told?|",  "Q. Told?|a",  "Q. Told?|ab",
                                             "Q. Told?|a", "Q. Told?|ac", "|ac"};
  EXPECT_EQ(told, expected);
}

}  // namespace
}  // namespace appform
