#pragma once
// How the 16 VGA text colours reach a terminal: as 24-bit colour, as the
// nearest entries of the xterm 256-colour palette, or as the 16 ANSI colours.
// The terminal's own palette is never redefined.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class ColourMode { kDirect, k256, k16 };

// COLORTERM "truecolor" or "24bit": direct; else a TERM containing
// "256color": 256; else 16. Either argument may be null.
ColourMode DetectColourMode(const char* colorterm, const char* term);

// The modes' names on the command line (--colors), in ColourMode's order.
inline constexpr std::string_view kColourModeNames[] = {"direct", "256", "16"};

// "direct", "256" or "16" (a command-line override); nothing for other text.
constexpr std::optional<ColourMode> ParseColourMode(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kColourModeNames); ++i)
    if (text == kColourModeNames[i]) return static_cast<ColourMode>(i);
  return std::nullopt;
}

// The xterm 256-colour palette entry nearest to VGA colour `vga` (0-15),
// chosen from the colour cube and the grey ramp (16-255), whose values do not
// depend on the terminal's theme.
std::uint8_t Nearest256(std::uint8_t vga);

// The ANSI colour number (0-7) of the VGA colour `vga & 7`: the VGA counts
// blue as bit 0 and red as bit 2, ANSI the other way round.
std::uint8_t AnsiOfVga(std::uint8_t vga);

// Appends the SGR parameters (without ESC [ and m) that select VGA colour
// `vga` as the foreground or, with `background`, as the background (the
// screen's backgrounds are VGA 0-7; a solid cell drawn for a full block may
// take a bright one).
void AppendColourParams(std::string& out, ColourMode mode, std::uint8_t vga, bool background);

}  // namespace platform
