#pragma once
// Turns the bytes a terminal sends for its keys into the key bytes the DOS
// console returns: an ordinary key is its code page 437 code, an extended key
// is 0 followed by its scan code.
//
// CR and LF are Enter (13), DEL and ^H Backspace (8), NUL is Ctrl+@ (0, 3);
// other control keys keep their codes. Cursor, editing and function keys in
// their CSI and SS3 forms (with or without modifiers) become 0 and their scan
// code. Esc followed by a byte that starts no sequence (Alt with a key, or
// Esc and then a key typed fast) is Esc and then that key: the form has no
// use for Alt, and typed-ahead answers land where they were typed. Unknown
// sequences are dropped whole. Typed characters
// arrive as UTF-8 and become their code page 437 codes; characters the code
// page lacks, and invalid UTF-8, are dropped.
//
// Pure: bytes and times go in, key bytes come out. A lone Esc is told apart
// from the start of an escape sequence by time: when nothing follows it
// within kEscapeTimeout, Tick() turns it into the Esc key (27). Feed() itself
// never times a sequence out: a reader feeds whatever bytes are waiting
// before it calls Tick(), so a sequence is not split by a late reader.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/charset/utf8_decoder.h"
#include "platform/pc/clock.h"

namespace platform {

class KeyDecoder {
 public:
  static constexpr Micros kEscapeTimeout = 50'000;

  // One byte from the terminal, read at `now`.
  void Feed(std::uint8_t byte, Micros now);
  // Resolves a sequence whose time is up: a lone Esc becomes 27, a cut
  // sequence is dropped.
  void Tick(Micros now);
  // When the sequence in progress times out; nothing while none is.
  std::optional<Micros> Deadline() const;

  bool HasKey() const { return !keys_.empty(); }
  // The next key byte; HasKey() must be true.
  std::uint8_t TakeKey();

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction };

  void Ground(std::uint8_t byte);
  void Escape(std::uint8_t byte, Micros now);
  void DispatchCsi(std::uint8_t final_byte);
  void DispatchSs3(std::uint8_t final_byte);
  void StartSequence(State state, Micros now);
  void Emit(std::uint8_t key) { keys_.push_back(key); }
  void EmitExtended(std::uint8_t scan_code) {
    keys_.push_back(0);
    keys_.push_back(scan_code);
  }

  State state_ = State::kGround;
  Micros deadline_ = 0;
  // Parameter bytes of the sequence in progress (at most kMaxParams kept).
  std::string params_;
  bool params_overflow_ = false;
  bool has_intermediate_ = false;
  Utf8Decoder utf8_;
  std::deque<std::uint8_t> keys_;
};

}  // namespace platform
