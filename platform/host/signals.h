#pragma once
// The program's signals in one place: which signals end it and how (the
// lists that every handler and every hold is made from), every disposition
// the program sets (a run's, the cleanup's at an ending signal, the terminal
// session's handlers through signals_posix.h, the console's control handlers
// on Windows through win32_console_events.h), holding them back around a
// critical section, threads that never take one, and the one handler of
// SIGCONT. The header names no type of the POSIX system, so that another
// system's implementation (signals_win32.cpp) sits beside signals_posix.cpp.

#include <cstdint>
#include <functional>
#include <span>
#include <thread>

namespace platform {

// Signals that end the program from outside, reported by a shell as 128 + N:
// SIGINT, SIGTERM, SIGHUP, SIGQUIT.
std::span<const int> ExitCodeSignals();
// Signals raised by a fault of the program itself (SIGSEGV, SIGABRT, ...):
// they cannot be held back.
std::span<const int> CrashSignals();
// The other signals whose default action ends the process (SIGUSR1,
// SIGALRM, SIGPIPE, ...; the realtime ones are not listed).
std::span<const int> OtherEndingSignals();

enum class SignalGroup {
  kNone,
  // What ends or suspends the program from the terminal or a kill: the exit
  // code signals and SIGTSTP.
  kEnding,
  // Every signal whose default action ends the program, crashes aside: the
  // exit code signals and the other ending ones.
  kEndingAll,
  // Every signal that ends or stops the program from outside: kEndingAll,
  // SIGTSTP, SIGTTIN and SIGTTOU.
  kFromOutside,
  // What a terminal session handles: the exit code signals, SIGTSTP,
  // SIGCONT, SIGWINCH, SIGTTIN and SIGTTOU.
  kTerminal,
  kSuspend,     // SIGTSTP
  kContinue,    // SIGCONT
  kResize,      // SIGWINCH
  kBrokenPipe,  // SIGPIPE
  kAll,         // every signal that can be held
};

// Holds back the signals of a group in the calling thread for a critical
// section (writing a file, a frame, the terminal's way back); one that
// arrives meanwhile takes effect when the hold ends.
class SignalHold {
 public:
  explicit SignalHold(SignalGroup group);
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  // Sleeps until a signal that was not held before the hold comes (those of
  // the group included), and lets its handler run.
  void SleepUntilSignal() const;
  // Takes back, unhandled, the signals of the group that were raised while
  // held and were not pending before (a SIGPIPE from a write that failed
  // with EPIPE, say).
  void DropRaisedWhileHeld();

 private:
  // The thread's signal sets as the system keeps them.
  struct Set {
    alignas(8) unsigned char bytes[128];
  };
  Set group_{};
  Set saved_{};
  Set pending_before_{};
  bool held_ = false;
};

// The dispositions of a run: a write to a closed pipe fails with EPIPE, and
// one past a file-size limit with EFBIG, rather than end the program, so that
// both are write errors, said as such, with the files cleaned up and the
// terminal given back (nothing to do on Windows, which has neither signal).
void SetRunDispositions();

// A write to a closed pipe (an ffmpeg that has gone) fails with EPIPE
// instead of raising SIGPIPE: what SetRunDispositions does for SIGPIPE alone,
// for a recorder started without a run around it.
void IgnoreBrokenPipes();

// `clean_up` (async-signal-safe) runs when a signal ends the program: for
// every signal whose default action ends the process and that has no handler
// yet (SDL's for SIGINT and SIGTERM, the terminal session's, are kept), a
// handler that runs it and then ends the process with the same signal. On
// Windows, a console control handler that runs it once no hold holds the
// event back (Ctrl+C, Ctrl+Break, the console closed). Once per process.
void OnEndingSignals(void (*clean_up)());

// Runs `body` in a thread that takes no signal: they all reach the
// program's own thread.
std::thread ThreadWithoutSignals(std::function<void()> body);

// In a child between fork and exec (async-signal-safe): every signal back to
// its default action, none held.
void ResetSignalsForExec();

// Counts the SIGCONT signals received since CountContinues() was first
// called, so that a recording can tell that the process was stopped.
void CountContinues();
std::uint64_t Continues();
// `hook` also runs in the SIGCONT handler, after the count (null: nothing);
// it must be async-signal-safe. While it runs the signals of kTerminal are
// held back. Installs the handler.
void SetContinueHook(void (*hook)());

}  // namespace platform
