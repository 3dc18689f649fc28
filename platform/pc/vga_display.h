#pragma once
// The mode 13h VGA PC as intro sees it: the BIOS mode set, the 64,000-byte
// frame buffer at A000h, the DAC and input status ports, the ROM BIOS 8x8 font,
// the keyboard interrupt 09h with the BIOS handler behind it, and the heap.
//
// The host side is a VgaDisplay: shown the frame buffer and the DAC at every
// vertical retrace, and asked for keyboard events whenever the program waits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "platform/pc/bios_codes.h"
#include "platform/pc/clock.h"

namespace platform {

inline constexpr int kVgaWidth = 320;
inline constexpr int kVgaHeight = 200;
inline constexpr std::size_t kFrameBytes = 64000;
inline constexpr std::size_t kDacBytes = 768;  // 256 entries of red, green, blue
inline constexpr double kRetraceHz = 70.086;

// Port numbers the program uses.
inline constexpr std::uint16_t kDacReadIndexPort = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
inline constexpr std::uint16_t kDacDataPort = 0x3C9;
inline constexpr std::uint16_t kInputStatusPort = 0x3DA;
inline constexpr std::uint8_t kRetraceBit = 0x08;

// One keyboard event as the keyboard controller sends it: a press, a release
// or a repeat of a key. Each raises interrupt 09h once.
struct KeyEvent {
  std::uint8_t scan_code = 0;  // set 1 make code; releases have bit 7 set
  std::uint8_t ascii = 0;      // what the BIOS stores for a press, 0 if none
};

// The Esc key going down: what a host sends to end a run at a given frame,
// and what closing the window counts as.
inline constexpr KeyEvent kEscapePress{CodeOf(ScanCode::kEsc), kEscKey};

// Where the intro is shown.
class VgaDisplay {
 public:
  virtual ~VgaDisplay() = default;
  // The BIOS set a video mode (13h or 03h).
  virtual void ModeSet(std::uint8_t /*mode*/) {}
  // A vertical retrace began: show the frame as it now stands. `dac` holds the
  // 256 entries as six-bit values.
  virtual void Present(std::span<const std::uint8_t, kFrameBytes> frame,
                       std::span<const std::uint8_t, kDacBytes> dac) = 0;
  // Keyboard events that happened since the last call, oldest first.
  virtual void TakeKeyEvents(std::deque<KeyEvent>& out) = 0;
};

}  // namespace platform
