// The terminal session on a POSIX terminal: termios modes, writes that never
// block, and the handlers of the ending, suspending and resizing signals
// (their dispositions set through platform/host/signals_posix.h).

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include "platform/host/signals_posix.h"
#include "platform/terminal/sequences.h"
#include "platform/terminal/session_sequences.h"
#include "platform/terminal/terminal_session.h"

namespace platform {
namespace {

// Sent when the program leaves the terminal for the shell by a signal (to
// end or to be suspended): synchronized output off, attributes reset, the
// cursor below the 25 rows drawn, and shown; ASCII characters again, should a
// frame in line drawing have been cut short.
constexpr auto kLeaveBytes =
    sequences::Join(sequences::kAsciiCharacters, sequences::kEndSynchronizedUpdate,
                    sequences::kResetAttributes, "\x1b[25;1H\r\n", sequences::kShowCursor);
using session_sequences::kAlternateScreenOff;
using session_sequences::kAlternateScreenOn;
// A string terminator: ends a graphics string that a signal cut short, so
// that the bytes after it are seen as sequences again.
constexpr auto kStringTerminator = sequences::Join(sequences::kStringTerminator);

// How long an ending signal waits for a terminal that does not read: for the
// rest of the frame being written and the bytes that give the terminal back.
// Then the modes are restored and the program ends all the same.
constexpr long kLeaveBoundNs = 500'000'000;

// The signals, from platform/host/signals.h: the exit code signals end the
// program with 128 + their number; a crash signal gives the terminal back at
// once and then takes its usual course; the other ending signals (realtime
// signals are added to these) are caught only while their action is the
// default one, so that one the program or its parent ignores stays ignored,
// and end the process with their default action, after the terminal is
// given back.

constexpr int kMaxSignal = 65;

enum Owner : int {
  kIdle = 0,     // nobody writes to the terminal
  kWriting = 1,  // the program writes a frame: an ending signal waits for its end
  kLeaving = 2,  // the process is ending: nothing else is written
};

// What the signal handlers need, set up before they are installed. This is
// the one piece of process-wide state: a handler has no other way to reach
// the session.
struct HandlerState {
  int termios_fd = -1;
  termios found{};
  termios active{};
  int output_fd = -1;
  // The output terminal opened once more, non-blocking, so that no write can
  // hang (a description of its own: the shell's stays as it was). When the
  // terminal cannot be opened again, `output_fd` is made non-blocking for the
  // length of each write instead.
  int write_fd = -1;
  bool write_fd_own = false;
  // Written by a handler to wake a write that waits for the terminal.
  int wake_read = -1;
  int wake_write = -1;
  volatile sig_atomic_t raw = 0;    // the modes in `active` are in force
  volatile sig_atomic_t drawn = 0;  // the screen shows the program's frames
  volatile sig_atomic_t redraw = 0;
  volatile sig_atomic_t alternate = 0;   // drawing on the alternate screen
  volatile sig_atomic_t given_back = 0;  // the terminal was left for the shell
  volatile sig_atomic_t pending = 0;     // an ending signal waits for the frame's end
  volatile sig_atomic_t suspending = 0;  // the suspend handler runs
  volatile sig_atomic_t continued = 0;   // a SIGCONT was handled since the suspend began
  std::atomic<int> owner{kIdle};
  bool installed[kMaxSignal] = {};
  struct sigaction previous[kMaxSignal] {};
};
static_assert(std::atomic<int>::is_always_lock_free);
HandlerState g_handler_state;
bool g_session_active = false;

bool IsExitCodeSignal(int signal_number) {
  for (int s : ExitCodeSignals())
    if (s == signal_number) return true;
  return false;
}

// Async-signal-safe: is the program's process group the foreground job of
// terminal `fd`? A terminal that is not the controlling one has no jobs: it
// is always the program's.
bool IsForeground(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

// Async-signal-safe.
long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

enum class Sent { kAll, kSignalled, kTimedOut, kFailed };

// Async-signal-safe. Writes `bytes` to the output terminal without ever
// blocking in write(): while the terminal takes nothing, waits in poll() for
// it, for a handler's wake-up or for the deadline (-1: none). With
// `stop_on_signal`, returns as soon as an ending signal is pending. Advances
// `bytes` and `length` past what was written.
Sent SendBytes(const char*& bytes, std::size_t& length, long long deadline, bool stop_on_signal) {
  HandlerState& s = g_handler_state;
  const int fd = s.write_fd;
  if (fd < 0) return Sent::kFailed;
  int flags = -1;
  if (!s.write_fd_own) {
    flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  Sent result = Sent::kAll;
  while (length > 0) {
    if (stop_on_signal && s.pending != 0) {
      result = Sent::kSignalled;
      break;
    }
    ssize_t n = ::write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      result = Sent::kFailed;
      break;
    }
    int timeout_ms = -1;
    if (deadline >= 0) {
      const long long left = deadline - NowNs();
      if (left <= 0) {
        result = Sent::kTimedOut;
        break;
      }
      timeout_ms = static_cast<int>((left + 999'999) / 1'000'000);
    }
    pollfd pfds[2] = {{fd, POLLOUT, 0}, {s.wake_read, POLLIN, 0}};
    const int ready = ::poll(pfds, s.wake_read >= 0 ? 2 : 1, timeout_ms);
    if (ready > 0 && (pfds[1].revents & POLLIN) != 0) {
      char drained[16];
      while (::read(s.wake_read, drained, sizeof drained) > 0) {
      }
    }
    if (ready > 0 && (pfds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
        (pfds[0].revents & POLLOUT) == 0) {
      result = Sent::kFailed;
      break;
    }
  }
  if (flags >= 0) fcntl(fd, F_SETFL, flags);
  return result;
}

// Async-signal-safe.
bool SendAll(const char* bytes, std::size_t length, long long deadline) {
  return SendBytes(bytes, length, deadline, false) == Sent::kAll;
}

// Async-signal-safe: gives the terminal back as it was found, waiting for it
// at most until `deadline`. Stops and continues from the terminal are held
// back meanwhile (signal masks of the handlers), so that even a job that is
// in the background by now gets its modes back without being stopped.
void LeaveTerminal(long long deadline) {
  HandlerState& s = g_handler_state;
  if (s.output_fd >= 0 && s.given_back == 0) {
    bool ok = true;
    if (s.alternate != 0)
      ok = SendAll(kStringTerminator.data(), kStringTerminator.size() - 1, deadline);
    if (ok && s.drawn != 0) ok = SendAll(kLeaveBytes.data(), kLeaveBytes.size() - 1, deadline);
    if (ok && s.alternate != 0)
      SendAll(kAlternateScreenOff.data(), kAlternateScreenOff.size() - 1, deadline);
  }
  s.given_back = 1;
  if (s.termios_fd >= 0 && s.raw != 0) tcsetattr(s.termios_fd, TCSANOW, &s.found);
  s.raw = 0;
}

// Async-signal-safe: takes the terminal again when the program is the
// terminal's foreground job (only a foreground job may change its modes or
// draw on it; a job resumed in the background waits until it is brought
// forward).
void TakeTerminal() {
  HandlerState& s = g_handler_state;
  const int fd = s.termios_fd >= 0 ? s.termios_fd : s.output_fd;
  if (fd < 0 || !IsForeground(fd)) return;
  if (s.termios_fd >= 0 && s.raw == 0 && tcsetattr(s.termios_fd, TCSANOW, &s.active) == 0)
    s.raw = 1;
  if (s.given_back != 0) {
    if (s.output_fd >= 0 && s.alternate != 0)
      SendAll(kAlternateScreenOn.data(), kAlternateScreenOn.size() - 1, NowNs() + kLeaveBoundNs);
    s.given_back = 0;
    s.redraw = 1;
  }
}

using Handler = SignalHandler;

// The signal's action, with nothing held back while it runs.
void SetAction(int signal_number, Handler handler) { SetSignalAction(signal_number, handler); }

void SetMasked(int how, int signal_number) {
  const sigset_t only = SignalSetOnly(signal_number);
  pthread_sigmask(how, &only, nullptr);
}

// Async-signal-safe: ends the process for `signal_number`, the terminal
// already given back.
[[noreturn]] void EndProcess(int signal_number) {
  if (!IsExitCodeSignal(signal_number)) {
    SetAction(signal_number, SIG_DFL);
    raise(signal_number);
    SetMasked(SIG_UNBLOCK, signal_number);
  }
  _exit(128 + signal_number);
}

// An ending signal. While a frame is being written (in any thread), the
// writer is woken and ends the process once the frame is out (or the bound
// is over); otherwise the handler gives the terminal back and ends it.
void OnEndSignal(int signal_number) {
  HandlerState& s = g_handler_state;
  const int saved_errno = errno;
  if (s.pending == 0) s.pending = signal_number;
  int expected = kIdle;
  if (s.owner.compare_exchange_strong(expected, kLeaving)) {
    LeaveTerminal(NowNs() + kLeaveBoundNs);
    EndProcess(signal_number);
  }
  if (s.wake_write >= 0) {
    const char wake = 1;
    [[maybe_unused]] ssize_t n = ::write(s.wake_write, &wake, 1);
  }
  errno = saved_errno;
}

// A crash: the terminal is given back, then the signal takes its default
// course (the disposition was reset on entry; the signal, blocked while this
// runs, is delivered again on return, or the faulting instruction faults
// again).
void OnCrashSignal(int signal_number) {
  HandlerState& s = g_handler_state;
  if (s.owner.exchange(kLeaving) != kLeaving) LeaveTerminal(NowNs() + kLeaveBoundNs);
  raise(signal_number);
}

void InstallSuspendHandler();

void OnSuspend(int) {
  HandlerState& s = g_handler_state;
  const int saved_errno = errno;
  // The shell's `fg` (a SIGCONT to the whole job) can come at any moment of
  // this handler: a parent in the same job stops at once, so the shell may
  // take the terminal back and continue the job while the program is still
  // giving the terminal back. A SIGCONT that came before the stop is asked
  // for is noted by its handler, let in here: then the program goes on.
  s.suspending = 1;
  s.continued = 0;
  SetAction(SIGTSTP, SIG_DFL);
  SetMasked(SIG_UNBLOCK, SIGCONT);  // one that came already is noted now
  if (s.continued == 0) {
    // The stop is asked for at once, held back until the terminal is given
    // back. A SIGCONT from now on drops it. One that comes a moment before
    // it (too late to be noted) is dropped by it instead, as the kernel does
    // with a pending SIGCONT when a stop signal is sent: so the stop goes to
    // the whole job, the way the terminal sent it, and the shell sees the
    // job stopped again rather than waiting on a parent while the program
    // stays stopped.
    kill(0, SIGTSTP);
    if (s.owner.load() != kLeaving) LeaveTerminal(NowNs() + kLeaveBoundNs);
    // Stop for real, unless continued since the stop was asked for.
    SetMasked(SIG_UNBLOCK, SIGTSTP);
    SetMasked(SIG_BLOCK, SIGTSTP);
  }
  SetMasked(SIG_BLOCK, SIGCONT);
  s.suspending = 0;
  InstallSuspendHandler();
  if (s.owner.load() != kLeaving) TakeTerminal();
  errno = saved_errno;
}

// Run by the SIGCONT handler of platform/host/signals.h.
void OnContinue() {
  HandlerState& s = g_handler_state;
  const int saved_errno = errno;
  s.continued = 1;
  // Whoever stopped the program may have written over the screen and set
  // the terminal's modes meanwhile (a shell puts back its own when it sees
  // the job stop, even when this process was continued before it could give
  // the terminal back): both are done again.
  s.redraw = 1;
  s.raw = 0;
  // Inside the suspend handler, that handler takes the terminal when it is
  // done giving it back.
  if (s.suspending == 0 && s.owner.load() != kLeaving) TakeTerminal();
  errno = saved_errno;
}

void OnResize(int) { g_handler_state.redraw = 1; }

void Install(int signal_number, Handler handler, struct sigaction* previous) {
  // Nothing else of the session runs while the terminal is given back or
  // taken again, and the terminal cannot stop the program meanwhile.
  SetSignalAction(signal_number, handler,
                  handler == OnResize ? SignalGroup::kNone : SignalGroup::kTerminal,
                  handler == OnCrashSignal ? SA_RESTART | SA_RESETHAND : SA_RESTART, previous);
}

void InstallSuspendHandler() { Install(SIGTSTP, OnSuspend, nullptr); }

// Installs `handler` for `signal_number`, keeping what was there to put back.
// With `only_default`, a signal whose action is not the default is left as
// it is.
void Take(int signal_number, Handler handler, bool only_default) {
  HandlerState& s = g_handler_state;
  if (signal_number <= 0 || signal_number >= kMaxSignal) return;
  if (only_default && !HasDefaultAction(signal_number)) return;
  Install(signal_number, handler, &s.previous[signal_number]);
  s.installed[signal_number] = true;
}

void InstallHandlers() {
  for (int signal_number : ExitCodeSignals()) Take(signal_number, OnEndSignal, false);
  for (int signal_number : CrashSignals()) Take(signal_number, OnCrashSignal, false);
  for (int signal_number : OtherEndingSignals()) Take(signal_number, OnEndSignal, true);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    Take(signal_number, OnEndSignal, true);
  Take(SIGTSTP, OnSuspend, false);
  SetContinueHook(OnContinue);
  Take(SIGWINCH, OnResize, false);
}

void RestoreHandlers() {
  HandlerState& s = g_handler_state;
  SetContinueHook(nullptr);
  for (int signal_number = 1; signal_number < kMaxSignal; ++signal_number) {
    if (!s.installed[signal_number]) continue;
    RestoreSignalAction(signal_number, s.previous[signal_number]);
    s.installed[signal_number] = false;
  }
}

// The output terminal once more, non-blocking; -1 when it cannot be opened.
int OpenNonBlocking(int fd) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  int again = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (again < 0) {
    char name[256];
    if (ttyname_r(fd, name, sizeof name) == 0)
      again = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  if (again >= 0 && isatty(again) == 0) {
    ::close(again);
    again = -1;
  }
  return again;
}

}  // namespace

std::optional<TerminalSize> TerminalSession::Size(int fd) {
  winsize size{};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
    return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

bool TerminalSession::IsTerminal(int fd) { return fd >= 0 && isatty(fd) != 0; }

ColourMode TerminalSession::DefaultColourMode() {
  return DetectColourMode(std::getenv("COLORTERM"), std::getenv("TERM"));
}

bool TerminalSession::Dumb() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

GlyphSet TerminalSession::DefaultGlyphSet() {
  // A terminal whose character set is not UTF-8 gets ASCII and line drawing.
  return DetectGlyphSet(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

TerminalSession::TerminalSession(int input_fd, int output_fd) {
  if (g_session_active) throw std::logic_error("a terminal session is already active");
  if (IsTerminal(input_fd)) input_fd_ = input_fd;
  if (IsTerminal(output_fd)) output_fd_ = output_fd;
  if (input_fd_ < 0 && output_fd_ < 0) return;

  SignalHold hold(SignalGroup::kEnding);
  HandlerState& s = g_handler_state;
  s.termios_fd = -1;
  s.output_fd = output_fd_;
  s.write_fd = -1;
  s.write_fd_own = false;
  s.raw = 0;
  s.drawn = 0;
  s.redraw = 0;
  s.alternate = 0;
  s.pending = 0;
  s.given_back = 0;
  s.owner.store(kIdle);
  if (output_fd_ >= 0) {
    s.write_fd = OpenNonBlocking(output_fd_);
    s.write_fd_own = s.write_fd >= 0;
    if (s.write_fd < 0) s.write_fd = output_fd_;
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
      s.wake_read = wake[0];
      s.wake_write = wake[1];
    }
  }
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
    s.termios_fd = termios_fd;
    // A job started in the background takes the terminal when it is brought
    // forward.
    if (IsForeground(termios_fd)) {
      if (tcsetattr(termios_fd, TCSANOW, &s.active) == 0) s.raw = 1;
    } else {
      s.given_back = 1;
    }
  }
  InstallHandlers();
  g_session_active = true;
  active_ = true;
}

TerminalSession::~TerminalSession() { Restore(); }

void TerminalSession::Restore(bool message_follows) {
  if (!active_) return;
  SignalHold hold(SignalGroup::kEnding);
  HandlerState& s = g_handler_state;
  int expected = kIdle;
  if (s.owner.compare_exchange_strong(expected, kWriting)) {
    // A terminal that stopped reading gets the same bound as at an ending
    // signal.
    const long long deadline = NowNs() + kLeaveBoundNs;
    const bool foreground = output_fd_ >= 0 && IsForeground(output_fd_);
    if (foreground && s.given_back == 0 && !output_failed_) {
      bool ok = true;
      const std::string_view end = session_sequences::EndBytes(message_follows, s.alternate != 0);
      if (s.drawn != 0) ok = SendAll(end.data(), end.size(), deadline);
      if (ok && s.alternate != 0)
        SendAll(kAlternateScreenOff.data(), kAlternateScreenOff.size() - 1, deadline);
    }
    // TCSANOW, and no flush: keys typed since the last one read stay for the
    // shell.
    if (s.termios_fd >= 0 && s.raw != 0) tcsetattr(s.termios_fd, TCSANOW, &s.found);
    s.raw = 0;
    s.given_back = 1;
    s.owner.store(kIdle);
  }
  RestoreHandlers();
  s.termios_fd = -1;
  s.output_fd = -1;
  if (s.write_fd_own) ::close(s.write_fd);
  s.write_fd = -1;
  s.write_fd_own = false;
  if (s.wake_read >= 0) ::close(s.wake_read);
  if (s.wake_write >= 0) ::close(s.wake_write);
  s.wake_read = s.wake_write = -1;
  g_session_active = false;
  active_ = false;
}

bool TerminalSession::Foreground() {
  if (!active_) return false;
  HandlerState& s = g_handler_state;
  const int fd = s.termios_fd >= 0 ? s.termios_fd : output_fd_;
  if (fd < 0 || !IsForeground(fd)) return false;
  if ((s.termios_fd >= 0 && s.raw == 0) || s.given_back != 0) {
    // Back in the foreground without a SIGCONT seen yet (started in the
    // background, then brought forward): take the terminal now, with the
    // handlers that do the same held back.
    SignalHold hold(SignalGroup::kTerminal);
    if (s.owner.load() == kIdle) TakeTerminal();
  }
  return true;
}

void TerminalSession::Write(std::string_view bytes) {
  if (output_fd_ < 0 || output_failed_ || bytes.empty()) return;
  HandlerState& s = g_handler_state;
  // Nothing is drawn over the shell while the program is in the background;
  // the terminal is the shell's until the program comes forward again.
  if (!Foreground()) {
    s.given_back = 1;
    s.raw = 0;
    return;
  }
  // A suspend waits for the end of the frame (so the bytes that give the
  // terminal back never land inside one); ending signals do not wait for a
  // terminal that stops reading.
  SignalHold hold(SignalGroup::kSuspend);
  int expected = kIdle;
  if (!s.owner.compare_exchange_strong(expected, kWriting)) {
    // The process is ending in a signal handler of another thread.
    for (;;) pause();
  }
  s.drawn = 1;
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  Sent sent = SendBytes(at, left, -1, true);
  if (sent == Sent::kSignalled) {
    // An ending signal came while the terminal was slow to take the frame:
    // the rest of it and the way back get a short bound, then the program
    // ends whether the terminal took them or not.
    s.owner.store(kLeaving);
    const long long deadline = NowNs() + kLeaveBoundNs;
    SendBytes(at, left, deadline, false);
    LeaveTerminal(deadline);
    EndProcess(s.pending);
  }
  s.owner.store(kIdle);
  if (s.pending != 0) {
    // The signal came as the frame's last bytes went out.
    expected = kIdle;
    if (s.owner.compare_exchange_strong(expected, kLeaving)) {
      LeaveTerminal(NowNs() + kLeaveBoundNs);
      EndProcess(s.pending);
    }
    for (;;) pause();
  }
  if (sent == Sent::kFailed) output_failed_ = true;
}

void TerminalSession::HangUp() {
  HandlerState& s = g_handler_state;
  SignalHold hold(SignalGroup::kEnding);
  int expected = kIdle;
  if (s.owner.compare_exchange_strong(expected, kLeaving)) {
    LeaveTerminal(NowNs() + kLeaveBoundNs);
    _exit(128 + SIGHUP);
  }
  for (;;) pause();
}

void TerminalSession::UseAlternateScreen() {
  if (output_fd_ < 0 || g_handler_state.alternate != 0) return;
  // In the background it is switched to when the program comes forward.
  if (Foreground()) Write(sequences::View(kAlternateScreenOn));
  g_handler_state.alternate = 1;
}

bool TerminalSession::RedrawRequested() const { return g_handler_state.redraw != 0; }

bool TerminalSession::TakeRedrawRequest() {
  if (g_handler_state.redraw == 0) return false;
  g_handler_state.redraw = 0;
  return true;
}

}  // namespace platform
