// Windows has no POSIX signals: Ctrl+C, Ctrl+Break and closing the console
// reach the program through the console's control handlers (the cleanup's,
// set here, and the terminal session's, set here for it), each on a thread
// that Windows starts for the event, and a pipe closed under a write is an
// error of the write. A hold of a group that holds what ends the program
// from outside holds back those console events
// (platform/host/win32_console_events.h); the other groups have nothing to
// hold here.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/host/signals.h"
#include "platform/host/win32_console_events.h"

namespace platform {
namespace {

constexpr int kExitCodeSignals[] = {SIGINT, SIGTERM, SIGBREAK};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL};

// What the holds and the handlers share. Handlers wait on `changed` for
// `holds` to reach 0; a SleepUntilSignal waits on it for an event to come.
struct Holds {
  std::mutex mutex;
  std::condition_variable changed;
  int holds = 0;
  int waiting = 0;                 // handlers waiting for the holds
  unsigned long long arrived = 0;  // events seen since the start
  // When the first close (log-off, shutdown) stops waiting: every handler
  // that Windows calls for it shares the one limit.
  std::optional<std::chrono::steady_clock::time_point> close_deadline;
};

Holds& TheHolds() {
  static Holds holds;
  return holds;
}

bool HoldsConsoleEvents(SignalGroup group) {
  switch (group) {
    case SignalGroup::kEnding:
    case SignalGroup::kEndingAll:
    case SignalGroup::kFromOutside:
    case SignalGroup::kTerminal:
    case SignalGroup::kAll:
      return true;
    default:
      return false;
  }
}

void Take() {
  Holds& h = TheHolds();
  const std::lock_guard lock(h.mutex);
  ++h.holds;
}

void Release() {
  Holds& h = TheHolds();
  {
    const std::lock_guard lock(h.mutex);
    --h.holds;
  }
  h.changed.notify_all();
}

// What runs when a console event ends the program (OnEndingSignals).
std::atomic<void (*)()> g_ending_clean_up{nullptr};

// Runs on a thread of its own, once no critical section holds the event
// back; returning FALSE lets the next handler, in the end Windows' own, end
// the process.
BOOL WINAPI OnEndingEvent(DWORD event) {
  win32::AwaitNoHold(event);
  if (void (*clean_up)() = g_ending_clean_up.load()) clean_up();
  return FALSE;
}

}  // namespace

namespace win32 {

void AddConsoleHandler(PHANDLER_ROUTINE handler) { ::SetConsoleCtrlHandler(handler, TRUE); }

void RemoveConsoleHandler(PHANDLER_ROUTINE handler) { ::SetConsoleCtrlHandler(handler, FALSE); }

std::optional<std::chrono::milliseconds> HoldLimitOf(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return std::nullopt;
  // Of the five seconds, two are left for giving the console back and
  // removing the files.
  return std::chrono::milliseconds(3000);
}

void AwaitNoHold(DWORD event) {
  Holds& h = TheHolds();
  std::unique_lock lock(h.mutex);
  ++h.arrived;
  ++h.waiting;
  h.changed.notify_all();
  const auto free = [&] { return h.holds == 0; };
  if (const auto limit = HoldLimitOf(event)) {
    if (!h.close_deadline) h.close_deadline = std::chrono::steady_clock::now() + *limit;
    h.changed.wait_until(lock, *h.close_deadline, free);
  } else {
    h.changed.wait(lock, free);
  }
  --h.waiting;
  lock.unlock();
  h.changed.notify_all();
}

int EventsWaiting() {
  Holds& h = TheHolds();
  const std::lock_guard lock(h.mutex);
  return h.waiting;
}

}  // namespace win32

std::span<const int> ExitCodeSignals() { return kExitCodeSignals; }
std::span<const int> CrashSignals() { return kCrashSignals; }
std::span<const int> OtherEndingSignals() { return {}; }

SignalHold::SignalHold(SignalGroup group) {
  held_ = HoldsConsoleEvents(group);
  if (held_) Take();
}

SignalHold::~SignalHold() {
  if (held_) Release();
}

void SignalHold::SleepUntilSignal() const {
  // As sigsuspend does: the hold is let go while sleeping, so that an event
  // waiting for it, or one that comes, is handled (and ends the program);
  // taken again once that handler has gone on.
  Holds& h = TheHolds();
  std::unique_lock lock(h.mutex);
  if (held_) --h.holds;
  h.changed.notify_all();
  const unsigned long long before = h.arrived;
  h.changed.wait(lock, [&] { return h.waiting > 0 || h.arrived != before; });
  h.changed.wait(lock, [&] { return h.waiting == 0; });
  if (held_) ++h.holds;
}

// A console event is never dropped: there is no event that a failed write
// raises, as SIGPIPE is elsewhere.
void SignalHold::DropRaisedWhileHeld() {}

// Neither SIGPIPE nor SIGXFSZ is raised here: a failed write is an error of
// the write already.
void SetRunDispositions() {}
void IgnoreBrokenPipes() {}

void OnEndingSignals(void (*clean_up)()) {
  void (*none)() = nullptr;
  if (!g_ending_clean_up.compare_exchange_strong(none, clean_up)) return;
  win32::AddConsoleHandler(OnEndingEvent);
}

std::thread ThreadWithoutSignals(std::function<void()> body) {
  return std::thread(std::move(body));
}

void ResetSignalsForExec() {}

void CountContinues() {}
std::uint64_t Continues() { return 0; }
void SetContinueHook(void (* /*hook*/)()) {}

}  // namespace platform
