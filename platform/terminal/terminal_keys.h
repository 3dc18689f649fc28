#pragma once
// Keys from a terminal in raw mode, decoded into DOS key bytes. The terminal
// is read only when a key is asked for, one byte at a time, and only until the
// next key is complete: whatever the program never asks for stays in the
// terminal's input queue for the shell.

#include <cstdint>

#include "platform/clock.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_session.h"
#include "platform/text_display.h"

namespace platform {

class TerminalKeys final : public KeySource {
 public:
  // Reads the session's input terminal (or any descriptor in raw mode).
  // `clock` times a lone Esc.
  TerminalKeys(TerminalSession& session, Clock& clock) : TerminalKeys(session.input_fd(), clock) {}
  TerminalKeys(int fd, Clock& clock) : fd_(fd), clock_(clock) {}

  bool Poll() override;
  // Once the terminal has gone away, every key is Enter.
  std::uint8_t Take() override;

 private:
  // Reads until a key is decoded or, unless `block`, nothing is waiting.
  void Pump(bool block);

  int fd_;
  Clock& clock_;
  KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace platform
