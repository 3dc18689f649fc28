#pragma once
// Keys from standard input when it is not a terminal: the input is read as
// UTF-8 text, one character a key. LF, CR or CR LF is one Enter (13), 27 is
// Esc, 8 and 127 are Backspace (8); other control characters, invalid bytes
// and characters code page 437 lacks are dropped. Once the input has ended
// every further key is Enter, so a run fed from a file always completes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset/utf8_decoder.h"
#include "platform/pc/text_display.h"

namespace platform {

// Pure: bytes in, key bytes out.
//
// With a line capacity (the width of the field the answers are typed into),
// characters that would go past it are dropped here, as the field would drop
// them: the decoder counts the characters of the line, less those erased by
// Backspace, from the last Enter or Esc. A line longer than any answer then
// costs only its reading.
class PipeDecoder {
 public:
  explicit PipeDecoder(std::size_t line_capacity = 0) : line_capacity_(line_capacity) {}
  void Feed(std::uint8_t byte);
  // The input has ended: a cut character is dropped, and from now on there is
  // always a key.
  void End();

  bool HasKey() const { return ended_ || !keys_.empty(); }
  // The next key byte (13 for ever once the input has ended and the keys
  // before the end are taken); HasKey() must be true.
  std::uint8_t TakeKey();
  // Bytes since the last line end (CR or LF), whatever they were.
  std::size_t line_bytes() const { return line_bytes_; }
  // The last byte fed was a CR: an LF next belongs to it.
  bool after_cr() const { return after_cr_; }

 private:
  void Push(std::uint8_t key);

  std::size_t line_capacity_;  // 0: no limit
  std::size_t line_filled_ = 0;
  std::size_t line_bytes_ = 0;
  Utf8Decoder utf8_;
  bool after_cr_ = false;  // an LF right after a CR belongs to it
  bool ended_ = false;
  std::deque<std::uint8_t> keys_;
};

// A line of input longer than PipeKeys::kLongestLine bytes: an endless stream
// with no line end (/dev/zero, a program that never ends its line) that the
// run refuses rather than read for ever.
class OverlongInput : public std::runtime_error {
 public:
  OverlongInput() : std::runtime_error("a line of the input is longer than 1 MiB") {}
};

// Reading the input failed (a directory given as input, a device error, a
// pipe that the system cannot read): not its end, so no answer is taken from
// it. `what()` is the system's reason.
class InputReadError : public std::runtime_error {
 public:
  explicit InputReadError(const std::string& reason) : std::runtime_error(reason) {}
};

// Whether `fd` is a directory, which no read takes bytes from.
bool IsDirectory(int fd);

// Reads a file descriptor in blocks, only when a key is asked for. From a
// regular file, what was read past the last key taken is given back when the
// keys go (the file offset is moved back), so that whatever reads the file
// next starts there. The descriptor is not put into non-blocking mode; poll()
// tells whether a read would wait.
//
// On a virtual clock a poll that finds nothing would only let the program's
// time race ahead while the writer catches up; with `polls_wait` a poll
// waits for the next key or the end of the input instead, so that every key
// is there when the program first looks, as with input read from a file.
//
// A line of more than kLongestLine bytes throws OverlongInput from Poll() or
// Take(); a read that fails throws InputReadError.
//
// Windows has no poll(): there a file is read when a key is asked for, and
// anything else that a read may wait on (a pipe, a device) by a thread of
// its own (pipe_keys_win32.cpp).
class PipeKeys final : public KeySource {
 public:
  static constexpr std::size_t kLongestLine = 1 << 20;
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  explicit PipeKeys(int fd, bool polls_wait = false, std::size_t line_capacity = 0)
      : fd_(fd), polls_wait_(polls_wait), decoder_(line_capacity) {}
  ~PipeKeys() override;
  PipeKeys(const PipeKeys&) = delete;
  PipeKeys& operator=(const PipeKeys&) = delete;
  bool Poll() override;
  std::uint8_t Take() override;

  // Before the run: throws OverlongInput now, before anything is shown, for
  // a line that would be refused once the form reached it. A regular file is
  // scanned to its end and left where it was; from anything else (a pipe, a
  // device) what is there already is read, without waiting, as far as the
  // first line end, and kept for the keys.
  void LookAhead();

 private:
  // Decodes what was read and reads while no key is decoded; with `block`,
  // waits for input. Returns once a key is available or nothing is waiting.
  void Fill(bool block);
  // Feeds read bytes until a key is decoded; false when none are left.
  bool Decode();
  // LookAhead in anything but a regular file (the system's).
  void LookAheadInStream();

  int fd_;
  bool polls_wait_;
  PipeDecoder decoder_;
  std::vector<std::uint8_t> block_;
  std::size_t next_ = 0;  // block_[next_, end) is read and not yet decoded
  int read_error_ = 0;    // errno of a read that failed while looking ahead
  // What a reading thread of its own shares with the keys, where one reads
  // the input (Windows); null until it is started.
  std::shared_ptr<struct PipeReader> reader_;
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
