// The cleanup's system calls on Windows: the children ended with
// TerminateProcess, the files removed by their wide names. There are no
// System V segments here.

#include <windows.h>

#include "platform/host/exit_cleanup_os.h"

namespace platform::os {

void RemoveOwnSharedMemory() {}

void EndChild(pid_t child) {
  const HANDLE process =
      ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(child));
  if (process == nullptr) return;
  ::TerminateProcess(process, 1);
  ::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
}

void RemoveFile(const char* path) {
  // Widened on the stack: the console's handler may run while the heap is
  // in use on another thread.
  wchar_t wide[kLongestCleanupPath];
  if (::MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, static_cast<int>(kLongestCleanupPath)) > 0)
    ::DeleteFileW(wide);
}

}  // namespace platform::os
