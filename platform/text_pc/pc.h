#pragma once
// The colour text-mode PC as appform sees it: text video memory at B800h, the
// BIOS video service (mode set, cursor), and the console facility (attribute,
// clear screen, millisecond wait, key test, key read).
//
// The program only writes memory and calls these services. The host side (a
// terminal, or nothing at all in tests) is reached through three narrow
// interfaces: a Clock, a TextDisplay that is shown what memory holds whenever
// the program waits, and a KeySource that is read only when the program asks
// for a key (platform/pc/text_display.h).

#include <cstdint>

#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"

namespace platform {

class TextPc {
 public:
  TextPc(Clock& clock, TextDisplay& display, KeySource& keys)
      : clock_(clock), display_(display), keys_(keys) {}

  TextMemory video;

  // BIOS interrupt 10h, function 00h. Mode 03h: 80x25 colour text, memory
  // cleared to blanks in light grey on black, cursor top-left.
  void SetVideoMode(std::uint8_t mode);
  // BIOS interrupt 10h, function 02h, page 0.
  void SetCursorPosition(std::uint8_t row, std::uint8_t column);

  // Console facility.
  void SetTextAttribute(std::uint8_t attribute) { text_attribute_ = attribute; }
  // 80x25 blanks in the current attribute; cursor top-left.
  void ClearScreen();
  // Shows the screen, then sleeps until `ms` milliseconds after the call.
  void Delay(std::uint16_t ms);
  bool KeyPressed();
  // One key byte; an extended key is 0, then its scan code on the next call.
  std::uint8_t ReadKey();

  std::uint8_t video_mode() const { return video_mode_; }
  std::uint8_t text_attribute() const { return text_attribute_; }
  TextCursor cursor() const { return cursor_; }
  Clock& clock() { return clock_; }

 private:
  Clock& clock_;
  TextDisplay& display_;
  KeySource& keys_;
  std::uint8_t video_mode_ = kTextMode03h;
  std::uint8_t text_attribute_ = 0x07;
  TextCursor cursor_{};
};

}  // namespace platform
