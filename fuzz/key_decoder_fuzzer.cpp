// The terminal key decoder on any byte stream with any gaps between bytes.
// Byte 0xFF introduces a gap: the byte after it is how many milliseconds pass
// before the reader looks again (0xFF 0xFF is a plain 0xFF byte; 0xFF is
// never valid UTF-8, so little is lost). Every other byte is fed at the
// current time, and the reader calls Tick() after each, as it does after each
// read.
//
// Checked: every key is a DOS key byte (a 0 always followed by a known scan
// code; never 10, 127 or a bare 0), each byte fed yields at most three key
// bytes (an Esc, then an extended key), and a long quiet gap leaves nothing
// pending.

#include "fuzz/fuzz_input.h"
#include "platform/terminal/key_decoder.h"

namespace {

using platform::KeyDecoder;
using platform::Micros;

constexpr std::uint8_t kGap = 0xFF;

// Follows the key stream: an extended key's scan code is read with it.
struct KeyChecker {
  bool scan_next = false;

  std::size_t Drain(KeyDecoder& decoder) {
    std::size_t n = 0;
    while (decoder.HasKey()) {
      const std::uint8_t key = decoder.TakeKey();
      ++n;
      if (scan_next) {
        nux_fuzz::Check(nux_fuzz::IsKnownScanCode(key), "an unknown scan code after 0");
        scan_next = false;
      } else if (key == 0) {
        scan_next = true;
      } else {
        nux_fuzz::Check(key != 10, "LF came out as a key instead of Enter");
        nux_fuzz::Check(key != 127, "DEL came out as a key instead of Backspace");
      }
    }
    return n;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nux_fuzz::FuzzInput input(data, size);
  KeyDecoder decoder;
  KeyChecker checker;
  Micros now = 0;
  while (!input.Empty()) {
    std::uint8_t byte = input.Byte();
    if (byte == kGap) {
      const std::uint8_t ms = input.Byte();
      if (ms != kGap) {
        now += Micros{ms} * 1000;
        decoder.Tick(now);
        nux_fuzz::Check(checker.Drain(decoder) <= 1, "a time-out gave more than one key byte");
        if (const auto deadline = decoder.Deadline())
          nux_fuzz::Check(*deadline > now, "a sequence outlived its time-out");
        continue;
      }
    }
    decoder.Feed(byte, now);
    decoder.Tick(now);
    nux_fuzz::Check(checker.Drain(decoder) <= 3, "one byte gave more than three key bytes");
  }

  // Long after the last byte nothing is pending: no sequence, no half key,
  // and a plain letter comes out as itself.
  now += 10 * KeyDecoder::kEscapeTimeout;
  decoder.Tick(now);
  checker.Drain(decoder);
  nux_fuzz::Check(!checker.scan_next, "an extended key without its scan code");
  nux_fuzz::Check(!decoder.Deadline().has_value(), "a sequence still pending after a long gap");
  decoder.Feed('a', now);
  nux_fuzz::Check(decoder.HasKey() && decoder.TakeKey() == 'a' && !decoder.HasKey(),
                  "a letter after a long gap was not itself");
  return 0;
}
