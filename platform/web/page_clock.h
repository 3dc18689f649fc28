#pragma once
// The clock of a program running in a web page: performance.now(), with the
// time the page spent hidden left out, so that a tab put in the background
// pauses the emulated PC instead of making it catch up in a burst when it is
// shown again. Sleeping hands the thread back to the browser (Asyncify), so a
// wait never blocks the page and never spins.

#include "platform/clock.h"

namespace platform {

class PageClock final : public Clock {
 public:
  Micros Now() override;
  // Sleeps in timer steps of at least a millisecond, however short the wait:
  // the browser's timers have no finer grain.
  void SleepUntil(Micros deadline) override;
};

}  // namespace platform
