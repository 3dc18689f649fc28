/*
 * Turns signal groups into sigset_t masks and uses them to hold signals back, take pending ones
 * away and install handlers. A hold saves the thread's mask and its pending signals when it
 * starts; sleeping, dropping and ending the hold all work from those saved sets. Handlers read
 * what they call from atomics, which are filled before the handler goes in, so a signal that comes
 * early finds them ready. The cleanup and SIGCONT handlers are each installed once per process.
 */
#include "platform/host/signals_posix.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr int kExitCodeSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
constexpr int kOtherEndingSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                       SIGXCPU, SIGXFSZ, SIGPIPE, SIGPWR,    SIGSTKFLT};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

static_assert(sizeof(sigset_t) <= 128, "SignalHold keeps a sigset_t in 128 bytes");

void Add(sigset_t& set, std::span<const int> signals) {
  for (int signal_number : signals) sigaddset(&set, signal_number);
}

// SignalHold::Set is private, so its type is deduced here instead of named. Just the first
// sizeof(sigset_t) bytes are used.
template <typename Bytes>
void Store(const sigset_t& set, Bytes& into) {
  std::memcpy(into.bytes, &set, sizeof set);
}

template <typename Bytes>
sigset_t Load(const Bytes& from) {
  sigset_t set;
  std::memcpy(&set, from.bytes, sizeof set);
  return set;
}

// What runs when a signal ends the program (OnEndingSignals).
std::atomic<void (*)()> g_ending_clean_up{nullptr};

void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  if (void (*clean_up)() = g_ending_clean_up.load()) clean_up();
  // The handler was reset to the default on entry and the signal is not
  // held back here (SA_RESETHAND, SA_NODEFER): it now ends the process with
  // the status a shell expects.
  ::raise(signal_number);
  errno = saved_errno;
}

std::atomic<std::uint64_t> g_continues{0};
std::atomic<void (*)()> g_continue_hook{nullptr};
struct sigaction g_continue_before {};
std::atomic<bool> g_continue_installed{false};

void OnContinue(int signal_number, siginfo_t* info, void* context) {
  // The interrupted code may be about to read errno, which the hook or the earlier handler can
  // change.
  const int saved_errno = errno;
  g_continues.fetch_add(1);
  if (void (*hook)() = g_continue_hook.load()) hook();
  // A handler that was there before (a library's) still runs.
  const struct sigaction& before = g_continue_before;
  // SA_SIGINFO tells which of the two handler fields is valid. SIG_DFL and SIG_IGN are markers,
  // not functions to call.
  if ((before.sa_flags & SA_SIGINFO) != 0) {
    if (before.sa_sigaction != nullptr) before.sa_sigaction(signal_number, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal_number);
  }
  errno = saved_errno;
}

void InstallContinueHandler() {
  // A second installation would save OnContinue as the handler before it, and it would then call
  // itself without end.
  if (g_continue_installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_sigaction = OnContinue;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  // The hook (the terminal session's) runs with none of its own signals
  // cutting in.
  action.sa_mask = SignalSetOf(SignalGroup::kTerminal);
  sigaction(SIGCONT, &action, &g_continue_before);
}

}  // namespace

std::span<const int> ExitCodeSignals() { return kExitCodeSignals; }
std::span<const int> CrashSignals() { return kCrashSignals; }
std::span<const int> OtherEndingSignals() { return kOtherEndingSignals; }

sigset_t SignalSetOnly(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  return set;
}

sigset_t SignalSetOf(SignalGroup group) {
  sigset_t set;
  sigemptyset(&set);
  switch (group) {
    case SignalGroup::kNone:
      break;
    case SignalGroup::kEnding:
      Add(set, kExitCodeSignals);
      sigaddset(&set, SIGTSTP);
      break;
    case SignalGroup::kEndingAll:
      Add(set, kExitCodeSignals);
      Add(set, kOtherEndingSignals);
      break;
    case SignalGroup::kFromOutside:
      Add(set, kExitCodeSignals);
      Add(set, kOtherEndingSignals);
      Add(set, kStopSignals);
      break;
    case SignalGroup::kTerminal:
      Add(set, kExitCodeSignals);
      Add(set, kStopSignals);
      sigaddset(&set, SIGCONT);
      sigaddset(&set, SIGWINCH);
      break;
    case SignalGroup::kSuspend:
      sigaddset(&set, SIGTSTP);
      break;
    case SignalGroup::kContinue:
      sigaddset(&set, SIGCONT);
      break;
    case SignalGroup::kResize:
      sigaddset(&set, SIGWINCH);
      break;
    case SignalGroup::kBrokenPipe:
      sigaddset(&set, SIGPIPE);
      break;
    case SignalGroup::kAll:
      sigfillset(&set);
      break;
  }
  return set;
}

