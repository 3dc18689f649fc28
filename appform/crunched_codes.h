#pragma once
// The codes of the crunched screen format, shared by the decoder that draws
// the form's screens and the build-time encoder that makes them. A stream is
// a run of these codes and literal characters; no header, no terminator.
//
//   0-15      foreground := code              16-23   background := code - 16
//   24        next row, back at the start column
//   25 n      n + 1 blanks                    26 n c  n + 1 copies of c
//   27        blink bit toggled               28-31   ignored
//   32-255    the character itself

#include <cstdint>

namespace appform::crunched {

inline constexpr std::uint8_t kLastForeground = 15;
inline constexpr std::uint8_t kFirstBackground = 16;
inline constexpr std::uint8_t kLastBackground = 23;
inline constexpr std::uint8_t kNextRow = 24;
inline constexpr std::uint8_t kBlankRun = 25;      // then n: n + 1 blanks
inline constexpr std::uint8_t kCharacterRun = 26;  // then n, c: n + 1 copies of c
inline constexpr std::uint8_t kBlinkToggle = 27;
inline constexpr std::uint8_t kFirstLiteral = 32;  // 28-31 below it are ignored

// The most cells one run writes: its count byte n is 255.
inline constexpr int kLongestRun = 256;

}  // namespace appform::crunched
