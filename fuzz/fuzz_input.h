#pragma once
// Reads a fuzz input front to back: small numbers from its first bytes, the
// rest as the bytes under test. Past the end every read gives 0.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace nux_fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  std::uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  // A little-endian 32-bit signed number.
  std::int32_t Int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  bool Empty() const { return at_ >= bytes_.size(); }
  // Everything not read yet, without a copy: it ends where the input ends.
  std::span<const std::uint8_t> Rest() const { return bytes_.subspan(at_); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A broken property: say which, and abort so libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// Extended keys the terminal and the DOS console know: the scan codes that
// may follow a 0 key byte.
inline bool IsKnownScanCode(std::uint8_t scan) {
  // Ctrl+@, Shift+Tab; Home Up PgUp, Left, Right, End Down PgDn Ins Del; F11 F12.
  constexpr std::uint8_t kSingles[] = {3, 15, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};
  for (std::uint8_t s : kSingles)
    if (scan == s) return true;
  return (scan >= 59 && scan <= 68) ||  // F1-F10
         (scan >= 16 && scan <= 25) ||  // Alt with a letter: Q-P,
         (scan >= 30 && scan <= 38) ||  // A-L,
         (scan >= 44 && scan <= 50) ||  // Z-M
         (scan >= 120 && scan <= 129);  // Alt with 1-9, 0
}

}  // namespace nux_fuzz
