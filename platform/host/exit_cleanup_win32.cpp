// What a run leaves behind, on Windows: the listed temporary files are
// removed and the listed children (ffmpeg) ended at exit() and when the
// console's Ctrl+C, Ctrl+Break or close ends the program; the handlers are
// in place from the first file listed. There are no System V segments and
// no SIGCONT here.

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/host/exit_cleanup.h"
#include "platform/host/win32_console_events.h"
#include "platform/host/win32_utf16.h"

namespace platform {
namespace {

constexpr int kMostTemporaries = 8;
constexpr int kMostChildren = 4;
constexpr std::size_t kLongestPath = 4096;

// As on other systems: a slot is in use while `used` is set, set after the
// path is written and cleared before it is changed.
struct TemporarySlot {
  std::atomic<bool> used{false};
  wchar_t path[kLongestPath]{};
};

TemporarySlot g_temporaries[kMostTemporaries];
std::atomic<pid_t> g_children[kMostChildren];

void CleanUp() {
  for (std::atomic<pid_t>& slot : g_children) {
    const pid_t child = slot.exchange(0);
    if (child <= 0) continue;
    const HANDLE process =
        ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(child));
    if (process == nullptr) continue;
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, INFINITE);
    ::CloseHandle(process);
  }
  for (TemporarySlot& slot : g_temporaries)
    if (slot.used.exchange(false)) ::DeleteFileW(slot.path);
}

// Runs on a thread of its own, once no critical section holds the event
// back; returning FALSE lets the next handler, in the end Windows' own, end
// the process.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  win32::AwaitNoHold(event);
  CleanUp();
  return FALSE;
}

}  // namespace

bool ListTemporary(const std::string& path) {
  // A listed file is removed however the console ends the run, from the
  // first one on: console handlers all run, whichever came first.
  CleanUpOnEndingSignals();
  const std::wstring wide = win32::Widen(path);
  if (wide.size() >= kLongestPath) return false;
  for (TemporarySlot& slot : g_temporaries) {
    if (slot.used.load()) continue;
    std::memcpy(slot.path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    slot.used.store(true);
    return true;
  }
  return false;
}

void UnlistTemporary(const std::string& path) {
  const std::wstring wide = win32::Widen(path);
  for (TemporarySlot& slot : g_temporaries)
    if (slot.used.load() && wide == slot.path) slot.used.store(false);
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
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace platform
