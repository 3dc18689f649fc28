#pragma once
// The emulated mode 13h PC that intro runs on: the BIOS video mode set, the
// 64,000-byte frame buffer at A000h, the I/O ports (DAC, input status,
// keyboard data, interrupt controller), the interrupt vector table with the
// BIOS keyboard handler and buffer behind vector 09h, the ROM BIOS 8x8 font
// and the heap.
//
// Everything happens on the program's own thread. The host (a VgaDisplay) is
// involved only when the program waits, which it does by polling the retrace
// bit: every vertical retrace start that a poll sees (bit 3 read as 1 after a
// read that gave 0) shows the display the frame as it stands and gathers the
// host's keyboard events, each of which then raises interrupt 09h before the
// poll returns, at most kKeyboardBytesPerRetrace of them per retrace.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "platform/pc/clock.h"
#include "platform/pc/vga_display.h"
#include "platform/vga_pc/dac.h"
#include "platform/vga_pc/heap.h"
#include "platform/vga_pc/keyboard.h"
#include "platform/vga_pc/retrace.h"

namespace platform {

inline constexpr std::uint16_t kKeyboardDataPort = 0x60;
inline constexpr std::uint16_t kInterruptControllerPort = 0x20;
inline constexpr std::uint8_t kEndOfInterrupt = 0x20;

// A keyboard sends its bytes down a serial line, about a thousand a second,
// so a real PC never sees more than some 16 between two retraces. A host can
// hand over a whole burst at once (a thousand keys sent to the window by a
// program, a paste); the PC takes it at the keyboard's pace, and a program
// that counts interrupts in a byte per frame never sees its count wrap.
inline constexpr std::size_t kKeyboardBytesPerRetrace = 16;

inline constexpr std::size_t kFontBytes = 1024;  // 128 glyphs of 8 rows
using FontTable = std::span<const std::uint8_t, kFontBytes>;

using FrameBuffer = std::array<std::uint8_t, kFrameBytes>;

struct VgaPcOptions {
  // Number of the heap allocation that fails (see Heap), 0 for none.
  std::uint64_t failing_allocation = 0;
};

class VgaPc {
 public:
  VgaPc(Clock& clock, VgaDisplay& display, VgaPcOptions options = {});
  VgaPc(const VgaPc&) = delete;
  VgaPc& operator=(const VgaPc&) = delete;

  // Puts another display in front of the PC (a window opened late, say).
  void ConnectDisplay(VgaDisplay& display) { display_ = &display; }
  VgaDisplay& display() const { return *display_; }

  // BIOS interrupt 10h, function 00h, with bit 7 of the mode clear: mode 13h
  // clears the frame buffer. The display is told either way. The mode set
  // starts the CRT controller's timing anew: the first read of the retrace
  // bit after it finds a vertical retrace just beginning, and the frames run
  // on from there.
  void SetVideoMode(std::uint8_t mode);
  std::uint8_t video_mode() const { return video_mode_; }

  // Segment A000h: pixel (x, y) is byte 320 * y + x.
  FrameBuffer& frame() { return frame_; }
  const FrameBuffer& frame() const { return frame_; }

  // OUT: 3C7h, 3C8h, 3C9h reach the DAC; 20h takes an end of interrupt;
  // other ports ignore what is written.
  void Out(std::uint16_t port, std::uint8_t value);
  // REP OUTSB: the bytes to one port, in order.
  void OutBurst(std::uint16_t port, std::span<const std::uint8_t> bytes);
  // IN: 3DAh gives the vertical retrace in bit 3 (the other bits read 0);
  // 3C7h, 3C8h and 3C9h the DAC; 60h the byte the keyboard sent last. Other
  // ports read FFh.
  //
  // A 3DAh read that would give the same bit as the previous 3DAh read
  // sleeps until the next edge and gives the new value, so that a polling
  // loop costs one sleep per edge and never spins.
  std::uint8_t In(std::uint16_t port);
  // REP INSB: bytes from one port, in order.
  void InBurst(std::uint16_t port, std::span<std::uint8_t> bytes);

  // DOS interrupt 21h, functions 35h (get vector) and 25h (set vector).
  InterruptVector GetInterruptVector(std::uint8_t number) const { return vectors_[number]; }
  void SetInterruptVector(std::uint8_t number, InterruptVector vector) {
    vectors_[number] = vector;
  }
  // Calls a routine as an interrupt does (PUSHF, CALL FAR): how a handler
  // chains to the one it replaced. A vector without a routine does nothing.
  void CallInterrupt(InterruptVector vector);

  // ROM BIOS 8x8 font at F000:FA6Eh: glyphs of codes 0..127, 8 bytes each.
  FontTable RomFont() const;
  // The table that interrupt vector 1Fh points to: glyphs of codes 128..255.
  FontTable UpperFont() const;

  BiosKeyboardBuffer& keyboard_buffer() { return keyboard_buffer_; }
  // The ASCII code the keyboard controller reports with the byte in port 60h
  // (what the BIOS handler would look up in its tables), 0 if none.
  std::uint8_t keyboard_ascii() const { return keyboard_event_.ascii; }

  Heap& heap() { return heap_; }
  Clock& clock() { return clock_; }
  const VgaDac& dac() const { return dac_; }
  const RetraceTimer& retrace_timer() const { return retrace_; }
  // Vertical retrace starts seen by the program and shown to the display.
  std::uint64_t retraces_presented() const { return retraces_presented_; }
  // Keyboard interrupts raised so far.
  std::uint64_t keyboard_interrupts() const { return keyboard_interrupts_; }

 private:
  std::uint8_t ReadInputStatus();
  void PresentRetrace();

  Clock& clock_;
  VgaDisplay* display_;
  Heap heap_;
  RetraceTimer retrace_;
  VgaDac dac_;
  FrameBuffer frame_{};
  std::array<InterruptVector, 256> vectors_{};
  BiosKeyboardBuffer keyboard_buffer_;
  KeyEvent keyboard_event_{};
  std::deque<KeyEvent> host_keys_;
  std::uint8_t video_mode_ = kTextMode03h;
  bool restart_timing_ = false;   // a mode set since the last 3DAh read
  bool status_read_ = false;      // has 3DAh been read yet
  bool last_status_bit_ = false;  // what the last 3DAh read gave
  std::uint64_t retraces_presented_ = 0;
  std::uint64_t keyboard_interrupts_ = 0;
};

}  // namespace platform
