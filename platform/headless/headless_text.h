#pragma once
// The text-mode PC in memory: keys from a script, the screen recorded or
// dropped, time from a VirtualClock. The reference backend for tests, and the
// display of runs whose output is not a terminal.

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"

namespace platform {

// Draws nothing.
class NullTextDisplay final : public TextDisplay {
 public:
  void Show(const TextMemory&, TextCursor) override {}
};

// Keeps a copy of every frame shown: when, the visible cells, the cursor.
class HeadlessTextDisplay final : public TextDisplay {
 public:
  struct Frame {
    Micros at;
    std::array<std::uint8_t, kVisibleTextBytes> cells;
    TextCursor cursor;
  };
  explicit HeadlessTextDisplay(Clock& clock) : clock_(clock) {}
  void ModeSet(std::uint8_t mode) override { modes_set.push_back(mode); }
  void Show(const TextMemory& memory, TextCursor cursor) override;

  std::vector<Frame> frames;
  std::vector<std::uint8_t> modes_set;

 private:
  Clock& clock_;
};

// Key bytes that become available at given virtual times (0: at once).
class ScriptedKeys final : public KeySource {
 public:
  explicit ScriptedKeys(Clock& clock) : clock_(clock) {}
  void Add(std::uint8_t byte, Micros available_at = 0) { queue_.push_back({byte, available_at}); }
  void Add(std::string_view bytes, Micros available_at = 0) {
    for (char c : bytes) Add(static_cast<std::uint8_t>(c), available_at);
  }
  // After the script ends, every further key is Enter (13), so a run always ends.
  bool Poll() override;
  std::uint8_t Take() override;
  std::size_t taken() const { return taken_; }
  std::size_t left() const { return queue_.size(); }

 private:
  struct Timed {
    std::uint8_t byte;
    Micros at;
  };
  Clock& clock_;
  std::deque<Timed> queue_;
  std::size_t taken_ = 0;
};

}  // namespace platform
