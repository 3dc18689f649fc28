/*
 * Hands over scripted key events by retrace count or clock time, and counts presented frames,
 * keeping the last on request.
 */
#include "platform/headless/headless_vga.h"

#include <algorithm>

namespace platform {

void KeyScript::TakeDue(std::uint64_t retrace, Micros now, std::deque<KeyEvent>& out) {
  auto due = [&](const Scheduled& s) {
    // Both tests are "at or past": an event for retrace 3 is still delivered when first asked for
    // at retrace 5.
    return (s.retrace != 0 && s.retrace <= retrace) || (s.at != kNever && s.at <= now);
  };
  for (const Scheduled& s : events_)
    if (due(s)) out.push_back(s.event);
  std::erase_if(events_, due);
}

void HeadlessVgaDisplay::Present(std::span<const std::uint8_t, kFrameBytes> frame,
                                 std::span<const std::uint8_t, kDacBytes> dac) {
  ++presents_;
  if (!keep_last_frame_) return;
  std::copy(frame.begin(), frame.end(), last_frame_.begin());
  std::copy(dac.begin(), dac.end(), last_dac_.begin());
}

}  // namespace platform
