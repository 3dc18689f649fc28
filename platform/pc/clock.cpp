#include "platform/pc/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

Micros MonotonicClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Micros>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

void MonotonicClock::SleepUntil(Micros deadline) {
  if (deadline == kNever) {
    // Only a signal ends this sleep; callers loop around it.
    timespec forever{3600, 0};
    nanosleep(&forever, nullptr);
    return;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline / 1'000'000);
  ts.tv_nsec = static_cast<long>((deadline % 1'000'000) * 1000);
  // Returns on EINTR as well, so that the host can react to a signal at once.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

}  // namespace platform
