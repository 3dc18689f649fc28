#include "platform/host/exit_cleanup.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/host/exit_cleanup_os.h"
#include "platform/host/signals.h"

namespace platform {
namespace {

constexpr int kMostTemporaries = 8;
constexpr int kMostChildren = 4;

// A slot is in use while `used` is set; it is set after the path is written
// and cleared before the path is changed, so a handler never reads a path
// being written.
struct TemporarySlot {
  std::atomic<bool> used{false};
  char path[os::kLongestCleanupPath]{};
};

TemporarySlot g_temporaries[kMostTemporaries];
std::atomic<pid_t> g_children[kMostChildren];

// Async-signal-safe: the system's calls of exit_cleanup_os.h only.
void CleanUp() {
  os::RemoveOwnSharedMemory();
  for (std::atomic<pid_t>& slot : g_children) {
    const pid_t child = slot.exchange(0);
    if (child > 0) os::EndChild(child);
  }
  for (TemporarySlot& slot : g_temporaries)
    if (slot.used.exchange(false)) os::RemoveFile(slot.path);
}

}  // namespace

bool ListTemporary(const std::string& path) {
  if (path.size() >= os::kLongestCleanupPath) return false;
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
  CleanUpAtExit();
  OnEndingSignals(CleanUp);
}

}  // namespace platform
