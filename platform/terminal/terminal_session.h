#pragma once
// The program's hold on a terminal: the input terminal in raw mode (no echo,
// no line editing; Ctrl+C still interrupts), writes to the output terminal,
// and the way back. Either half is optional: keys may come from a terminal
// while the screen goes elsewhere, and the screen may be drawn while keys come
// from a pipe.
//
// The terminal is left as it was found (modes as found, attributes reset,
// cursor shown) at a normal end (Restore() or the destructor), on SIGINT,
// SIGTERM, SIGHUP and SIGQUIT (which then end the process with 128 + the
// signal number), on every other signal whose default action ends the
// process (a crash such as SIGSEGV, or SIGUSR1, SIGALRM, ...: then the signal
// takes its usual course; one that was ignored when the session began stays
// ignored), and while the program is suspended by Ctrl+Z. On resume, and when
// the terminal is resized, the screen is redrawn from scratch.
//
// No write to the terminal can hang the program: the terminal is written
// through a non-blocking descriptor, and the wait for a terminal that takes
// nothing watches for signals. An ending signal lets the frame being written
// finish and the terminal be given back, but waits for a terminal that does
// not read for half a second at most: then the modes are restored and the
// program ends all the same.
//
// While the program is not the terminal's foreground job (Ctrl+Z then `bg`,
// or started with `&`), it neither draws nor holds the terminal's modes; it
// takes the terminal again, and asks for a redraw, when it comes forward.
//
// Signal dispositions are process-wide, so only one session may exist at a
// time.

#include <optional>
#include <string_view>

#include "platform/terminal/ascii_glyphs.h"
#include "platform/terminal/colour_mode.h"

namespace platform {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

class TerminalSession {
 public:
  // `input_fd`: read for keys; `output_fd`: drawn on. A descriptor that is
  // not a terminal (or -1) is not touched. Throws std::logic_error when
  // another session is active.
  TerminalSession(int input_fd, int output_fd);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Size of the terminal on `fd`; nothing when `fd` is not a terminal or does
  // not know its size. Changes nothing, so it can be asked before a session
  // starts (to refuse a terminal smaller than 80x25 with the terminal
  // untouched).
  static std::optional<TerminalSize> Size(int fd);

  // Is `fd` a terminal a session can hold? On Windows a console (NUL is a
  // character device there too, and not one).
  static bool IsTerminal(int fd);

  // The colours and glyphs to draw with when the command line names none:
  // on POSIX as the environment says (COLORTERM and TERM, the locale's
  // character set); in a Windows console, which the session switches to
  // UTF-8 and virtual-terminal output and which shows 24-bit colour, direct
  // colour and Unicode whatever the environment holds.
  static ColourMode DefaultColourMode();
  static GlyphSet DefaultGlyphSet();
  // A terminal that says it takes no cursor movement or colour (TERM=dumb,
  // as an editor's shell buffer sets it): nothing can be drawn on it.
  static bool Dumb();

  bool has_input() const { return input_fd_ >= 0; }
  bool has_output() const { return output_fd_ >= 0; }
  int input_fd() const { return input_fd_; }
  int output_fd() const { return output_fd_; }
  // Size of the output terminal now; 80x25 when it cannot say.
  TerminalSize OutputSize() const;

  // Is the program the terminal's foreground job? When it has just come
  // forward, takes the terminal again (raw mode, the alternate screen) and
  // asks for a redraw.
  bool Foreground();

  // Sends all of `bytes` to the output terminal, waiting while it takes
  // nothing. A suspend is held back meanwhile and an ending signal ends the
  // program only once the bytes are out (or the terminal failed to take them
  // within the bound), so the restore sequence never lands inside a frame.
  // Drops the bytes, and asks for a redraw, while the program is in the
  // background. After a failed write the output is given up.
  void Write(std::string_view bytes);

  // The input terminal has gone away (end of file, an error, a hang-up):
  // ends the program as SIGHUP does, exit code 129, whatever SIGHUP's
  // disposition.
  [[noreturn]] void HangUp();

  // Has the terminal been resized, or the program resumed, since the last
  // TakeRedrawRequest()? Then its contents are unknown.
  bool RedrawRequested() const;
  bool TakeRedrawRequest();

  // Draws on the terminal's alternate screen from now on: switches to it
  // (the cursor hidden), and every way back (a normal end, an ending signal,
  // a suspend) switches back last, so the shell's screen comes back as it
  // was; a resume in the foreground switches to it again.
  void UseAlternateScreen();

  // Normal end: attributes reset, the cursor shown on row 25, column 1 (where
  // the program leaves it on a blank screen, so the shell's prompt comes
  // there), terminal modes and signal dispositions as found. With
  // `message_follows`, the cursor goes to the start of a line below the
  // screen instead, so that a message printed next does not cover its
  // bottom row. Further calls do nothing.
  void Restore(bool message_follows = false);

 private:
  int input_fd_ = -1;
  int output_fd_ = -1;
  bool output_failed_ = false;
  bool active_ = false;
};

}  // namespace platform
