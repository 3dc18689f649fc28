#include "platform/host/exit_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/host/signals_posix.h"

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

// Async-signal-safe (open, read, shmctl): marks every System V shared-memory
// segment this process created for removal. SDL's window surface is one; SDL
// marks it itself once the X server has attached it, so a process that Xlib
// ends while the server is going (exit() from its I/O error handler) during
// that hand-over would leave it behind until the machine restarts. Marking
// is harmless for a segment already marked, and one still attached elsewhere
// goes when the last process lets go of it.
void RemoveOwnSharedMemory() {
  const int fd = ::open("/proc/sysvipc/shm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const long self = ::getpid();
  // Each line after the heading: key shmid perms size cpid ...
  int field = 0;
  long value = 0;
  bool number = false, valid = true;
  long shmid = -1, creator = -1;
  char buffer[1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        number = true;
        continue;
      }
      if (c != ' ' && c != '\n' && c != '\t') {
        valid = false;  // the heading
        continue;
      }
      if (number) {
        if (field == 1) shmid = value;
        if (field == 4) creator = value;
        ++field;
      }
      number = false;
      value = 0;
      if (c == '\n') {
        if (valid && field > 4 && creator == self)
          ::shmctl(static_cast<int>(shmid), IPC_RMID, nullptr);
        field = 0;
        valid = true;
        shmid = creator = -1;
      }
    }
  }
  ::close(fd);
}

// Async-signal-safe: kill, waitpid, unlink and the above only.
void CleanUp() {
  RemoveOwnSharedMemory();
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

void CleanUpAtExit() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(CleanUp);
}

void CleanUpOnEndingSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  CleanUpAtExit();
  // Signals whose default action ends the process, and SIGQUIT; crashes are
  // left as they are. No other of them cuts into the cleanup.
  for (std::span<const int> list : {ExitCodeSignals(), OtherEndingSignals()}) {
    for (int signal_number : list) {
      struct sigaction current {};
      if (sigaction(signal_number, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = OnEndingSignal;
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      action.sa_mask = SignalSetOf(SignalGroup::kEndingAll);
      sigdelset(&action.sa_mask, signal_number);
      sigaction(signal_number, &action, nullptr);
    }
  }
}

}  // namespace platform
