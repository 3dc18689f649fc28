#pragma once
// Code page 437, the PC's character set, and Unicode.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The glyph the PC shows for a byte: 0x01-0x1F and 0x7F as their graphic
// symbols (☺ ☻ ♥ … ⌂), 0x00 as a blank. Never a control character.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte of a typed character: printable ASCII and the codes 128..255. The
// graphic symbols of the control codes are not keys, so they give nothing, as
// does any character code page 437 lacks.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace platform
