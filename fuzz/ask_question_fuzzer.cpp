// AskQuestion on the in-memory PC (virtual clock, nothing drawn) driven by
// any key bytes. The input: where the bars start and which way they move, a
// byte that varies the screen under them, a prompt, then key bytes. With the
// low bit of the mode byte set, each key comes after a byte giving how many
// frames (0-7) pass without a key first. Once the keys run out every key is
// Enter, so the call always ends.
//
// Checked on every frame: both bars' field bytes are never below 32, and the
// number of frames stays within what the keys allow. After the call: the
// answer holds at most 34 characters, the answer bar shows exactly the
// answer, and all of text memory is as it was before.

#include <array>
#include <string>

#include "appform/appform_state.h"
#include "appform/prompt_bars.h"
#include "fuzz/fuzz_input.h"
#include "platform/headless/headless_text.h"

namespace {

using appform::kFieldFirst;
using appform::kFieldLast;

bool FieldPrintable(const appform::PromptBar& bar) {
  for (std::size_t k = kFieldFirst; k <= kFieldLast; ++k)
    if (bar[k - 1] < 32) return false;
  return true;
}

class CheckingDisplay final : public platform::TextDisplay {
 public:
  void Show(const platform::TextMemory&, platform::TextCursor) override {
    nux_fuzz::Check(++frames <= max_frames, "more frames than the keys allow");
    nux_fuzz::Check(FieldPrintable(app->AnswerBar), "a control byte in the answer field");
    nux_fuzz::Check(FieldPrintable(app->QuestionBar), "a control byte in the question field");
  }
  const appform::Appform* app = nullptr;
  std::size_t frames = 0;
  std::size_t max_frames = 0;
};

// Key bytes from the input, optionally after a few frames with no key.
class FuzzKeys final : public platform::KeySource {
 public:
  FuzzKeys(nux_fuzz::FuzzInput& input, bool with_gaps) : input_(input), with_gaps_(with_gaps) {}
  bool Poll() override {
    if (input_.Empty()) return true;
    if (!have_next_) {
      if (with_gaps_) quiet_frames_ = input_.Byte() & 7;
      next_ = input_.Byte();
      have_next_ = true;
    }
    if (quiet_frames_ > 0) {
      --quiet_frames_;
      return false;
    }
    return true;
  }
  std::uint8_t Take() override {
    if (!have_next_) return 13;  // the keys ran out
    quiet_frames_ = 0;
    have_next_ = false;
    return next_;
  }

 private:
  nux_fuzz::FuzzInput& input_;
  bool with_gaps_;
  bool have_next_ = false;
  int quiet_frames_ = 0;
  std::uint8_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nux_fuzz::FuzzInput input(data, size);
  const std::uint8_t position = input.Byte();
  const std::uint8_t mode = input.Byte();
  const std::uint8_t pattern = input.Byte();
  std::string prompt(input.Byte() % 48, ' ');
  for (char& c : prompt) c = static_cast<char>(input.Byte());

  platform::VirtualClock clock;
  CheckingDisplay display;
  FuzzKeys keys(input, (mode & 1) != 0);
  platform::TextPc pc(clock, display, keys);
  platform::FileService files("/nonexistent");
  appform::Appform app(pc, files);
  display.app = &app;
  // Each frame takes a key or passes quietly, at most 7 quiet frames a key;
  // then one more frame for the Enter that ends the call.
  display.max_frames = 8 * size + 2;

  // The bars go from row 2 to 22 and back; at either end they have just turned.
  app.QuestionBarRow = static_cast<std::int16_t>(2 + position % 21);
  app.AnswerBarRow = static_cast<std::int16_t>(24 - app.QuestionBarRow);
  app.BarDirection = app.QuestionBarRow == 2    ? 1
                     : app.QuestionBarRow == 22 ? 2
                                                : 1 + (position >> 7);

  for (std::size_t i = 0; i < platform::kTextMemoryBytes; ++i)
    pc.video.Write(static_cast<std::int64_t>(i), static_cast<std::uint8_t>(i * 13 + pattern));
  std::array<std::uint8_t, platform::kTextMemoryBytes> before;
  std::copy(pc.video.Bytes().begin(), pc.video.Bytes().end(), before.begin());

  const appform::AnswerText answer = appform::AskQuestion(app, prompt);

  nux_fuzz::Check(answer.size() <= 34, "an answer longer than 34 characters");
  for (std::size_t i = 0; i < answer.size(); ++i)
    nux_fuzz::Check(app.AnswerBar[appform::kAnswerFirst - 1 + i] == answer[i],
                    "the answer bar does not show the answer");
  nux_fuzz::Check(FieldPrintable(app.AnswerBar), "a control byte left in the answer field");
  nux_fuzz::Check(std::equal(before.begin(), before.end(), pc.video.Bytes().begin()),
                  "the screen under the bars was not restored");
  return 0;
}
