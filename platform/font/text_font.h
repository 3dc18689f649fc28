#pragma once
// The 8x16 font of colour text mode, codes 0..255 (code page 437), as the
// VGA's character generator holds it: 16 bytes a glyph, one byte a scan line,
// top line first; bit 7 of a byte is the leftmost pixel. The display adds the
// ninth column of each cell (platform/text_pc/text_raster.h). Built from the
// glyph source platform/font/text_font.txt.

#include <cstdint>
#include <span>

namespace platform {

// Scan line l (0..15) of code c is byte 16 * c + l.
std::span<const std::uint8_t, 4096> TextFont8x16();

}  // namespace platform
