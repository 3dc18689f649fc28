#pragma once
// Interrupt vectors and the BIOS keyboard buffer of the emulated PC.

#include <array>
#include <cstdint>
#include <optional>

namespace platform {

class VgaPc;

// An interrupt service routine. `context` is whatever the routine was
// installed with (its program's data).
using InterruptHandler = void (*)(VgaPc& pc, void* context);

// One entry of the interrupt vector table: where an interrupt goes. Two
// vectors are equal when they name the same routine with the same data.
struct InterruptVector {
  InterruptHandler handler = nullptr;
  void* context = nullptr;
  friend bool operator==(const InterruptVector&, const InterruptVector&) = default;
};

inline constexpr std::uint8_t kKeyboardInterrupt = 0x09;

// The BIOS type-ahead buffer: 16 slots of (scan code << 8 | ASCII) used as a
// ring with one slot always free, so it holds at most 15 keys; a key that
// arrives when it is full is dropped (the BIOS beeps).
class BiosKeyboardBuffer {
 public:
  static constexpr std::size_t kSlots = 16;
  static constexpr std::size_t kCapacity = kSlots - 1;

  // False when the buffer was full and the key was dropped.
  bool Store(std::uint16_t key);
  // The oldest key, removed; nothing when empty.
  std::optional<std::uint16_t> Take();
  std::size_t Count() const { return (tail_ + kSlots - head_) % kSlots; }

 private:
  std::array<std::uint16_t, kSlots> slots_{};
  std::size_t head_ = 0;  // next key to take
  std::size_t tail_ = 0;  // next free slot
};

// The BIOS's own interrupt 09h routine: reads the byte the keyboard sent and
// stores a key press in the BIOS keyboard buffer; releases store nothing.
void BiosKeyboardHandler(VgaPc& pc, void* context);

}  // namespace platform
