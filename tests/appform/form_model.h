#pragma once
// A second, separate account of what the form does with its input, for tests
// that compare whole runs against it: how piped UTF-8 text becomes keys, how
// keys become answers, which questions are asked, and the 23 lines of NuX.App.
// It is written from the rules, not from the program: code page 437 comes
// from the C library's iconv, and nothing here calls the program's own code.

#include <iconv.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace appform::model {

inline constexpr std::uint8_t kEnter = 13, kEsc = 27, kBackspace = 8;
inline constexpr std::size_t kAnswerLimit = 34;

// The code page 437 byte (128..255) of a character above ASCII, as the C
// library's converter knows it, plus the look-alikes keyboards produce for
// three of its letters; nothing when code page 437 lacks it.
inline std::optional<std::uint8_t> Cp437Of(char32_t c) {
  switch (c) {
    case U'\u03B2':
      return 0xE1;  // beta for sharp s
    case U'\u03BC':
      return 0xE6;  // mu for micro
    case U'\u2126':
      return 0xEA;  // ohm for omega
  }
  iconv_t cd = iconv_open("CP437", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                static_cast<char>((c >> 16) & 0xFF), static_cast<char>(c >> 24)};
  char out[8];
  char* ip = in;
  char* op = out;
  std::size_t il = sizeof in, ol = sizeof out;
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && op == out + 1;
  iconv_close(cd);
  if (!ok || static_cast<std::uint8_t>(out[0]) < 0x80) return std::nullopt;
  return static_cast<std::uint8_t>(out[0]);
}

// The character code page 437 shows for a byte of its upper half.
inline char32_t UnicodeOf(std::uint8_t byte) {
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  std::size_t il = 1, ol = sizeof out;
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}

inline void AppendUtf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Keys of piped input, up to its end: well-formed UTF-8 only (each maximal
// ill-formed part, a cut character at the end included, gives nothing);
// CR, LF and CR LF are one Enter; Esc; BS and DEL are Backspace; other
// control characters and characters code page 437 lacks give nothing.
inline std::vector<std::uint8_t> PipedKeys(std::string_view text) {
  std::vector<std::uint8_t> keys;
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t b = at(i);
    if (b < 0x80) {
      if (b == '\r' || (b == '\n' && (i == 0 || at(i - 1) != '\r'))) keys.push_back(kEnter);
      if (b == kEsc) keys.push_back(kEsc);
      if (b == 8 || b == 0x7F) keys.push_back(kBackspace);
      if (b >= 0x20 && b < 0x7F) keys.push_back(b);
      ++i;
      continue;
    }
    // Table 3-7 of Unicode: the lead byte sets the length and the range of
    // the second byte; the others are 80..BF.
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    if (b >= 0xE0 && b <= 0xEF) length = 3;
    if (b >= 0xF0 && b <= 0xF4) length = 4;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
    if (length == 0) {
      ++i;
      continue;
    }
    std::size_t good = 1;
    while (good < length && i + good < text.size()) {
      const std::uint8_t c = at(i + good);
      const bool fits = good == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
      if (!fits) break;
      ++good;
    }
    if (good == length) {
      char32_t c = b & (0xFF >> (length + 1));
      for (std::size_t k = 1; k < length; ++k) c = c << 6 | (at(i + k) & 0x3F);
      if (auto byte = Cp437Of(c)) keys.push_back(*byte);
    }
    i += good;
  }
  return keys;
}

// The answers as the record holds them, in the order of the questions.
struct Answers {
  std::string handle, position, phone, name, programming, languages, vga, ld_calls, sysop,
      board_name, board_number, site;
};

inline const std::string kNotApplicable = "\xB0\xB1\xB2\xDB N/A \xDB\xB2\xB1\xB0";

inline bool HasY(const std::string& s) { return s.find_first_of("yY") != std::string::npos; }

// Keys into answers: Enter or Esc ends an answer, Backspace erases, other
// keys below 32 are dropped (0 with the byte after it), at most 34 are kept;
// past the keys every answer is empty. A y or Y opens a group of follow-ups.
inline Answers AnswersOf(const std::vector<std::uint8_t>& keys) {
  std::size_t next = 0;
  auto ask = [&]() {
    std::string answer;
    while (next < keys.size()) {
      const std::uint8_t k = keys[next++];
      if (k == kEnter || k == kEsc) return answer;
      if (k == kBackspace) {
        if (!answer.empty()) answer.pop_back();
      } else if (k == 0) {
        ++next;
      } else if (k >= 32 && answer.size() < kAnswerLimit) {
        answer += static_cast<char>(k);
      }
    }
    return answer;
  };
  Answers a;
  a.handle = ask();
  a.position = ask();
  a.phone = ask();
  a.name = ask();
  a.programming = ask();
  a.languages = HasY(a.programming) ? ask() : kNotApplicable;
  a.vga = HasY(a.programming) ? ask() : kNotApplicable;
  a.ld_calls = ask();
  a.sysop = ask();
  a.board_name = HasY(a.sysop) ? ask() : kNotApplicable;
  a.board_number = HasY(a.sysop) ? ask() : kNotApplicable;
  a.site = HasY(a.sysop) ? ask() : kNotApplicable;
  return a;
}

// NuX.App for a record: 23 lines of code page 437, CR LF each.
inline std::string FileOf(const Answers& a) {
  const std::string dots = [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += "\xFA\xF9.\xF9";
    return s;
  }();
  auto field = [](std::string_view label, const std::string& value) {
    return "\xC4\xCD\xF0 " + std::string(label) + ": " + value + " \xF0\xCD\xC4";
  };
  const std::array<std::string, 23> lines = {
      "                   \xFA\xF9\xFE NuX Application \xFE\xF9\xFA",
      "",
      field("Handle", a.handle),
      field("Position", a.position),
      field("Phone", a.phone),
      field("Name", a.name),
      field("LD Calls", a.ld_calls),
      dots,
      field("Programming", a.programming),
      field("Languages", a.languages),
      field("VGA Programming", a.vga),
      dots,
      field("SysOp", a.sysop),
      field("Board Name", a.board_name),
      field("Board Number & NUP", a.board_number),
      field("NuX Site", a.site),
      dots,
      "",
      "NOTE:  If you are applying for NuX membership, make sure to",
      "       include some samples of your work.  Any furthur comments",
      "       can be appended below:",
      "",
      "    NO COMMENT INCLUDED",
  };
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

}  // namespace appform::model