SignalHold::SignalHold(SignalGroup group) {
  const sigset_t set = SignalSetOf(group);
  Store(set, group_);
  sigset_t saved;
  sigemptyset(&saved);
  // If the mask cannot be set, held_ stays false and the destructor leaves the thread's mask
  // alone.
  held_ = pthread_sigmask(SIG_BLOCK, &set, &saved) == 0;
  Store(saved, saved_);
  sigset_t pending;
  sigemptyset(&pending);
  // Read once the group is blocked: what is pending by now counts as raised earlier, and
  // DropRaisedWhileHeld leaves it.
  if (held_) sigpending(&pending);
  Store(pending, pending_before_);
}

SignalHold::~SignalHold() {
  if (!held_) return;
  const sigset_t saved = Load(saved_);
  // Puts the whole earlier mask back, so nested holds must end in reverse order and on their own
  // thread. With kBrokenPipe inside kSuspend, the inner end frees SIGPIPE and SIGTSTP stays held.
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void SignalHold::SleepUntilSignal() const {
  // Starts from the mask before the hold and also opens the group, even a signal of it that was
  // blocked already. sigsuspend swaps the mask and sleeps in one step, so a signal pending by then
  // wakes it at once; the hold's mask is back on return.
  sigset_t sleeping = Load(saved_);
  const sigset_t group = Load(group_);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number)
    if (sigismember(&group, signal_number) == 1) sigdelset(&sleeping, signal_number);
  sigsuspend(&sleeping);
}

void SignalHold::DropRaisedWhileHeld() {
  if (!held_) return;
  const sigset_t group = Load(group_);
  const sigset_t before = Load(pending_before_);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&group, signal_number) != 1 || sigismember(&before, signal_number) == 1)
      continue;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    const timespec now{0, 0};
    // The zero timeout makes this a poll: it takes a pending signal without running its handler,
    // or fails with EAGAIN when there is none. Just an interruption is tried again.
    while (sigtimedwait(&only, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
}

std::thread ThreadWithoutSignals(std::function<void()> body) {
  // A new thread inherits its creator's mask, so everything is blocked before it starts. The
  // caller's own mask returns when the hold ends, after the thread exists.
  SignalHold all(SignalGroup::kAll);
  return std::thread(std::move(body));
}

void ResetSignalsForExec() {
  // An ignored signal stays ignored across exec, so the SIGPIPE setting of IgnoreBrokenPipes would
  // otherwise reach the new program. The mask is opened last, so that a signal held until then
  // meets the default action and not a handler of the parent.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number)
    if (signal_number != SIGKILL && signal_number != SIGSTOP) ::signal(signal_number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void SetSignalAction(int signal_number, SignalHandler handler, SignalGroup held, int flags,
                     struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  action.sa_mask = SignalSetOf(held);
  sigaction(signal_number, &action, previous);
}

void RestoreSignalAction(int signal_number, const struct sigaction& previous) {
  sigaction(signal_number, &previous, nullptr);
}

bool HasDefaultAction(int signal_number) {
  struct sigaction current {};
  // A signal that cannot be queried counts as not default, so OnEndingSignals passes over it.
  if (sigaction(signal_number, nullptr, &current) != 0) return false;
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

// Once ignored, these two no longer have their default action, and a later OnEndingSignals gives
// them no handler.
void SetRunDispositions() {
  IgnoreBrokenPipes();
  ::signal(SIGXFSZ, SIG_IGN);
}

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

void OnEndingSignals(void (*clean_up)()) {
  void (*none)() = nullptr;
  // Succeeds for the first cleanup alone; later calls change nothing.
  if (!g_ending_clean_up.compare_exchange_strong(none, clean_up)) return;
  // Signals whose default action ends the process, and SIGQUIT; crashes are
  // left as they are. No other of them cuts into the cleanup.
  for (std::span<const int> list : {ExitCodeSignals(), OtherEndingSignals()}) {
    for (int signal_number : list) {
      if (!HasDefaultAction(signal_number)) continue;
      struct sigaction action {};
      action.sa_handler = OnEndingSignal;
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      action.sa_mask = SignalSetOf(SignalGroup::kEndingAll);
      // Left in the mask, the signal raised again by OnEndingSignal would stay pending until the
      // handler returned, instead of ending the process there.
      sigdelset(&action.sa_mask, signal_number);
      sigaction(signal_number, &action, nullptr);
    }
  }
}

void CountContinues() { InstallContinueHandler(); }

std::uint64_t Continues() { return g_continues.load(); }

void SetContinueHook(void (*hook)()) {
  // Stored first, so that the first SIGCONT handled already runs it. Later calls swap the hook
  // under the same handler.
  g_continue_hook.store(hook);
  InstallContinueHandler();
}

}  // namespace platform
