#include "platform/terminal/terminal_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <stdexcept>

#include "platform/terminal/sequences.h"

namespace platform {
namespace {

// Sent when the program leaves the terminal for the shell by a signal (to
// end or to be suspended): synchronized output off, attributes reset, the
// cursor below the 25 rows drawn, and shown.
constexpr auto kLeaveBytes =
    sequences::Join(sequences::kEndSynchronizedUpdate, sequences::kResetAttributes,
                    "\x1b[25;1H\r\n", sequences::kShowCursor);
// Sent at a normal end: the cursor on the first column of the bottom line,
// where the program leaves it.
constexpr auto kEndBytes =
    sequences::Join(sequences::kEndSynchronizedUpdate, sequences::kResetAttributes, "\x1b[25;1H",
                    sequences::kShowCursor);
// The alternate screen, taken with the cursor hidden; left after the bytes
// above, back to the main screen with the cursor where it was on the way in.
constexpr auto kAlternateScreenOn =
    sequences::Join(sequences::kEnterAlternateScreen, sequences::kHideCursor);
constexpr auto kAlternateScreenOff = sequences::Join(sequences::kLeaveAlternateScreen);
// A string terminator: ends a graphics string that a signal cut short, so
// that the bytes after it are seen as sequences again.
constexpr auto kStringTerminator = sequences::Join(sequences::kStringTerminator);

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kHandledSignals[] = {SIGINT,   SIGTERM, SIGHUP,  SIGQUIT, SIGTSTP, SIGCONT,
                                   SIGWINCH, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};
constexpr std::size_t kHandledCount = std::size(kHandledSignals);

// What the signal handlers need, set up before they are installed. This is
// the one piece of process-wide state: a handler has no other way to reach
// the session.
struct HandlerState {
  int termios_fd = -1;
  termios found{};
  termios active{};
  int output_fd = -1;
  volatile sig_atomic_t drawn = 0;
  volatile sig_atomic_t redraw = 0;
  volatile sig_atomic_t alternate = 0;  // drawing on the alternate screen
  volatile sig_atomic_t left = 0;       // and it was left for the shell
  struct sigaction previous[kHandledCount] {};
};
HandlerState g_handler_state;
bool g_session_active = false;

// Async-signal-safe.
void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: gives the terminal back as it was found.
void LeaveTerminal() {
  HandlerState& s = g_handler_state;
  if (s.output_fd >= 0 && s.alternate != 0)
    WriteAll(s.output_fd, kStringTerminator.data(), kStringTerminator.size() - 1);
  if (s.output_fd >= 0 && s.drawn != 0)
    WriteAll(s.output_fd, kLeaveBytes.data(), kLeaveBytes.size() - 1);
  if (s.output_fd >= 0 && s.alternate != 0) {
    WriteAll(s.output_fd, kAlternateScreenOff.data(), kAlternateScreenOff.size() - 1);
    s.left = 1;
  }
  if (s.termios_fd >= 0) tcsetattr(s.termios_fd, TCSANOW, &s.found);
}

// Async-signal-safe: takes the terminal again after a suspend.
void ResumeTerminal() {
  HandlerState& s = g_handler_state;
  // Only a foreground job may change the terminal's modes; a job resumed in
  // the background waits until it is brought forward (which sends SIGCONT
  // again).
  if (s.termios_fd >= 0 && tcgetpgrp(s.termios_fd) == getpgrp())
    tcsetattr(s.termios_fd, TCSANOW, &s.active);
  if (s.output_fd >= 0 && s.left != 0 && tcgetpgrp(s.output_fd) == getpgrp()) {
    WriteAll(s.output_fd, kAlternateScreenOn.data(), kAlternateScreenOn.size() - 1);
    s.left = 0;
  }
  s.redraw = 1;
}

void OnEndSignal(int signal_number) {
  LeaveTerminal();
  _exit(128 + signal_number);
}

// A crash: the terminal is given back, then the signal takes its default
// course (the disposition was reset on entry; the signal, blocked while this
// runs, is delivered again on return, or the faulting instruction faults
// again).
void OnFatalSignal(int signal_number) {
  LeaveTerminal();
  raise(signal_number);
}

void InstallSuspendHandler();

void OnSuspend(int) {
  int saved_errno = errno;
  LeaveTerminal();
  // Stop for real: the default action, with the signal let through.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  // Continued (or never stopped, in an orphaned process group).
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  InstallSuspendHandler();
  ResumeTerminal();
  errno = saved_errno;
}

void OnContinue(int) {
  int saved_errno = errno;
  ResumeTerminal();
  errno = saved_errno;
}

void OnResize(int) { g_handler_state.redraw = 1; }

void Install(int signal_number, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (handler == OnFatalSignal) action.sa_flags |= SA_RESETHAND;
  if (handler == OnEndSignal || handler == OnFatalSignal) {
    // Nothing else runs while the terminal is given back.
    for (int other : kHandledSignals) sigaddset(&action.sa_mask, other);
  } else if (handler == OnSuspend) {
    sigaddset(&action.sa_mask, SIGWINCH);
  }
  sigaction(signal_number, &action, previous);
}

void InstallSuspendHandler() { Install(SIGTSTP, OnSuspend, nullptr); }

using Handler = void (*)(int);

Handler HandlerFor(int signal_number) {
  switch (signal_number) {
    case SIGTSTP:
      return OnSuspend;
    case SIGCONT:
      return OnContinue;
    case SIGWINCH:
      return OnResize;
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
    case SIGQUIT:
      return OnEndSignal;
    default:
      return OnFatalSignal;
  }
}

}  // namespace

SignalBlocker::SignalBlocker() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : kEndSignals) sigaddset(&held, signal_number);
  sigaddset(&held, SIGTSTP);
  saved_ok_ = sigprocmask(SIG_BLOCK, &held, &saved_) == 0;
}

