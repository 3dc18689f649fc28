#pragma once
// What size_wait.cpp asks of the system, from size_wait_posix.cpp or
// size_wait_win32.cpp: how the wait learns that the terminal may have
// changed.

#include <memory>

#include "platform/terminal/terminal_session.h"

namespace platform::os {

// Whether the terminal takes a request to grow (xterm's window operation),
// or ignores it anyway.
bool TerminalTakesResizeRequests();

// From its start to its end, no change of the terminal's size goes unseen:
// one that comes between a look at the size and AwaitChange ends the wait
// at once.
class ResizeWatch {
 public:
  explicit ResizeWatch(TerminalSession& session);
  ~ResizeWatch();
  ResizeWatch(const ResizeWatch&) = delete;
  ResizeWatch& operator=(const ResizeWatch&) = delete;

  // Sleeps until the terminal may have changed. True when what was drawn may
  // be gone as well (the program was stopped and continued meanwhile), so
  // that it is drawn again whatever the size.
  bool AwaitChange();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::os
