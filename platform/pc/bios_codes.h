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
inline constexpr std::uint8_t kTabKey = 0x09;

// The keys' scan codes: the set 1 make code the keyboard sends when a key
// is pressed (with 80h added when it is let go), which the BIOS keyboard
// service also gives with the key's character. The cursor keys between the
// main keys and the keypad send the keypad's codes after an E0h byte, which
// the programs take as the same key.
// clang-format off: the rows of the keyboard
enum class ScanCode : std::uint8_t {
  kEsc = 0x01,
  k1,
  k2,
  k3,
  k4,
  k5,
  k6,
  k7,
  k8,
  k9,
  k0,
  kMinus,
  kEquals,
  kBackspace,
  kTab,
  kQ,
  kW,
  kE,
  kR,
  kT,
  kY,
  kU,
  kI,
  kO,
  kP,
  kLeftBracket,
  kRightBracket,
  kEnter,
  kControl,
  kA,
  kS,
  kD,
  kF,
  kG,
  kH,
  kJ,
  kK,
  kL,
  kSemicolon,
  kApostrophe,
  kGrave,
  kLeftShift,
  kBackslash,
  kZ,
  kX,
  kC,
  kV,
  kB,
  kN,
  kM,
  kComma,
  kPeriod,
  kSlash,
  kRightShift,
  kKeypadMultiply,
  kAlt,
  kSpace,
  kCapsLock,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kNumLock,
  kScrollLock,
  kHome,
  kUp,
  kPageUp,
  kKeypadMinus,
  kLeft,
  kKeypad5,
  kRight,
  kKeypadPlus,
  kEnd,
  kDown,
  kPageDown,
  kInsert,
  kDelete,
  kBackslashBeside = 0x56,  // the 102-key keyboard's key beside the left Shift
  kF11,
  kF12,
  kLeftWindows = 0x5B,
  kRightWindows,
};
// clang-format on

constexpr std::uint8_t CodeOf(ScanCode key) { return static_cast<std::uint8_t>(key); }

// The code the BIOS gives after a 0 character for a key that has none (an
// extended key): its scan code, but F11 and F12, which came with the
// 101-key keyboard, are given as 85h and 86h. Shift+Tab is given as Tab's
// code, Ctrl+@ as that of the 2 key.
constexpr std::uint8_t ExtendedCode(ScanCode key) {
  if (key == ScanCode::kF11) return 0x85;
  if (key == ScanCode::kF12) return 0x86;
  return CodeOf(key);
}

// F1 to F12 by number, as ExtendedCode gives them.
constexpr std::uint8_t FunctionKeyCode(int number) {
  return number <= 10 ? static_cast<std::uint8_t>(CodeOf(ScanCode::kF1) + number - 1)
                      : ExtendedCode(number == 11 ? ScanCode::kF11 : ScanCode::kF12);
}

}  // namespace platform
