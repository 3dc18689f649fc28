#pragma once
// The program's signals in one place: which signals end it and how (the
// lists that every handler and every hold is made from), holding them back
// around a critical section, threads that never take one, and the one
// handler of SIGCONT. The header names no type of the POSIX system, so that
// another system's implementation can sit beside signals_posix.cpp; POSIX
// backends that install handlers of their own take their signal sets from
// signals_posix.h.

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
