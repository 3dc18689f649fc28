#include "platform/exit_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr int kMostTemporaries = 8;
constexpr int kMostChildren = 4;

// A slot is in use while `used` is set; it is set after the path is written
// and cleared before the path is changed, so a handler never reads a path
// being written.
struct TemporarySlot {
  std::atomic<bool> used{false};
  char path[PATH_MAX]{};
};

TemporarySlot g_temporaries[kMostTemporaries];
std::atomic<pid_t> g_children[kMostChildren];
std::atomic<std::uint64_t> g_continues{0};
struct sigaction g_continue_before {};

// Signals whose default action ends the process without a core dump, and
// SIGQUIT; crashes are left as they are.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};

// Async-signal-safe: kill, waitpid and unlink only.
void CleanUp() {
  for (std::atomic<pid_t>& slot : g_children) {
    const pid_t child = slot.exchange(0);
    if (child <= 0) continue;
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (TemporarySlot& slot : g_temporaries)
    if (slot.used.exchange(false)) ::unlink(slot.path);
}

void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  CleanUp();
  // The handler was reset to the default on entry and the signal is not
  // held back here (SA_RESETHAND, SA_NODEFER): it now ends the process with
  // the status a shell expects.
  ::raise(signal_number);
  errno = saved_errno;
}

void OnContinue(int signal_number, siginfo_t* info, void* context) {
  g_continues.fetch_add(1);
  const struct sigaction& before = g_continue_before;
  if ((before.sa_flags & SA_SIGINFO) != 0) {
    if (before.sa_sigaction != nullptr) before.sa_sigaction(signal_number, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal_number);
  }
}

}  // namespace

bool ListTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return false;
  for (TemporarySlot& slot : g_temporaries) {
    if (slot.used.load()) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true);
    return true;
  }
  return false;
}

void UnlistTemporary(const std::string& path) {
  for (TemporarySlot& slot : g_temporaries)
    if (slot.used.load() && path == slot.path) slot.used.store(false);
}

void ListChild(pid_t child) {
  for (std::atomic<pid_t>& slot : g_children) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, child)) return;
  }
}

void UnlistChild(pid_t child) {
  for (std::atomic<pid_t>& slot : g_children) {
    pid_t listed = child;
    slot.compare_exchange_strong(listed, 0);
  }
}

void CleanUpOnEndingSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(CleanUp);
  for (int signal_number : kEndingSignals) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    // No other ending signal cuts into the cleanup.
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals)
      if (other != signal_number) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
  }
}

void CountContinues() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_sigaction = OnContinue;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCONT, &action, &g_continue_before);
}

std::uint64_t Continues() { return g_continues.load(); }

}  // namespace platform
