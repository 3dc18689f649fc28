/*
 * Carries out the program's screen, delay and key calls on text memory, the clock and the host's
 * display and key source. Screen changes stay in memory until Delay or a blocking ReadKey shows
 * them.
 */
#include "platform/text_pc.h"

#include <algorithm>

namespace platform {

// Clips at both ends: 4 cells from offset 16380 write only the 2 that fit.
void TextMemory::FillCells(std::int64_t offset, std::int64_t count, std::uint8_t character,
                           std::uint8_t attribute) {
  constexpr auto kSize = static_cast<std::int64_t>(kTextMemoryBytes);
  std::int64_t begin = std::max<std::int64_t>(offset, 0);
  std::int64_t end = std::min<std::int64_t>(offset + 2 * count, kSize);
  for (std::int64_t at = begin; at < end; ++at)
    bytes_[static_cast<std::size_t>(at)] = ((at - offset) % 2 == 0) ? character : attribute;
}

// Mode 83h sets mode 3 and keeps memory, but the cursor still goes home.
void TextPc::SetVideoMode(std::uint8_t mode) {
  video_mode_ = mode & 0x7F;
  // Bit 7 clear: the BIOS clears the whole of text memory.
  if ((mode & 0x80) == 0) video.FillCells(0, kTextMemoryBytes / 2, 0x20, 0x07);
  cursor_ = {};
  display_.ModeSet(video_mode_);
}

void TextPc::SetCursorPosition(std::uint8_t row, std::uint8_t column) { cursor_ = {row, column}; }

// Clears only the 2000 visible cells, in the current attribute.
void TextPc::ClearScreen() {
  video.FillCells(0, kTextColumns * kTextRows, 0x20, text_attribute_);
  cursor_ = {};
}

void TextPc::Delay(std::uint16_t ms) {
  const Micros deadline = clock_.Now() + static_cast<Micros>(ms) * 1000;
  display_.Show(video, cursor_);
  for (Micros now = clock_.Now(); now < deadline; now = clock_.Now()) {
    // Sleeps no further than the next redraw; the loop then rechecks the clock, so waking early
    // does not shorten the delay.
    clock_.SleepUntil(std::min(deadline, display_.NextRefreshDue(now)));
    display_.Refresh(video, cursor_, clock_.Now());
  }
}

bool TextPc::KeyPressed() { return keys_.Poll(); }

std::uint8_t TextPc::ReadKey() {
  if (!keys_.Poll()) display_.Show(video, cursor_);  // about to block: show what is there
  return keys_.Take();
}

}  // namespace platform
