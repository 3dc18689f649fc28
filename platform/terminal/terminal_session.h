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
// signal number), on a crash (SIGSEGV, SIGABRT, ...: then the signal takes
// its usual course), and while the program is suspended by Ctrl+Z. On resume,
// and when the terminal is resized, the screen is redrawn from scratch.
//
// Signal dispositions are process-wide, so only one session may exist at a
// time.

#include <csignal>
#include <optional>
#include <string_view>

namespace platform {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// Holds back the signals that end or suspend the program (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGTSTP) for a critical section, such as writing a file;
// one that arrives meanwhile takes effect when the blocker goes.
class SignalBlocker {
 public:
  SignalBlocker();
  ~SignalBlocker();
  SignalBlocker(const SignalBlocker&) = delete;
  SignalBlocker& operator=(const SignalBlocker&) = delete;

 private:
  sigset_t saved_{};
  bool saved_ok_ = false;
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

  bool has_input() const { return input_fd_ >= 0; }
  bool has_output() const { return output_fd_ >= 0; }
  int input_fd() const { return input_fd_; }
  int output_fd() const { return output_fd_; }
  // Size of the output terminal now; 80x25 when it cannot say.
  TerminalSize OutputSize() const;

  // Sends all of `bytes` to the output terminal in one write (repeated only
  // for what a partial write left). The ending signals are held back
  // meanwhile, so the restore sequence never lands inside a frame. After a
  // failed write the output is given up.
  void Write(std::string_view bytes);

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
  // there), terminal modes and signal dispositions as found. Further calls
  // do nothing.
  void Restore();

 private:
  int input_fd_ = -1;
  int output_fd_ = -1;
  bool output_failed_ = false;
  bool active_ = false;
};

}  // namespace platform
