#pragma once
// The text screen on a terminal: every Show() sends what changed since the
// last frame, in one write. While the program waits, Refresh() keeps blinking
// cells blinking and redraws the whole screen after a resize or a resume.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"
#include "platform/terminal/colour_mode.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/terminal_session.h"

namespace platform {

class TerminalDisplay final : public TextDisplay {
 public:
  // Draws on the session's output terminal; does nothing when it has none.
  TerminalDisplay(TerminalSession& session, ColourMode mode, Clock& clock,
                  GlyphSet glyphs = GlyphSet::kUnicode);

  // Mode 03h clears the whole terminal with the next frame.
  void ModeSet(std::uint8_t mode) override;
  void Show(const TextMemory& memory, TextCursor cursor) override;
  Micros NextRefreshDue(Micros now) override;
  void Refresh(const TextMemory& memory, TextCursor cursor, Micros now) override;

  // Bytes sent to the terminal so far, and frames that sent any.
  std::size_t bytes_sent() const { return bytes_sent_; }
  std::size_t frames_sent() const { return frames_sent_; }

 private:
  void Draw(const TextMemory& memory, TextCursor cursor, Micros now);

  TerminalSession& session_;
  Clock& clock_;
  ScreenWriter writer_;
  std::string frame_;
  bool shown_ = false;
  std::size_t bytes_sent_ = 0;
  std::size_t frames_sent_ = 0;
};

}  // namespace platform
