#include "appform/prompt_bars.h"

#include "appform/crunched.h"
#include "appform/text_screen.h"
#include "platform/pc/bios_codes.h"

namespace appform {
namespace {

// One bar: dark grey and white on light grey, a frame of single lines, and a
// light green field on black in its middle row. Bytes 19..55 (1-based) are the
// field, filled in by the callers.
PromptBar BarImage() {
  PromptBar bar{};
  constexpr std::uint8_t kHead[] = {
      8,  23,  223, 218, 15, 26, 40, 196, 191, 8, 223, 24,  // top edge
      32, 179, 32,  16,  32, 10,                            // left of the field
  };
  constexpr std::uint8_t kTail[] = {
      32, 23,  32,  15, 179, 32,  24,                   // right of the field
      8,  220, 192, 26, 40,  196, 15, 217, 8, 220, 24,  // bottom edge
  };
  static_assert(sizeof kHead == kFieldFirst - 1);
  static_assert(sizeof kHead + 37 + sizeof kTail == kBarImageBytes);
  std::size_t n = 0;
  for (std::uint8_t b : kHead) bar[n++] = b;
  n += 37;
  for (std::uint8_t b : kTail) bar[n++] = b;
  return bar;
}

// The two sizes of centred dot that mark the empty field cells.
constexpr std::uint8_t DotFor(std::size_t k) { return k % 2 == 0 ? 250 : 249; }

std::uint8_t& FieldByte(PromptBar& bar, std::size_t k) { return bar[k - 1]; }

}  // namespace

PromptBar InitialQuestionBar() {
  PromptBar bar = BarImage();
  for (std::size_t k = kFieldFirst; k <= kFieldLast; ++k) FieldByte(bar, k) = DotFor(k);
  return bar;
}

PromptBar InitialAnswerBar() {
  PromptBar bar = BarImage();
  FieldByte(bar, 19) = 'A';
  FieldByte(bar, 20) = '.';
  FieldByte(bar, 21) = ' ';
  for (std::size_t k = kAnswerFirst; k <= kFieldLast; ++k) FieldByte(bar, k) = DotFor(k);
  return bar;
}

void PlaceBars(Appform& app) {
  app.QuestionBarColumn = 20;
  app.QuestionBarRow = 2;
  app.AnswerBarColumn = 20;
  app.AnswerBarRow = 22;
  app.BarDirection = 1;
}

AnswerText AskQuestion(Appform& app, std::string_view prompt) {
  AnswerText answer;
  bool done = false;

  for (std::size_t k = kAnswerFirst; k <= kFieldLast; ++k) {
    FieldByte(app.QuestionBar, k) = DotFor(k);
    FieldByte(app.AnswerBar, k) = DotFor(k);
  }
  // Prompts hold printable characters only and never reach past the field.
  for (std::size_t i = 0; i < prompt.size() && kFieldFirst + i <= kFieldLast; ++i) {
    const auto c = static_cast<std::uint8_t>(prompt[i]);
    FieldByte(app.QuestionBar, kFieldFirst + i) = c < 32 ? ' ' : c;
  }
  std::size_t k = kAnswerFirst;
  const auto tell = [&app, &answer](std::string_view shown) {
    if (app.OnAsking) app.OnAsking(shown, answer);
  };
  tell(prompt);

  platform::TextMemory& video = app.pc.video;
  while (!done) {
    SaveBlock(video, app.QuestionBarSave, app.QuestionBarColumn, app.QuestionBarRow);
    SaveBlock(video, app.AnswerBarSave, app.AnswerBarColumn, app.AnswerBarRow);
    DecodeCrunched(video, app.QuestionBar, CellOffset(app.QuestionBarRow, app.QuestionBarColumn));
    DecodeCrunched(video, app.AnswerBar, CellOffset(app.AnswerBarRow, app.AnswerBarColumn));
    ParkCursor(app, 80, 25);
    app.pc.Delay(static_cast<std::uint16_t>(4 * app.AnswerBarRow));
    RestoreBlock(video, app.QuestionBarSave, app.QuestionBarColumn, app.QuestionBarRow);
    RestoreBlock(video, app.AnswerBarSave, app.AnswerBarColumn, app.AnswerBarRow);

    if (app.BarDirection == 1) {
      ++app.QuestionBarRow;
      --app.AnswerBarRow;
    } else {
      --app.QuestionBarRow;
      ++app.AnswerBarRow;
    }
    if (app.QuestionBarRow > 21 || app.QuestionBarRow < 3)
      app.BarDirection = app.BarDirection == 1 ? 2 : 1;

    // One key that counts is handled a frame. A key that cannot change the
    // answer (a character with the field full, Backspace with it empty, a
    // control or extended key) takes no frame of its own: the frame goes on
    // to the next waiting key, so that a long run of them, as a pasted or
    // piped line may hold, costs no time.
    while (app.pc.KeyPressed()) {
      const std::uint8_t c = app.pc.ReadKey();
      if (c == platform::kEnterKey || c == platform::kEscKey) {
        done = true;
        break;
      }
      if (c == platform::kBackspaceKey) {
        if (k == kAnswerFirst) continue;
        --k;
        FieldByte(app.AnswerBar, k) = ' ';
        answer.RemoveLast();
        tell(prompt);
        break;
      }
      if (c == 0) {
        // An extended key: its scan code follows and is dropped with it.
        app.pc.ReadKey();
        continue;
      }
      // Other control keys would act as codes inside the bar image.
      if (c < 32 || k > kFieldLast) continue;
      FieldByte(app.AnswerBar, k) = c;
      answer.Append(c);
      ++k;
      tell(prompt);
      break;
    }
  }
  tell({});
  return answer;
}

}  // namespace appform
