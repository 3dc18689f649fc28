/*
 * Runs the PC's services over text memory and keeps a timeline that may lag the clock. Delays
 * chain end to end through delay_end_, and pc_time_ marks the progress within them for Now(); a
 * key read that has to block drops both, so the next delay starts from the clock.
 */
#include "platform/text_pc/text_pc.h"

#include <algorithm>

namespace platform {

void TextPc::SetVideoMode(std::uint8_t mode) {
  video_mode_ = mode & 0x7F;
  // Bit 7 clear: the BIOS clears the whole of text memory.
  if ((mode & 0x80) == 0) video.FillCells(0, kTextMemoryBytes / 2, 0x20, 0x07);
  cursor_ = {};
  display_.ModeSet(video_mode_);
}

void TextPc::SetCursorPosition(std::uint8_t row, std::uint8_t column) { cursor_ = {row, column}; }

void TextPc::ClearScreen() {
  video.FillCells(0, kTextColumns * kTextRows, 0x20, text_attribute_);
  cursor_ = {};
}

void TextPc::Delay(std::uint16_t ms) {
  const Micros now = clock_.Now();
  // If the last delay ended at 50,000 and the clock reads 53,000, a 10 ms delay ends at 60,000,
  // not 63,000.
  const Micros start = delay_end_ && *delay_end_ <= now ? *delay_end_ : now;
  const Micros deadline = start + static_cast<Micros>(ms) * 1000;
  delay_end_ = deadline;
  pc_time_ = start;
  display_.Show(video, cursor_);
  for (Micros now = clock_.Now(); now < deadline; now = clock_.Now()) {
    const Micros until = std::min(deadline, display_.NextRefreshDue(now));
    clock_.SleepUntil(until);
    pc_time_ = std::max(*pc_time_, until);
    display_.Refresh(video, cursor_, clock_.Now());
  }
  pc_time_ = deadline;
}

Micros TextPc::Now() {
  const Micros now = clock_.Now();
  return pc_time_ ? std::min(*pc_time_, now) : now;
}

bool TextPc::KeyPressed() { return keys_.Poll(); }

std::uint8_t TextPc::ReadKey() {
  // A key already waiting leaves the chain of delays unbroken.
  if (keys_.Poll()) return keys_.Take();
  display_.Show(video, cursor_);  // about to block: show what is there
  const std::uint8_t key = keys_.Take();
  // The time waited is the user's, part of the run.
  delay_end_.reset();
  pc_time_.reset();
  return key;
}

}  // namespace platform
