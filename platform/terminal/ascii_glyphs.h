#pragma once
// What a terminal whose character set is not UTF-8 (LANG=C, a Latin-1
// locale) can show for each code page 437 character: printable ASCII, the DEC
// special graphics set (the VT100's line drawing, which such terminals keep
// for exactly this), or a solid cell in the foreground colour. Single and
// double frames both become the DEC lines; blocks and shades become the
// nearest ASCII (a full block the solid cell, the medium shade the DEC
// checkerboard); accented letters lose their accents; anything else is '?'.

#include <cstdint>

namespace platform {

// Which glyphs the terminal can show.
enum class GlyphSet { kUnicode, kAscii };

// The locale's character set as the environment names it (LC_ALL, else
// LC_CTYPE, else LANG): UTF-8 ("UTF-8" or "utf8" in the name, in any case) is
// kUnicode, and so is no locale named at all (as in many containers and CI
// runs, whose terminals are UTF-8); any other name (C, POSIX, a Latin-1
// locale) is kAscii. Any argument may be null.
GlyphSet DetectGlyphSet(const char* lc_all, const char* lc_ctype, const char* lang);

struct AsciiGlyph {
  char character = '?';  // printable ASCII; a DEC graphics code when `dec`
  bool dec = false;      // shown from the DEC special graphics set
  bool solid = false;    // a blank in the foreground colour
};

AsciiGlyph AsciiGlyphOf(std::uint8_t cp437);

}  // namespace platform
