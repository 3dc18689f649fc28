// The wait for a console large enough, on Windows: the message is drawn
// again whenever the console's size changes. The console reports a resize
// as an input record; records other than keys are taken from the input
// while waiting, keys are left for the program. While a key waits unread at
// the front, the size is looked at again every tenth of a second.

#include <io.h>
#include <windows.h>

#include "platform/terminal/sequences.h"
#include "platform/terminal/size_wait.h"

namespace platform {
namespace {

bool Fits(TerminalSize size, TerminalSize needed) {
  return size.columns >= needed.columns && size.rows >= needed.rows;
}

// Sleeps until the console has something to say (a resize, most likely).
void AwaitChange(TerminalSession& session) {
  const HANDLE input = session.has_input()
                           ? reinterpret_cast<HANDLE>(::_get_osfhandle(session.input_fd()))
                           : INVALID_HANDLE_VALUE;
  if (input == INVALID_HANDLE_VALUE) {
    ::Sleep(100);
    return;
  }
  if (::WaitForSingleObject(input, INFINITE) != WAIT_OBJECT_0) {
    ::Sleep(100);
    return;
  }
  INPUT_RECORD record{};
  DWORD seen = 0;
  if (!::PeekConsoleInputW(input, &record, 1, &seen) || seen == 0) return;
  if (record.EventType == KEY_EVENT) {
    ::Sleep(100);  // a key for the program
    return;
  }
  ::ReadConsoleInputW(input, &record, 1, &seen);
}

}  // namespace

void WaitForTerminalSize(TerminalSession& session, TerminalSize needed,
                         const SizeMessage& message) {
  if (!session.has_output()) return;
  TerminalSize size = session.OutputSize();
  if (Fits(size, needed)) return;
  // On the alternate screen: leaving by Ctrl+C takes the message with it.
  session.UseAlternateScreen();
  TerminalSize shown{};
  for (;;) {
    size = session.OutputSize();
    if (Fits(size, needed)) break;
    if (size.columns != shown.columns || size.rows != shown.rows) {
      session.Write(SizeMessageFrame(message(size), size));
      shown = size;
    }
    AwaitChange(session);
  }
}

}  // namespace platform
