#pragma once
// What a host gives the colour text-mode PC (platform/text_pc/text_pc.h): a TextDisplay
// that is shown what text memory holds whenever the program waits, and a
// KeySource that is read only when the program asks for a key. Also the text
// memory and the cursor that a display is shown.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pc/bios_codes.h"
#include "platform/pc/clock.h"

namespace platform {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextRowBytes = 160;
inline constexpr std::size_t kTextMemoryBytes = 16 * 1024;
inline constexpr std::size_t kVisibleTextBytes = kTextRows * kTextRowBytes;

// 16 KB of colour text memory, two bytes a cell: character, then attribute
// (bits 0-3 foreground, 4-6 background, 7 blink). Rows past the 25th are off
// screen. Every write is bounds-checked: a byte outside the buffer is dropped.
class TextMemory {
 public:
  void Write(std::int64_t offset, std::uint8_t value) {
    if (offset >= 0 && offset < static_cast<std::int64_t>(kTextMemoryBytes))
      bytes_[static_cast<std::size_t>(offset)] = value;
  }
  std::uint8_t Read(std::int64_t offset) const {
    if (offset >= 0 && offset < static_cast<std::int64_t>(kTextMemoryBytes))
      return bytes_[static_cast<std::size_t>(offset)];
    return 0;
  }
  // Writes `count` cells of (character, attribute) from a cell-aligned offset;
  // the part outside the buffer is dropped.
  void FillCells(std::int64_t offset, std::int64_t count, std::uint8_t character,
                 std::uint8_t attribute);
  // Character and attribute of the visible cell at a 0-based row and column.
  std::uint8_t CharAt(int row, int column) const { return Read(row * kTextRowBytes + column * 2); }
  std::uint8_t AttrAt(int row, int column) const {
    return Read(row * kTextRowBytes + column * 2 + 1);
  }
  std::span<const std::uint8_t, kTextMemoryBytes> Bytes() const { return bytes_; }
  std::span<const std::uint8_t, kVisibleTextBytes> Visible() const {
    return std::span<const std::uint8_t, kVisibleTextBytes>(bytes_.data(), kVisibleTextBytes);
  }

 private:
  std::array<std::uint8_t, kTextMemoryBytes> bytes_{};
};

// Hardware cursor of page 0, counted from 0 as the BIOS counts. A position
// outside 80x25 (the program parks it at column 80, row 25) is not seen.
struct TextCursor {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  bool Visible() const { return row < kTextRows && column < kTextColumns; }
  friend bool operator==(const TextCursor&, const TextCursor&) = default;
};

// Where the screen is shown.
class TextDisplay {
 public:
  virtual ~TextDisplay() = default;
  // The BIOS set a video mode: the screen was cleared.
  virtual void ModeSet(std::uint8_t /*mode*/) {}
  // Show the visible rows of memory and the cursor as they now stand.
  virtual void Show(const TextMemory& memory, TextCursor cursor) = 0;
  // While the program waits: the time at which the display next wants to be
  // shown again on its own (a blink phase, say), or kNever.
  virtual Micros NextRefreshDue(Micros /*now*/) { return kNever; }
  // Called after every sleep of a wait: redraw if anything asks for it (a
  // blink phase, a resized or resumed terminal).
  virtual void Refresh(const TextMemory& /*memory*/, TextCursor /*cursor*/, Micros /*now*/) {}
};

// The keyboard as the console reads it: a stream of key bytes, an extended key
// coming as 0 followed by its DOS scan code.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Is a key byte waiting? Never blocks.
  virtual bool Poll() = 0;
  // The next key byte; blocks until there is one.
  virtual std::uint8_t Take() = 0;
};

}  // namespace platform
