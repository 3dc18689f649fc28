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
#include <optional>

#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"

namespace platform {

class TextPc {
 public:
  TextPc(Clock& clock, TextDisplay& display, KeySource& keys)
      : TextPc(clock, display, keys, clock.Now()) {}
  // Switched on at `switched_on` on the clock: the PC's own time starts
  // there, whatever the host did before the program's first wait.
  TextPc(Clock& clock, TextDisplay& display, KeySource& keys, Micros switched_on)
      : clock_(clock),
        display_(display),
        keys_(keys),
        delay_end_(switched_on),
        pc_time_(switched_on) {}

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
  // The PC's own work takes no time: a delay that follows another with no
  // key waited for in between starts when that one ended, so that the time
  // a slow display took to show a frame is not added to the run (a display
  // that falls behind shows fewer frames, the run keeps its length).
  void Delay(std::uint16_t ms);
  bool KeyPressed();
  // One key byte; an extended key is 0, then its scan code on the next call.
  std::uint8_t ReadKey();

  std::uint8_t video_mode() const { return video_mode_; }
  std::uint8_t text_attribute() const { return text_attribute_; }
  TextCursor cursor() const { return cursor_; }
  Clock& clock() { return clock_; }
  // The PC's own time: the clock's, except that while the program goes from
  // delay to delay it is where the delays have got to, however far behind
  // them a slow display left the clock. What a recording follows.
  Micros Now();

 private:
  Clock& clock_;
  TextDisplay& display_;
  KeySource& keys_;
  std::uint8_t video_mode_ = kTextMode03h;
  std::uint8_t text_attribute_ = 0x07;
  TextCursor cursor_{};
  // When the last delay ended, until a key is waited for.
  std::optional<Micros> delay_end_;
  // Where the delays have got to, until a key is waited for.
  std::optional<Micros> pc_time_;
};

}  // namespace platform
