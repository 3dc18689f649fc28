// The wait for a console large enough, on Windows (size_wait.cpp draws the
// message again whenever the console's size changes). The console reports a
// resize as an input record; records other than keys are taken from the
// input while waiting, keys are left for the program. While a key waits
// unread at the front, the size is looked at again every tenth of a second.

#include <io.h>
#include <windows.h>

#include "platform/terminal/size_wait_os.h"

namespace platform {
namespace {

// Sleeps until the console has something to say (a resize, most likely).
void AwaitConsoleChange(TerminalSession& session) {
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

namespace os {

// A console takes no window operations (and has no alternate window to
// grow).
bool TerminalTakesResizeRequests() { return false; }

struct ResizeWatch::State {
  TerminalSession& session;
};

ResizeWatch::ResizeWatch(TerminalSession& session) : state_(new State{session}) {}

ResizeWatch::~ResizeWatch() = default;

// The size is compared with the size drawn at: a wake without a resize
// draws nothing.
bool ResizeWatch::AwaitChange() {
  AwaitConsoleChange(state_->session);
  return false;
}

}  // namespace os
}  // namespace platform
