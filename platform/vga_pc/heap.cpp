/*
 * Counts allocations, ends the process at a chosen one, and reads that choice from the
 * environment.
 */
#include "platform/vga_pc/heap.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

void Heap::Grant() {
  ++allocations_;
  if (fail_at_ != 0 && allocations_ >= fail_at_) Overflow();
}

void Heap::Overflow() {
  std::fflush(nullptr);
  std::exit(kHeapOverflowExitCode);
}

std::uint64_t FailingAllocationFromEnvironment() {
  const char* text = std::getenv("NUX_FAIL_ALLOCATION");
  if (text == nullptr) return 0;
  std::uint64_t n = 0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, n);
  // Trailing text as in "12x", or a number too large for 64 bits, gives 0.
  if (error != std::errc() || stop != end) return 0;
  return n;
}

}  // namespace platform
