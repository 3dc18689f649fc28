#include "platform/vga_pc/retrace.h"

namespace platform {

Micros RetraceTimer::LineStart(std::int64_t line) const {
  // Split the product so that it cannot overflow over any sensible run time.
  const std::int64_t whole = line / kLinesPerKilosecond;
  const std::int64_t rest = line % kLinesPerKilosecond;
  return origin_ + whole * 1'000'000'000 + rest * 1'000'000'000 / kLinesPerKilosecond;
}

Micros RetraceTimer::EdgeTime(std::int64_t edge) const {
  const std::int64_t frame = edge / 2;
  const std::int64_t line = edge % 2 == 0 ? kRetraceStartLine : kRetraceEndLine;
  return LineStart(frame * kLinesPerFrame + line);
}

std::int64_t RetraceTimer::EdgesUpTo(Micros t) const {
  if (t < EdgeTime(0)) return 0;
  // Estimate from the frame that `t` falls in, then settle on the exact count.
  const Micros since = t - origin_;
  const std::int64_t frame =
      since / 1'000'000'000 * 70086 + since % 1'000'000'000 * 70086 / 1'000'000'000;
  std::int64_t edges = frame * 2;
  while (edges > 0 && EdgeTime(edges - 1) > t) --edges;
  while (EdgeTime(edges) <= t) ++edges;
  return edges;
}

}  // namespace platform
