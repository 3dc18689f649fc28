#pragma once
// The VGA colour look-up table (DAC) as its three ports show it. The port
// behaviour is documented at the top of dac.cpp.

#include <array>
#include <cstdint>
#include <span>

#include "platform/pc/vga_display.h"

namespace platform {

class VgaDac {
 public:
  // Port 3C8h written: the next data writes go to `index`, starting with red.
  void SetWriteIndex(std::uint8_t index);
  // Port 3C7h written: the next data reads come from `index`, starting with red.
  void SetReadIndex(std::uint8_t index);
  // Port 3C9h written: one six-bit value of the entry being written.
  void WriteData(std::uint8_t value);
  // Port 3C9h read: one six-bit value of the entry being read.
  std::uint8_t ReadData();
  // Port 3C8h read: the entry the next complete triple will be written to.
  std::uint8_t write_index() const { return write_index_; }
  // Port 3C7h read: the DAC state, 03h after a read index was set, 00h after a
  // write index was set.
  std::uint8_t state() const { return reading_ ? 0x03 : 0x00; }

  // All 256 entries, red, green, blue, six bits each: what the screen shows.
  std::span<const std::uint8_t, kDacBytes> Entries() const { return entries_; }

 private:
  std::array<std::uint8_t, kDacBytes> entries_{};
  std::array<std::uint8_t, 3> pending_{};  // the triple being written
  std::uint8_t write_index_ = 0;
  std::uint8_t write_component_ = 0;
  std::uint8_t read_index_ = 0;
  std::uint8_t read_component_ = 0;
  bool reading_ = false;
};

}  // namespace platform
