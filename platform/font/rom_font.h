#pragma once
// The 8x8 character font of the ROM BIOS (codes 0..127, at F000:FA6Eh on the
// PC) and the table for the upper half of the character set (codes 128..255,
// the one interrupt vector 1Fh points to). Eight bytes a glyph, one byte a row,
// top row first; bit 7 of a row byte is the leftmost pixel, bit 0 the
// rightmost. Built from the glyph sources in platform/font/.

#include <cstdint>
#include <span>

namespace platform {

// Codes 0..127: row l (0..7) of code c is byte 8 * c + l.
std::span<const std::uint8_t, 1024> RomFont8x8();

// Codes 128..255: row l of code c is byte 8 * (c - 128) + l.
std::span<const std::uint8_t, 1024> UpperFont8x8();

}  // namespace platform
