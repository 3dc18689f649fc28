// The size wait on POSIX: SIGWINCH is held back but while sleeping, and
// every signal that wakes the wait (a resize, a continue) has the message
// drawn again.

#include "platform/host/signals.h"
#include "platform/terminal/size_wait_os.h"

namespace platform::os {

bool TerminalTakesResizeRequests() { return true; }

struct ResizeWatch::State {
  SignalHold hold{SignalGroup::kResize};
};

ResizeWatch::ResizeWatch(TerminalSession& /*session*/) : state_(std::make_unique<State>()) {}

ResizeWatch::~ResizeWatch() = default;

bool ResizeWatch::AwaitChange() {
  state_->hold.SleepUntilSignal();
  return true;
}

}  // namespace platform::os
