/*
 * Keeps pressed keys in a ring buffer, filled by the keyboard interrupt routine and emptied oldest
 * first.
 */
#include "platform/vga_pc/keyboard.h"

#include "platform/vga_pc/vga_pc.h"

namespace platform {

bool BiosKeyboardBuffer::Store(std::uint16_t key) {
  // With head 0 and tail 15, next is 0: full, since equal positions mean empty.
  const std::size_t next = (tail_ + 1) % kSlots;
  if (next == head_) return false;
  slots_[tail_] = key;
  tail_ = next;
  return true;
}

std::optional<std::uint16_t> BiosKeyboardBuffer::Take() {
  if (head_ == tail_) return std::nullopt;
  const std::uint16_t key = slots_[head_];
  head_ = (head_ + 1) % kSlots;
  return key;
}

void BiosKeyboardHandler(VgaPc& pc, void* /*context*/) {
  const std::uint8_t scan_code = pc.In(kKeyboardDataPort);
  const bool release = (scan_code & 0x80) != 0;
  if (!release) {
    const std::uint8_t ascii = pc.keyboard_ascii();
    pc.keyboard_buffer().Store(static_cast<std::uint16_t>(scan_code << 8 | ascii));
  }
  // Sent for releases too, not only for stored keys.
  pc.Out(kInterruptControllerPort, kEndOfInterrupt);
}

}  // namespace platform
