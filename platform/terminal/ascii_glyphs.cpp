/*
 * Turns a code page 437 byte into something a terminal without UTF-8 can show. DetectGlyphSet
 * picks the glyph set from the locale variables; AsciiGlyphOf, which does not look at that choice,
 * maps a byte by range: two tables first, then a switch for blocks, frames and signs, then a third
 * table. Nothing is stored between calls.
 */
#include "platform/terminal/ascii_glyphs.h"

#include <cctype>
#include <string>
#include <string_view>

namespace platform {
namespace {

bool NamesUtf8(std::string_view name) {
  std::string lower;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char c : name)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The symbols of the control codes 0x01-0x1F and 0x7F, as ASCII.
constexpr char kControlSymbols[33] = " @@****o0o0?+***><|!P$-|^v><L-^v";

// Accented letters and signs 0x80-0xAF.
constexpr char kLatin[49] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>";

AsciiGlyph Dec(char c) { return {c, true, false}; }
AsciiGlyph Ascii(char c) { return {c, false, false}; }

}  // namespace

GlyphSet DetectGlyphSet(const char* lc_all, const char* lc_ctype, const char* lang) {
  // The first name that is set and not empty decides alone: LC_ALL=C gives kAscii even when LANG
  // is en_US.UTF-8.
  for (const char* name : {lc_all, lc_ctype, lang}) {
    if (name != nullptr && *name != '\0')
      return NamesUtf8(name) ? GlyphSet::kUnicode : GlyphSet::kAscii;
  }
  return GlyphSet::kUnicode;
}

AsciiGlyph AsciiGlyphOf(std::uint8_t c) {
  if (c >= 0x20 && c < 0x7F) return Ascii(static_cast<char>(c));
  // The byte itself must not reach the terminal, which would obey it: 1Bh (Esc) becomes '<', for
  // its left arrow.
  if (c < 0x20) return Ascii(kControlSymbols[c]);
  if (c == 0x7F) return Ascii('^');
  if (c < 0xB0) return Ascii(kLatin[c - 0x80]);
  switch (c) {
    // Shades and blocks.
    case 0xB0:
      return Ascii('.');
    case 0xB1:
      return Dec('a');  // the checkerboard
    case 0xB2:
      return Ascii('#');
    case 0xDB:
      // The character is a plain space, so only the `solid` flag tells a full block from an empty
      // cell; whoever prints it must honour the flag.
      return {' ', false, true};
    case 0xDC:
      return Ascii('_');
    case 0xDD:
      return Ascii('[');
    case 0xDE:
      return Ascii(']');
    case 0xDF:
      return Ascii('"');
    // Frames, single and double alike: DEC j┘ k┐ l┌ m└ n┼ q─ t├ u┤ v┴ w┬ x│.
    case 0xB3:
    case 0xBA:
      return Dec('x');
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB9:
      return Dec('u');
    case 0xB7:
    case 0xB8:
    case 0xBB:
    case 0xBF:
      return Dec('k');
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xD9:
      return Dec('j');
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return Dec('m');
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return Dec('v');
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return Dec('w');
    case 0xC3:
    case 0xC6:
    case 0xC7:
    case 0xCC:
      return Dec('t');
    case 0xC4:
    case 0xCD:
      return Dec('q');
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return Dec('n');
    case 0xC9:
    case 0xD5:
    case 0xD6:
    case 0xDA:
      return Dec('l');
    // Signs: DEC f° g± y≤ z≥ {π ~·.
    case 0xE3:
      return Dec('{');
    case 0xF0:
      return Ascii('=');
    case 0xF1:
      return Dec('g');
    case 0xF2:
      return Dec('z');
    case 0xF3:
      return Dec('y');
    case 0xF6:
      return Ascii('/');
    case 0xF7:
      return Ascii('~');
    case 0xF8:
      return Dec('f');
    case 0xF9:
    case 0xFA:
      return Dec('~');
    case 0xFB:
      return Ascii('v');
    case 0xFC:
      return Ascii('n');
    case 0xFD:
      return Ascii('2');
    case 0xFE:
      return Ascii('#');
    case 0xFF:
      return Ascii(' ');
    default:
      break;
  }
  // Greek letters and the rest of the signs, 0xE0-0xEF.
  constexpr char kGreek[17] = "abGpSsmtFTOd8feU";
  // The switch comes first, so E3h has already left as the DEC pi; E1h gives kGreek[1], 'b'.
  if (c >= 0xE0 && c <= 0xEF) return Ascii(kGreek[c - 0xE0]);
  // Only F4h and F5h, the halves of the integral sign, get this far.
  return Ascii('?');
}

}  // namespace platform
