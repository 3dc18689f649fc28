#pragma once
// The release's logo: 30 rows of 220 colour indices, row after row, top row
// first. Only the indices 0, 186, 192, 195 and 210 occur; rows 0, 1, 28, 29 and
// columns 0..3 and 215..219 are 0. Built from intro/art/logo.txt.

#include <cstdint>
#include <span>

namespace intro {

std::span<const std::uint8_t, 6600> ShippedLogoBitmap();

}  // namespace intro
