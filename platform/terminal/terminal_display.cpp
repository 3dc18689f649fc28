#include "platform/terminal/terminal_display.h"

#include <algorithm>

namespace platform {

TerminalDisplay::TerminalDisplay(TerminalSession& session, ColourMode mode, Clock& clock,
                                 GlyphSet glyphs)
    : session_(session),
      clock_(clock),
      writer_(mode, session.OutputSize().columns, session.OutputSize().rows, glyphs) {}

void TerminalDisplay::ModeSet(std::uint8_t) { writer_.ClearTerminal(); }

void TerminalDisplay::Show(const TextMemory& memory, TextCursor cursor) {
  Draw(memory, cursor, clock_.Now());
}

Micros TerminalDisplay::NextRefreshDue(Micros now) {
  if (!session_.has_output() || !shown_) return kNever;
  if (session_.RedrawRequested() && session_.Foreground()) return now;
  // A resize or resume whose signal lands just before a sleep begins does not
  // cut that sleep short; waking a few times a second bounds how late it is
  // redrawn during the long rests.
  constexpr Micros kLookAgain = 250'000;
  Micros due = now + kLookAgain;
  if (writer_.HasBlinkingCells()) due = std::min(due, ScreenWriter::NextBlinkChange(now));
  return due;
}

void TerminalDisplay::Refresh(const TextMemory& memory, TextCursor cursor, Micros now) {
  if (!shown_) return;
  if (session_.RedrawRequested() || writer_.HasBlinkingCells()) Draw(memory, cursor, now);
}

void TerminalDisplay::Draw(const TextMemory& memory, TextCursor cursor, Micros now) {
  if (!session_.has_output()) return;
  shown_ = true;
  // In the background nothing is drawn; the screen is drawn anew when the
  // program comes forward.
  if (!session_.Foreground()) return;
  if (session_.TakeRedrawRequest()) {
    TerminalSize size = session_.OutputSize();
    writer_.SetTerminalSize(size.columns, size.rows);
  }
  frame_.clear();
  writer_.Render(memory, cursor, now, frame_);
  if (frame_.empty()) return;
  session_.Write(frame_);
  bytes_sent_ += frame_.size();
  ++frames_sent_;
}

}  // namespace platform
