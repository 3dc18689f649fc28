/*
 * Carries out the screen, cursor, wait and key services on an in-memory text screen. What the
 * program writes reaches the display only through a delay or a key read with no key waiting, while
 * a mode set is announced to it at once.
 */
#include "platform/text_pc/pc.h"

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
  // Fixed before the screen is shown, so time spent drawing counts towards the wait.
  const Micros deadline = clock_.Now() + static_cast<Micros>(ms) * 1000;
  display_.Show(video, cursor_);
  for (Micros now = clock_.Now(); now < deadline; now = clock_.Now()) {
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
