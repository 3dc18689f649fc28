#include "platform/web/page_clock.h"

#include <emscripten.h>

#include <algorithm>

// clang-format off
// Milliseconds of page time. The page's glue (nux-page.js) keeps the time the
// page spent hidden and gives Module.nuxPageTime(), which stands still then.
EM_JS(double, nux_page_milliseconds, (), {
  if (typeof Module.nuxPageTime === 'function') return Module.nuxPageTime();
  return performance.now();
});

// Draws what the program has shown and resolves on the page's next animation
// frame, or with nothing new drawn, after `milliseconds`, when the program is
// next due (Module.nuxNextFrame(), from the glue).
EM_ASYNC_JS(void, nux_wait_for_next_frame, (double milliseconds), {
  if (typeof Module.nuxNextFrame === 'function') await Module.nuxNextFrame(milliseconds);
  else await new Promise((resolve) => setTimeout(resolve, Math.min(milliseconds, 16)));
});
// clang-format on

namespace platform {

PageClock::PageClock() : now_(static_cast<Micros>(nux_page_milliseconds() * 1000.0)) {}

Micros PageClock::PageNow() const {
  return static_cast<Micros>(nux_page_milliseconds() * 1000.0) - forgiven_;
}

void PageClock::SleepUntil(Micros deadline) {
  if (deadline <= now_) return;
  Micros page = PageNow();
  if (page - now_ > kLongestStall) {
    forgiven_ += page - now_;
    page = now_;
  }
  if (deadline > page) {
    nux_wait_for_next_frame(static_cast<double>(deadline - page) / 1000.0);
    page = PageNow();
  }
  now_ = std::clamp(page, now_, deadline);
}

}  // namespace platform
