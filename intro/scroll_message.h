#pragma once
// The scroller's message: the release's credits line, 214 characters of the PC
// character set, followed by a code 0 in the 215th place.

#include <cstdint>
#include <span>

namespace intro {

inline constexpr int kScrollMessageLength = 214;

// 215 bytes: the 214 characters, then 0.
std::span<const std::uint8_t, 215> ShippedScrollMessage();

}  // namespace intro
