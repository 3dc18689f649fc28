#pragma once
// The mode 13h PC's display in memory: nothing is shown, key events come from
// a script. With a VirtualClock a whole run takes only the time the CPU needs,
// and the frame buffer and DAC go through exactly the states of a windowed run.

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/vga_display.h"

namespace platform {

// Key events that the host reports at a given retrace (the Nth presented,
// counting from 1) or once the clock has reached a given time.
class KeyScript {
 public:
  void AtRetrace(std::uint64_t retrace, KeyEvent event) {
    events_.push_back({retrace, kNever, event});
  }
  void AtTime(Micros at, KeyEvent event) { events_.push_back({0, at, event}); }
  // Appends to `out`, in the order they were added, the events due at
  // retrace `retrace` or by time `now`, and forgets them.
  void TakeDue(std::uint64_t retrace, Micros now, std::deque<KeyEvent>& out);
  std::size_t pending() const { return events_.size(); }

 private:
  struct Scheduled {
    std::uint64_t retrace;  // 0: not tied to a retrace
    Micros at;              // kNever: not tied to a time
    KeyEvent event;
  };
  std::vector<Scheduled> events_;
};

// Shows nothing and reports no keys.
class NullVgaDisplay final : public VgaDisplay {
 public:
  void Present(std::span<const std::uint8_t, kFrameBytes>,
               std::span<const std::uint8_t, kDacBytes>) override {}
  void TakeKeyEvents(std::deque<KeyEvent>&) override {}
};

// Shows nothing; counts the retraces presented, remembers the modes set and,
// when asked to, the last frame and DAC presented; reports scripted keys.
class HeadlessVgaDisplay final : public VgaDisplay {
 public:
  explicit HeadlessVgaDisplay(Clock& clock, bool keep_last_frame = false)
      : clock_(clock), keep_last_frame_(keep_last_frame) {}

  void ModeSet(std::uint8_t mode) override { modes_set.push_back(mode); }
  void Present(std::span<const std::uint8_t, kFrameBytes> frame,
               std::span<const std::uint8_t, kDacBytes> dac) override;
  void TakeKeyEvents(std::deque<KeyEvent>& out) override {
    script.TakeDue(presents_, clock_.Now(), out);
  }

  std::uint64_t presents() const { return presents_; }
  // Meaningful only when keeping the last frame.
  const std::array<std::uint8_t, kFrameBytes>& last_frame() const { return last_frame_; }
  const std::array<std::uint8_t, kDacBytes>& last_dac() const { return last_dac_; }

  KeyScript script;
  std::vector<std::uint8_t> modes_set;

 private:
  Clock& clock_;
  bool keep_last_frame_;
  std::uint64_t presents_ = 0;
  std::array<std::uint8_t, kFrameBytes> last_frame_{};
  std::array<std::uint8_t, kDacBytes> last_dac_{};
};

// Passes everything on to another display and adds scripted keys to the
// ones it reports.
class ScriptedVgaDisplay final : public VgaDisplay {
 public:
  ScriptedVgaDisplay(VgaDisplay& inner, Clock& clock) : inner_(inner), clock_(clock) {}

  void ModeSet(std::uint8_t mode) override { inner_.ModeSet(mode); }
  void Present(std::span<const std::uint8_t, kFrameBytes> frame,
               std::span<const std::uint8_t, kDacBytes> dac) override {
    ++presents_;
    inner_.Present(frame, dac);
  }
  void TakeKeyEvents(std::deque<KeyEvent>& out) override {
    inner_.TakeKeyEvents(out);
    script.TakeDue(presents_, clock_.Now(), out);
  }

  KeyScript script;

 private:
  VgaDisplay& inner_;
  Clock& clock_;
  std::uint64_t presents_ = 0;
};

}  // namespace platform
