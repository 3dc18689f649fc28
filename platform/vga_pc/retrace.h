#pragma once
// When the vertical retrace of mode 13h begins and ends, on the PC's clock.
//
// A frame is 449 scan lines at 70.086 frames per second (31,468.6 lines per
// second). The retrace (input status bit 3) is set from line 412 to line 414
// of each frame, some 64 microseconds. Frame 0 begins at the origin. Edges are
// numbered from 0: edge 2n is the start of retrace n, edge 2n + 1 its end.

#include <cstdint>

#include "platform/pc/clock.h"

namespace platform {

class RetraceTimer {
 public:
  static constexpr std::int64_t kLinesPerFrame = 449;
  static constexpr std::int64_t kRetraceStartLine = 412;
  static constexpr std::int64_t kRetraceEndLine = 414;
  // Lines per 1,000 seconds: 70.086 Hz times 449 lines, times 1,000.
  static constexpr std::int64_t kLinesPerKilosecond = 70086 * kLinesPerFrame;

  explicit RetraceTimer(Micros origin) : origin_(origin) {}

  // Time at which scan line `line` (counted from the origin) begins.
  Micros LineStart(std::int64_t line) const;
  // Time of edge `edge`.
  Micros EdgeTime(std::int64_t edge) const;
  // How many edges lie at or before `t`.
  std::int64_t EdgesUpTo(Micros t) const;
  // Bit 3 of the input status at time `t`.
  bool InRetrace(Micros t) const { return EdgesUpTo(t) % 2 == 1; }

  Micros origin() const { return origin_; }

 private:
  Micros origin_;
};

}  // namespace platform
