#pragma once
// The least stack the programs run in: below it the deepest call (a window's
// libraries, a PNG encoder) may not fit, and a run would end with a crash
// instead of a message.

#include <cstddef>

namespace platform {

inline constexpr std::size_t kLeastStackBytes = 64 * 1024;

// Whether the stack limit (ulimit -s) is below kLeastStackBytes; never on
// systems whose stack is fixed when the program is linked.
bool StackBelowLeast();

}  // namespace platform
