// Reading keys from a POSIX terminal: poll() for a byte or the end of a
// sequence in progress, then one read() of one byte.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/terminal/terminal_keys.h"

namespace platform {

void TerminalKeys::Pump(bool block) {
  while (!decoder_.HasKey() && !ended_) {
    if (session_ != nullptr && !session_->Foreground()) {
      // The keys typed now are the shell's: look again a little later.
      if (!block) return;
      pollfd none{-1, 0, 0};
      ::poll(&none, 1, 100);
      continue;
    }
    int timeout_ms = 0;
    if (block) {
      // Wait for a byte, or for the sequence in progress to time out.
      std::optional<Micros> deadline = decoder_.Deadline();
      timeout_ms = deadline ? static_cast<int>(std::clamp<Micros>(
                                  (*deadline - clock_.Now() + 999) / 1000, 0, 1000))
                            : -1;
    }
    pollfd pfd{fd_, POLLIN, 0};
    int ready = ::poll(&pfd, 1, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) {
        if (block) continue;
        return;
      }
      End();
      return;
    }
    if (ready == 0) {
      // Nothing more came: a lone Esc, or a cut sequence, may be due.
      decoder_.Tick(clock_.Now());
      if (!block) return;
      continue;
    }
    if ((pfd.revents & POLLIN) == 0) {
      End();  // hung up, or not readable at all
      return;
    }
    std::uint8_t byte = 0;
    ssize_t n = ::read(fd_, &byte, 1);
    if (n == 1) {
      decoder_.Feed(byte, clock_.Now());
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else if (n == 0 && (pfd.revents & (POLLHUP | POLLERR)) == 0 && isatty(fd_) != 0) {
      // A terminal still there that has nothing after all: the bytes poll()
      // saw were thrown away before they could be read (Ctrl+C or Ctrl+Z
      // empties the input queue), or an end of file was typed in a line
      // mode that a shell left behind. Only a hang-up ends the input.
      if (!block) return;
    } else {
      End();  // the end of the input, or the terminal is gone
    }
  }
}
}  // namespace platform
