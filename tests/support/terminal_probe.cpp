// A tiny program on the terminal backend, for tests that run it on a
// pseudo-terminal: it draws a few coloured cells, then shows the codes of the
// keys it reads on row 3 ("keys: 97 0 72") until it reads 'q', and ends the
// way appform does, on a blank screen with the cursor on the bottom line.
// Like appform it refuses a terminal smaller than 80x25 with exit code 2.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/pc/clock.h"
#include "platform/terminal/colour_mode.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_session.h"
#include "platform/text_pc/text_pc.h"

namespace {

void Put(platform::TextPc& pc, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (char c : text) {
    pc.video.Write(row * platform::kTextRowBytes + column * 2, static_cast<std::uint8_t>(c));
    pc.video.Write(row * platform::kTextRowBytes + column * 2 + 1, attribute);
    ++column;
  }
}

}  // namespace

int main() {
  if (isatty(STDOUT_FILENO)) {
    auto size = platform::TerminalSession::Size(STDOUT_FILENO);
    if (size && (size->columns < platform::kTextColumns || size->rows < platform::kTextRows)) {
      std::fprintf(stderr, "terminal_probe: the terminal is %dx%d; it needs at least 80x25\n",
                   size->columns, size->rows);
      return 2;
    }
  }
  platform::MonotonicClock clock;
  platform::TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
  platform::TerminalDisplay display(
      session, platform::DetectColourMode(std::getenv("COLORTERM"), std::getenv("TERM")), clock);
  platform::TerminalKeys keys(session, clock);
  platform::TextPc pc(clock, display, keys);

  pc.SetVideoMode(0x03);
  pc.SetTextAttribute(0x0F);
  pc.ClearScreen();
  Put(pc, 0, 0, "PROBE", 0x1E);         // yellow on blue
  Put(pc, 0, 6, "\x07\x01\x7F", 0x0C);  // control codes as glyphs, light red
  Put(pc, 0, 10, "BLINK", 0xCA);        // light green on red, blinking
  Put(pc, 1, 79, "E", 0x2F);            // the last column
  Put(pc, 24, 0, "BOTTOM", 0x70);       // black on light grey
  pc.SetCursorPosition(25, 80);

  std::string line = "keys:";
  for (;;) {
    if (pc.KeyPressed()) {
      std::uint8_t key = pc.ReadKey();
      line += ' ';
      line += std::to_string(key);
      Put(pc, 2, 0, line, 0x07);
      if (key == 'q') break;
    }
    pc.Delay(20);
  }

  pc.ClearScreen();
  pc.SetCursorPosition(25, 80);
  pc.Delay(20);
  pc.SetCursorPosition(24, 0);
  return 0;
}
