/*
 * Grants or refuses each retrace against one moving deadline.
 */
#include "platform/chafa/frame_pacer.h"

namespace platform {

bool FramePacer::Take(Micros now, bool busy) {
  const Micros slack = interval_ / 4;
  if (busy || (started_ && now + slack < next_)) {
    ++dropped_;
    return false;
  }
  // With interval 100 and next_ 200, a frame at 230 sets 300, one at 300 sets 400.
  if (!started_ || now >= next_ + interval_)
    next_ = now + interval_;
  else
    next_ += interval_;
  started_ = true;
  ++drawn_;
  return true;
}

}  // namespace platform
