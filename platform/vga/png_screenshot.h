#pragma once
// A picture of the mode 13h screen as an 8-bit indexed PNG: the pixels are the
// frame buffer's bytes and the palette is the 256 DAC entries, each six-bit
// value v widened to eight bits as (v << 2) | (v >> 4).

#include <cstdint>
#include <span>
#include <string>

#include "platform/vga_pc.h"

namespace platform {

// The eight-bit value a six-bit DAC value stands for (0 -> 0, 63 -> 255).
constexpr std::uint8_t WidenDacValue(std::uint8_t v) {
  return static_cast<std::uint8_t>((v & 0x3F) << 2 | (v & 0x3F) >> 4);
}

// False, with the reason in *error, when the file could not be written.
bool WriteScreenshotPng(const std::string& path, std::span<const std::uint8_t, kFrameBytes> frame,
                        std::span<const std::uint8_t, kDacBytes> dac, std::string* error);

}  // namespace platform
