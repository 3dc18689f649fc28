// The terminal display inside the program's waits: blinking cells blink and a
// resized terminal is redrawn while the program sleeps, with no frame sent
// when nothing needs one. A pseudo-terminal stands in for the user's, and a
// virtual clock for time.

#include "platform/terminal/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/headless/headless_text.h"
#include "platform/terminal/terminal_session.h"
#include "platform/text_pc/text_pc.h"
#include "virtual_screen.h"

namespace platform {
namespace {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() {
    close(master_);
    close(slave_);
  }
  int slave() const { return slave_; }
  // Everything written to the terminal since the last call.
  std::string TakeOutput() {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(TerminalDisplay, BlinksAndRedrawsWhileTheProgramWaits) {
  PseudoTerminal terminal;
  VirtualClock clock;
  TerminalSession session(-1, terminal.slave());
  TerminalDisplay display(session, ColourMode::k16, clock);
  ScriptedKeys keys(clock);
  TextPc pc(clock, display, keys);
  test_support::VirtualScreen screen(25, 80);

  pc.SetVideoMode(0x03);
  pc.SetCursorPosition(25, 80);
  pc.Delay(1000);
  EXPECT_EQ(display.frames_sent(), 1u) << "nothing blinks: one frame for the whole wait";
  screen.Feed(terminal.TakeOutput());

  pc.video.Write(0, 'X');
  pc.video.Write(1, 0x8E);  // yellow on black, blinking
  pc.Delay(1000);
  EXPECT_EQ(display.frames_sent(), 1u + 5u) << "shown, then a frame at every phase change";
  const std::string blinking = terminal.TakeOutput();
  EXPECT_EQ(blinking.find("\x1b[2J"), std::string::npos) << "only the cell is sent again";
  screen.Feed(blinking);
  EXPECT_EQ(screen.Cell(0, 0).glyph, U'X') << "the wait ended in the visible phase";

  pc.video.Write(1, 0x0E);
  pc.Delay(10);
  raise(SIGWINCH);  // as if the terminal had been resized
  const std::size_t before = display.frames_sent();
  pc.Delay(1000);
  EXPECT_EQ(display.frames_sent(), before + 1) << "the redraw, and nothing after it";
  const std::string redraw = terminal.TakeOutput();
  EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
  screen.Feed(redraw);
  EXPECT_EQ(screen.Cell(0, 0).glyph, U'X');
}

}  // namespace
}  // namespace platform
