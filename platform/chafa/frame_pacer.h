#pragma once
// Which retraces a slow display shows. The emulated PC keeps its own 70 Hz
// clock whatever the display does; a display that cannot take every frame
// drops some, evenly, and never makes the program wait for it.

#include <cstdint>

#include "platform/pc/clock.h"

namespace platform {

class FramePacer {
 public:
  // Frames are drawn at most once every `interval`.
  explicit FramePacer(Micros interval) : interval_(interval) {}

  // A retrace began at `now`: draw its frame? Not while the previous frame
  // is still on its way to the screen (`busy`), nor sooner than an interval
  // after the last one drawn (with a quarter interval of slack, so that
  // retraces that fall a microsecond early still keep an even rhythm).
  // Yes moves the schedule on: to the next step of the same rhythm when this
  // frame came at most an interval late, else an interval from now.
  bool Take(Micros now, bool busy);

  std::uint64_t drawn() const { return drawn_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  Micros interval_;
  Micros next_ = 0;
  bool started_ = false;
  std::uint64_t drawn_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace platform
