/*
 * Walks the text one UTF-8 character at a time, copying printable ones whole and turning a byte
 * that starts none into hex, then decoding afresh from the next byte.
 */
#include "platform/charset/printable.h"

#include <cstdint>

#include "platform/charset/utf8_decoder.h"

namespace platform {

std::size_t PrintableCharacterLength(std::string_view text) {
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (decoder.Feed(static_cast<std::uint8_t>(text[i]))) {
      case Utf8Decoder::Result::kNone:
        continue;
      case Utf8Decoder::Result::kInvalid:
        return 0;
      case Utf8Decoder::Result::kCharacter: {
        const char32_t code = decoder.code_point();
        // The gap holds DEL and the C1 controls: C2 9B decodes to U+009B, gives 0, and comes out
        // as \xc2\x9b.
        const bool printable = (code >= 0x20 && code < 0x7F) || code >= 0xA0;
        return printable ? i + 1 : 0;
      }
    }
  }
  // Empty text, or a sequence cut before its last byte.
  return 0;
}

std::string Printable(std::string_view text, bool backslash_quotes, std::size_t most_shown) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Counts input bytes, and only between characters: with a limit of 4, a three-byte character
    // starting at 3 is still shown whole.
    if (i >= most_shown) {
      out += "...";
      break;
    }
    const std::size_t n = PrintableCharacterLength(text.substr(i));
    if (n == 0) {
      const auto byte = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      ++i;
    } else {
      if (backslash_quotes && n == 1 && (text[i] == '"' || text[i] == '\\')) out += '\\';
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace platform
