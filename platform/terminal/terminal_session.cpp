// What a terminal session is on every system; the rest is the system's
// (terminal_session_posix.cpp, terminal_session_win32.cpp).

#include "platform/terminal/terminal_session.h"

namespace platform {

TerminalSize TerminalSession::OutputSize() const {
  return Size(output_fd_).value_or(TerminalSize{80, 25});
}

}  // namespace platform
