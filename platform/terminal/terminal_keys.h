#pragma once
// Keys from a terminal in raw mode, decoded into DOS key bytes. The terminal
// is read only when a key is asked for, one byte at a time, and only until the
// next key is complete: whatever the program never asks for stays in the
// terminal's input queue for the shell.
//
// A terminal that has gone away (a read error, a hang-up) or input that has
// ended is a hang-up: the session ends the program as SIGHUP does. A read
// that finds nothing on a terminal still there is not an end. The terminal is not
// read while the program is in the background.

#include <cstdint>

#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_session.h"

namespace platform {

class TerminalKeys final : public KeySource {
 public:
  // Reads the session's input terminal. `clock` times a lone Esc.
  TerminalKeys(TerminalSession& session, Clock& clock)
      : session_(&session), fd_(session.input_fd()), clock_(clock) {}
  // Reads any descriptor in raw mode; once it has ended, every key is Enter.
  TerminalKeys(int fd, Clock& clock) : fd_(fd), clock_(clock) {}

  bool Poll() override;
  std::uint8_t Take() override;

 private:
  // Reads until a key is decoded or, unless `block`, nothing is waiting.
  void Pump(bool block);
  // The input has ended: a hang-up for a session's terminal.
  void End();

  TerminalSession* session_ = nullptr;
  int fd_;
  Clock& clock_;
  KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace platform
