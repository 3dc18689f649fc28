// The piped-input decoder on any bytes, then the end of the input. Checked:
// every key is one the console can return for typed text (Backspace, Enter,
// Esc, printable ASCII, code page 437 codes 128-255), each byte yields at
// most one key, and after the end every key is Enter for ever.

#include "fuzz/fuzz_input.h"
#include "platform/pipe/pipe_keys.h"

namespace {

bool IsTextKey(std::uint8_t key) {
  return key == 8 || key == 13 || key == 27 || (key >= 32 && key != 127);
}

std::size_t Drain(platform::PipeDecoder& decoder) {
  std::size_t n = 0;
  while (decoder.HasKey()) {
    nux_fuzz::Check(IsTextKey(decoder.TakeKey()), "a key that typed text cannot give");
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::PipeDecoder decoder;
  for (std::size_t i = 0; i < size; ++i) {
    decoder.Feed(data[i]);
    nux_fuzz::Check(Drain(decoder) <= 1, "one byte gave more than one key");
  }
  decoder.End();
  // Bytes after the end are ignored; every key is Enter.
  if (size > 0) decoder.Feed(data[0]);
  for (int i = 0; i < 64; ++i) {
    nux_fuzz::Check(decoder.HasKey(), "no key after the end of the input");
    nux_fuzz::Check(decoder.TakeKey() == 13, "a key after the end that is not Enter");
  }
  return 0;
}
