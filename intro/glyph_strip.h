#pragma once
// Scroller glyph strip: the scroll message rendered once, column by column,
// from the 8x8 BIOS font. Column c of the strip is bytes 8c .. 8c + 7, top
// pixel first; a set pixel in glyph row l (1..8) holds colour 149 + l, a clear
// one 0, so every character gets the same vertical gradient.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/vga_pc/vga_pc.h"

namespace intro {

struct Intro;

inline constexpr std::size_t kMessagePlaces = 215;  // 214 characters, then code 0
inline constexpr std::size_t kGlyphStripBytes = kMessagePlaces * 8 * 8;
inline constexpr std::uint8_t kGlyphColourBase = 149;  // + glyph row 1..8

using GlyphStripImage = std::array<std::uint8_t, kGlyphStripBytes>;
using MessageText = std::span<const std::uint8_t, kMessagePlaces>;

// Codes 0..127 come from `lower` (the ROM font), 128..255 from `upper`.
void RenderGlyphStrip(MessageText message, platform::FontTable lower, platform::FontTable upper,
                      GlyphStripImage& strip);

// ScrollMessage through the PC's ROM font (and the upper-half table for
// codes 128..255) into GlyphStrip.
void BuildGlyphStrip(Intro& intro);

}  // namespace intro
