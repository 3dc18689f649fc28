#pragma once
// The PC's own numbers that both programs, both machines and every backend
// share: the video modes of the BIOS video service (interrupt 10h, function
// 00h), which every display's ModeSet is told, and the codes the BIOS keyboard
// service gives for the keys the programs treat apart.

#include <cstdint>

namespace platform {

inline constexpr std::uint8_t kTextMode03h = 0x03;  // 80x25 colour text
inline constexpr std::uint8_t kMode13h = 0x13;      // 320x200, 256 colours

// Character codes of keys, as the console reads them (and as the BIOS stores
// them with a key press).
inline constexpr std::uint8_t kBackspaceKey = 0x08;
inline constexpr std::uint8_t kEnterKey = 0x0D;
inline constexpr std::uint8_t kEscKey = 0x1B;
// The Esc key's scan code (set 1 make code).
inline constexpr std::uint8_t kEscScanCode = 0x01;

}  // namespace platform
