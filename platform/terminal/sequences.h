#pragma once
// The xterm control sequences this project writes to terminals, each named
// once. Where several go out together (a signal handler's restore, say) they
// are joined at compile time with Join(), so that the handler writes one
// constant array and builds nothing.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::sequences {

// Synchronized output (mode 2026): the terminal shows what comes between the
// two at once, so a frame is never seen half drawn. Terminals without the mode
// ignore both.
inline constexpr char kBeginSynchronizedUpdate[] = "\x1b[?2026h";
inline constexpr char kEndSynchronizedUpdate[] = "\x1b[?2026l";
// SGR 0: default colours, no bold, blink or reverse.
inline constexpr char kResetAttributes[] = "\x1b[0m";
inline constexpr char kHideCursor[] = "\x1b[?25l";
inline constexpr char kShowCursor[] = "\x1b[?25h";
inline constexpr char kCursorHome[] = "\x1b[H";
inline constexpr char kClearScreen[] = "\x1b[2J";
// The alternate screen (mode 1049): entering it saves the cursor and shows a
// blank screen; leaving it restores the shell's screen and cursor.
inline constexpr char kEnterAlternateScreen[] = "\x1b[?1049h";
inline constexpr char kLeaveAlternateScreen[] = "\x1b[?1049l";
// The character sets of G0: the DEC special graphics (the VT100's line
// drawing, for terminals whose character set is not UTF-8) and ASCII.
inline constexpr char kDecGraphics[] = "\x1b(0";
inline constexpr char kAsciiCharacters[] = "\x1b(B";
// ST: ends a device control or application string (sixels, kitty graphics).
inline constexpr char kStringTerminator[] = "\x1b\\";
// Control sequence introducer: ESC [, followed by parameters and a final byte.
inline constexpr char kCsi[] = "\x1b[";

// The sequences given, one after the other, as one NUL-terminated array.
template <std::size_t... N>
constexpr std::array<char, (0 + ... + (N - 1)) + 1> Join(const char (&... parts)[N]) {
  std::array<char, (0 + ... + (N - 1)) + 1> joined{};
  std::size_t at = 0;
  (
      [&] {
        for (std::size_t i = 0; i + 1 < N; ++i) joined[at++] = parts[i];
      }(),
      ...);
  return joined;
}

// The bytes of a joined array, without its terminating NUL.
template <std::size_t N>
constexpr std::string_view View(const std::array<char, N>& joined) {
  return std::string_view(joined.data(), N - 1);
}

}  // namespace platform::sequences
