#pragma once
// A byte-at-a-time UTF-8 decoder that rejects what is not well formed:
// overlong forms, surrogates, code points past U+10FFFF, stray continuation
// bytes and cut sequences. The terminal's and the pipe's key readers feed it
// as bytes arrive, the escaper (printable.h) checks messages with it, and the
// art encoder decodes whole lines with DecodeUtf8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Utf8Decoder {
 public:
  enum class Result { kNone, kCharacter, kInvalid };

  // Feeds one byte. kCharacter: `code_point()` holds a complete character.
  // kInvalid: the bytes so far are dropped; when `byte` itself could not
  // continue the sequence it is offered again as the start of the next one,
  // which the caller sees through `retry()`.
  Result Feed(std::uint8_t byte) {
    retry_ = false;
    if (needed_ == 0) return Start(byte);
    if (byte < lower_ || byte > upper_) {
      needed_ = 0;
      retry_ = true;
      return Result::kInvalid;
    }
    lower_ = 0x80;
    upper_ = 0xBF;
    code_point_ = (code_point_ << 6) | (byte & 0x3F);
    if (--needed_ == 0) return Result::kCharacter;
    return Result::kNone;
  }

  // True while a sequence is started but not complete.
  bool pending() const { return needed_ != 0; }
  // After kInvalid: the byte fed was not consumed and should be fed again.
  bool retry() const { return retry_; }
  char32_t code_point() const { return code_point_; }
  void Reset() { needed_ = 0; }

 private:
  Result Start(std::uint8_t byte) {
    lower_ = 0x80;
    upper_ = 0xBF;
    if (byte < 0x80) {
      code_point_ = byte;
      return Result::kCharacter;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
      code_point_ = byte & 0x1F;
      needed_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      code_point_ = byte & 0x0F;
      needed_ = 2;
      if (byte == 0xE0) lower_ = 0xA0;  // no overlong forms
      if (byte == 0xED) upper_ = 0x9F;  // no surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      code_point_ = byte & 0x07;
      needed_ = 3;
      if (byte == 0xF0) lower_ = 0x90;  // no overlong forms
      if (byte == 0xF4) upper_ = 0x8F;  // nothing past U+10FFFF
    } else {
      return Result::kInvalid;  // a continuation byte, C0, C1, F5-FF
    }
    return Result::kNone;
  }

  char32_t code_point_ = 0;
  int needed_ = 0;
  std::uint8_t lower_ = 0x80;
  std::uint8_t upper_ = 0xBF;
  bool retry_ = false;
};

// The code points of `text`; nullopt when it is not well-formed UTF-8.
inline std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  Utf8Decoder decoder;
  std::u32string out;
  for (const char c : text) {
    switch (decoder.Feed(static_cast<std::uint8_t>(c))) {
      case Utf8Decoder::Result::kCharacter:
        out.push_back(decoder.code_point());
        break;
      case Utf8Decoder::Result::kInvalid:
        return std::nullopt;
      case Utf8Decoder::Result::kNone:
        break;
    }
  }
  if (decoder.pending()) return std::nullopt;
  return out;
}

}  // namespace platform
