#pragma once
// The three full screens of the form, as crunched images. The readable
// sources live in appform/art/; the build encodes them.

#include <cstdint>
#include <span>

namespace appform {

std::span<const std::uint8_t> InfoScreen();
std::span<const std::uint8_t> LogoScreen();
std::span<const std::uint8_t> ClosingScreen();

}  // namespace appform
