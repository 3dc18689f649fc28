#pragma once
// The one clock of the emulated PC. Waits, frame pacing and the retrace bit all
// read it: a real monotonic clock in normal runs, a virtual one in tests, where
// time jumps ahead whenever the program waits.

#include <cstdint>
#include <limits>

namespace platform {

// Microseconds since an arbitrary fixed point.
using Micros = std::int64_t;
inline constexpr Micros kNever = std::numeric_limits<Micros>::max();

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Micros Now() = 0;
  // Sleeps until Now() >= deadline. May return early when a signal arrives, so
  // callers loop; it never spins.
  virtual void SleepUntil(Micros deadline) = 0;
};

// CLOCK_MONOTONIC, absolute-deadline sleeps.
class MonotonicClock final : public Clock {
 public:
  Micros Now() override;
  void SleepUntil(Micros deadline) override;
};

// Time that moves only when somebody waits: exact and instant.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(Micros start = 0) : now_(start) {}
  Micros Now() override { return now_; }
  void SleepUntil(Micros deadline) override {
    if (deadline > now_) now_ = deadline;
  }
  void Advance(Micros by) { now_ += by; }

 private:
  Micros now_;
};

}  // namespace platform
