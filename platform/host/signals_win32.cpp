// Windows has no POSIX signals: Ctrl+C, Ctrl+Break and closing the console
// reach the program through the console's control handler (exit_cleanup's),
// and a pipe closed under a write is an error of the write. What is left of
// signals here is the C library's few, for the lists, and holds that hold
// nothing back.

#include <csignal>
#include <thread>

#include "platform/host/signals.h"

namespace platform {
namespace {

constexpr int kExitCodeSignals[] = {SIGINT, SIGTERM, SIGBREAK};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL};

}  // namespace

std::span<const int> ExitCodeSignals() { return kExitCodeSignals; }
std::span<const int> CrashSignals() { return kCrashSignals; }
std::span<const int> OtherEndingSignals() { return {}; }

SignalHold::SignalHold(SignalGroup /*group*/) {}
SignalHold::~SignalHold() = default;

void SignalHold::SleepUntilSignal() const {
  // Nothing is held, so nothing can be waited for: the console's control
  // handler ends the program on its own thread.
  std::this_thread::yield();
}

void SignalHold::DropRaisedWhileHeld() {}

std::thread ThreadWithoutSignals(std::function<void()> body) {
  return std::thread(std::move(body));
}

void ResetSignalsForExec() {}

void CountContinues() {}
std::uint64_t Continues() { return 0; }
void SetContinueHook(void (* /*hook*/)()) {}

}  // namespace platform
