/*
 * Each glyph is read column by column, since the scroller takes in one eight-pixel column per
 * frame.
 */
#include "intro/glyph_strip.h"

#include "intro/intro_state.h"

namespace intro {

void RenderGlyphStrip(MessageText message, platform::FontTable lower, platform::FontTable upper,
                      GlyphStripImage& strip) {
  // Runs on across characters and ends at 215 * 64 = 13760, exactly the strip's size.
  std::size_t n = 0;
  for (std::uint8_t code : message) {
    // The ROM holds 128 glyphs only; the upper half has its own table.
    const std::uint8_t* glyph =
        code < 128 ? &lower[std::size_t{code} * 8] : &upper[std::size_t{code - 128u} * 8];
    for (int k = 1; k <= 8; ++k) {
      for (int l = 1; l <= 8; ++l) {
        // Bit 7 is the leftmost pixel: k = 1 shifts by 7, k = 8 by 0.
        const bool set = (glyph[l - 1] >> (8 - k) & 1) != 0;
        strip[n++] = set ? static_cast<std::uint8_t>(kGlyphColourBase + l) : 0;
      }
    }
  }
}

void BuildGlyphStrip(Intro& intro) {
  RenderGlyphStrip(intro.ScrollMessage, intro.pc.RomFont(), intro.pc.UpperFont(), intro.GlyphStrip);
}

}  // namespace intro
