#pragma once
// Keys from standard input when it is not a terminal: the input is read as
// UTF-8 text, one character a key. LF, CR or CR LF is one Enter (13), 27 is
// Esc, 8 and 127 are Backspace (8); other control characters, invalid bytes
// and characters code page 437 lacks are dropped. Once the input has ended
// every further key is Enter, so a run fed from a file always completes.

#include <cstdint>
#include <deque>
#include <string_view>

#include "platform/charset/utf8_decoder.h"
#include "platform/pc/text_display.h"

namespace platform {

// Pure: bytes in, key bytes out.
class PipeDecoder {
 public:
  void Feed(std::uint8_t byte);
  // The input has ended: a cut character is dropped, and from now on there is
  // always a key.
  void End();

  bool HasKey() const { return ended_ || !keys_.empty(); }
  // The next key byte (13 for ever once the input has ended and the keys
  // before the end are taken); HasKey() must be true.
  std::uint8_t TakeKey();

 private:
  Utf8Decoder utf8_;
  bool after_cr_ = false;  // an LF right after a CR belongs to it
  bool ended_ = false;
  std::deque<std::uint8_t> keys_;
};

// Reads a file descriptor one byte at a time, only when a key is asked for,
// so that input past the last key taken stays unread. The descriptor is not
// put into non-blocking mode; poll() tells whether a read would wait.
//
// On a virtual clock a poll that finds nothing would only let the program's
// time race ahead while the writer catches up; with `polls_wait` a poll
// waits for the next key or the end of the input instead, so that every key
// is there when the program first looks, as with input read from a file.
class PipeKeys final : public KeySource {
 public:
  explicit PipeKeys(int fd, bool polls_wait = false) : fd_(fd), polls_wait_(polls_wait) {}
  bool Poll() override;
  std::uint8_t Take() override;

 private:
  // Reads while bytes are there and no key is decoded; with `block`, waits
  // for the first byte. Returns once a key is available or nothing is waiting.
  void Fill(bool block);

  int fd_;
  bool polls_wait_;
  PipeDecoder decoder_;
};

// Keys from text given in advance, read as a pipe is: the whole text, then
// Enter for ever. For runs whose answers come with the run (a web page's
// address, a test).
class TextKeys final : public KeySource {
 public:
  explicit TextKeys(std::string_view text) {
    for (char c : text) decoder_.Feed(static_cast<std::uint8_t>(c));
    decoder_.End();
  }
  bool Poll() override { return decoder_.HasKey(); }
  std::uint8_t Take() override { return decoder_.TakeKey(); }

 private:
  PipeDecoder decoder_;
};

}  // namespace platform
