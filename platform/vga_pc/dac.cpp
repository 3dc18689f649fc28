// VGA DAC ports, as the intro drives them.
//
//   3C8h  write  DAC write index. Selects the entry (0..255) that the following
//                data writes fill and restarts the triple at red.
//         read   the current write index.
//   3C7h  write  DAC read index. Selects the entry that the following data
//                reads return and restarts the triple at red.
//         read   DAC state: 03h after a read index was set, 00h after a write
//                index was set.
//   3C9h  write  one colour value: red, then green, then blue. Only bits 0-5
//                are kept (00h..3Fh); bits 6-7 are dropped. The three values
//                are latched and reach the entry together when blue is
//                written; then the write index advances by one (255 wraps to
//                0), so 768 writes after index 0 fill the whole table.
//         read   one six-bit colour value of the read entry, red, then green,
//                then blue; after blue the read index advances by one (255
//                wraps to 0). Bits 6-7 read as 0.
//
// The read and write positions are tracked independently: reading does not
// move the write index or the place within a triple being written, and the
// other way round.

#include "platform/vga_pc/dac.h"

namespace platform {

void VgaDac::SetWriteIndex(std::uint8_t index) {
  write_index_ = index;
  write_component_ = 0;
  reading_ = false;
}

void VgaDac::SetReadIndex(std::uint8_t index) {
  read_index_ = index;
  read_component_ = 0;
  reading_ = true;
}

void VgaDac::WriteData(std::uint8_t value) {
  pending_[write_component_] = value & 0x3F;
  if (++write_component_ < 3) return;
  const std::size_t at = std::size_t{write_index_} * 3;
  entries_[at] = pending_[0];
  entries_[at + 1] = pending_[1];
  entries_[at + 2] = pending_[2];
  write_component_ = 0;
  ++write_index_;  // wraps at 256
}

std::uint8_t VgaDac::ReadData() {
  const std::uint8_t value = entries_[std::size_t{read_index_} * 3 + read_component_];
  if (++read_component_ == 3) {
    read_component_ = 0;
    ++read_index_;  // wraps at 256
  }
  return value;
}

}  // namespace platform