SignalBlocker::~SignalBlocker() {
  if (saved_ok_) sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

std::optional<TerminalSize> TerminalSession::Size(int fd) {
  winsize size{};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
    return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

TerminalSession::TerminalSession(int input_fd, int output_fd) {
  if (g_session_active) throw std::logic_error("a terminal session is already active");
  if (input_fd >= 0 && isatty(input_fd)) input_fd_ = input_fd;
  if (output_fd >= 0 && isatty(output_fd)) output_fd_ = output_fd;
  if (input_fd_ < 0 && output_fd_ < 0) return;

  SignalBlocker hold;
  HandlerState& s = g_handler_state;
  s = {};
  s.output_fd = output_fd_;
  // Keys typed are not echoed over the screen. The input terminal goes into
  // raw mode; a terminal used only for output just stops echoing.
  int termios_fd = input_fd_ >= 0 ? input_fd_ : output_fd_;
  if (tcgetattr(termios_fd, &s.found) == 0) {
    s.active = s.found;
    s.active.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    if (termios_fd == input_fd_) {
      s.active.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN);  // ISIG stays: Ctrl+C, Ctrl+Z
      s.active.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
      s.active.c_cc[VMIN] = 0;  // a read never waits; poll() does the waiting
      s.active.c_cc[VTIME] = 0;
    }
    if (tcsetattr(termios_fd, TCSANOW, &s.active) == 0) s.termios_fd = termios_fd;
  }
  for (std::size_t i = 0; i < kHandledCount; ++i)
    Install(kHandledSignals[i], HandlerFor(kHandledSignals[i]), &s.previous[i]);
  g_session_active = true;
  active_ = true;
}

TerminalSession::~TerminalSession() { Restore(); }

void TerminalSession::Restore() {
  if (!active_) return;
  SignalBlocker hold;
  HandlerState& s = g_handler_state;
  if (output_fd_ >= 0 && s.drawn != 0 && !output_failed_)
    WriteAll(output_fd_, kEndBytes.data(), kEndBytes.size() - 1);
  if (output_fd_ >= 0 && s.alternate != 0 && !output_failed_)
    WriteAll(output_fd_, kAlternateScreenOff.data(), kAlternateScreenOff.size() - 1);
  // TCSANOW, and no flush: keys typed since the last one read stay for the
  // shell.
  if (s.termios_fd >= 0) tcsetattr(s.termios_fd, TCSANOW, &s.found);
  for (std::size_t i = 0; i < kHandledCount; ++i)
    sigaction(kHandledSignals[i], &s.previous[i], nullptr);
  s.termios_fd = -1;
  s.output_fd = -1;
  g_session_active = false;
  active_ = false;
}

TerminalSize TerminalSession::OutputSize() const {
  return Size(output_fd_).value_or(TerminalSize{80, 25});
}

void TerminalSession::Write(std::string_view bytes) {
  if (output_fd_ < 0 || output_failed_ || bytes.empty()) return;
  SignalBlocker hold;
  g_handler_state.drawn = 1;
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(output_fd_, at, left);
    if (n > 0) {
      at += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Somebody made the terminal non-blocking: wait until it takes more.
      pollfd pfd{output_fd_, POLLOUT, 0};
      ::poll(&pfd, 1, -1);
    } else {
      output_failed_ = true;
      return;
    }
  }
}

void TerminalSession::UseAlternateScreen() {
  if (output_fd_ < 0) return;
  Write(sequences::View(kAlternateScreenOn));
  g_handler_state.alternate = 1;
}

bool TerminalSession::RedrawRequested() const { return g_handler_state.redraw != 0; }

bool TerminalSession::TakeRedrawRequest() {
  if (g_handler_state.redraw == 0) return false;
  g_handler_state.redraw = 0;
  return true;
}

}  // namespace platform
