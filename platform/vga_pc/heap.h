#pragma once
// The program heap of the emulated PC. Blocks live until the PC is switched
// off (the object is destroyed), as a DOS program's heap lives until the
// process ends; the program never frees them. When memory runs out the
// process ends at once with exit code 203, the runtime's "heap overflow".
//
// Running out can be forced for tests: the Nth allocation (1-based) fails.
// Programs take N from the environment variable NUX_FAIL_ALLOCATION through
// FailingAllocationFromEnvironment().

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace platform {

inline constexpr int kHeapOverflowExitCode = 203;

class Heap {
 public:
  // `fail_at`: number of the allocation that fails, 0 for none.
  explicit Heap(std::uint64_t fail_at = 0) : fail_at_(fail_at) {}
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // A new value-initialised T owned by the heap. Never returns when memory is
  // exhausted: the process ends with exit code 203.
  template <typename T>
  T* New() {
    Grant();
    // The host running out of memory is the same overflow as the forced one.
    try {
      blocks_.emplace_back(nullptr, [](void* p) { delete static_cast<T*>(p); });
      T* address = new T();
      blocks_.back().reset(address);
      return address;
    } catch (const std::bad_alloc&) {
      Overflow();
    }
  }

  std::uint64_t allocations() const { return allocations_; }

 private:
  using Block = std::unique_ptr<void, void (*)(void*)>;
  // Counts the allocation; ends the process when it is the one to fail.
  void Grant();
  // Ends the process with kHeapOverflowExitCode.
  [[noreturn]] static void Overflow();

  std::uint64_t fail_at_;
  std::uint64_t allocations_ = 0;
  std::vector<Block> blocks_;
};

// NUX_FAIL_ALLOCATION=N (a positive decimal number): the Nth allocation fails.
// Unset, empty or not a positive number: 0, no allocation fails.
std::uint64_t FailingAllocationFromEnvironment();

}  // namespace platform
