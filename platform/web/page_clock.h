#pragma once
// The clock of a program running in a web page, paced by the browser's
// animation frames. The program's time runs behind the page's own
// (performance.now(), less the time the page was hidden) by at most one
// display refresh: a sleep whose end has already come on the page's clock
// ends at once, and one that lies ahead gives the thread back to the browser
// (Asyncify) until its next animation frame, when whatever the program has
// shown is on the canvas. So every frame of the PC that is due is run, each
// display refresh shows the newest, and the 70.086 Hz of the PC hold whatever
// the display's rate, with no timer of its own and no spinning. A page put in
// the background pauses the program (no animation frames, page time stands
// still), and so does any stall longer than kLongestStall: the program goes
// on from where it was, never racing to catch up.

#include "platform/pc/clock.h"

namespace platform {

class PageClock final : public Clock {
 public:
  static constexpr Micros kLongestStall = 250'000;

  PageClock();
  Micros Now() override { return now_; }
  void SleepUntil(Micros deadline) override;

 private:
  // The page's time, less the stalls forgiven.
  Micros PageNow() const;

  Micros now_;
  Micros forgiven_ = 0;
};

}  // namespace platform
