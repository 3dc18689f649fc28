#include "platform/web/page_clock.h"

#include <emscripten.h>

#include <algorithm>

// Milliseconds of page time. The page's glue keeps the time the page spent
// hidden and gives Module.nuxPageTime(), which stands still while it is.
// clang-format off
EM_JS(double, nux_page_milliseconds, (), {
  if (typeof Module.nuxPageTime === 'function') return Module.nuxPageTime();
  return performance.now();
});
// clang-format on

namespace platform {

Micros PageClock::Now() { return static_cast<Micros>(nux_page_milliseconds() * 1000.0); }

void PageClock::SleepUntil(Micros deadline) {
  const Micros now = Now();
  if (now >= deadline) return;
  const Micros wait_ms = std::max<Micros>(1, (deadline - now + 999) / 1000);
  emscripten_sleep(static_cast<unsigned>(wait_ms));
}

}  // namespace platform
