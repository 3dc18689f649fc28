#include "platform/host/own_console.h"

#ifdef _WIN32
#include <windows.h>

#include <initializer_list>
#endif

namespace platform {

#ifdef _WIN32

namespace {

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

}  // namespace

bool LeaveOwnConsole() {
  // The processes attached to this console: this one alone when Windows
  // made the console for it (a shell that started it would be listed too).
  DWORD processes[2];
  if (::GetConsoleProcessList(processes, 2) != 1) return false;
  if (!IsConsole(STD_INPUT_HANDLE) || !IsConsole(STD_OUTPUT_HANDLE)) return false;
  if (!::FreeConsole()) return false;
  // The console's handles are gone with it: none left to write to.
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
    ::SetStdHandle(which, nullptr);
  return true;
}

bool MessagesNeedABox() {
  if (::GetConsoleWindow() != nullptr) return false;
  // Standard error redirected to a file, a pipe or NUL takes the messages.
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  return error == nullptr || error == INVALID_HANDLE_VALUE ||
         ::GetFileType(error) == FILE_TYPE_UNKNOWN;
}

#else

bool LeaveOwnConsole() { return false; }
bool MessagesNeedABox() { return false; }

#endif

}  // namespace platform
