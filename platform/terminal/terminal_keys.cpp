// What TerminalKeys is on every system; the reading itself (Pump) is the
// system's (terminal_keys_posix.cpp, terminal_keys_win32.cpp).

#include "platform/terminal/terminal_keys.h"

namespace platform {

void TerminalKeys::End() {
  if (session_ != nullptr) session_->HangUp();
  ended_ = true;
}

bool TerminalKeys::Poll() {
  Pump(false);
  return decoder_.HasKey() || ended_;
}

std::uint8_t TerminalKeys::Take() {
  Pump(true);
  return decoder_.HasKey() ? decoder_.TakeKey() : 13;
}

}  // namespace platform
