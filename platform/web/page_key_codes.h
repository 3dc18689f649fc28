#pragma once
// The page's keys by their names in the browser, with the PC's codes for
// them from platform/pc/bios_codes.h: the pages' scripts are given these
// tables (tools/page_tables writes them into a script that each program
// module carries), so that no code is written twice.

#include <cstdint>
#include <string_view>

#include "platform/pc/bios_codes.h"

namespace platform {

// The tables of the page's scripts a key is in: by its place on a US
// keyboard (KeyboardEvent.code), each sending its scan code to the mode 13h
// PC's keyboard; or by its meaning (KeyboardEvent.key), a key without a
// character, which the text PC's console gives as 0 and then ExtendedCode.
// F1 to F12 and the arrows have the same name in both.
enum PageKeyTables : unsigned { kByPlace = 1, kWithoutCharacter = 2 };

struct PageKey {
  std::string_view name;
  ScanCode key;
  unsigned tables;
};

struct PageCharacter {
  std::string_view name;
  std::uint8_t code;
};

inline constexpr PageKey kPageKeys[] = {
    {"Escape", ScanCode::kEsc, kByPlace},
    {"Digit1", ScanCode::k1, kByPlace},
    {"Digit2", ScanCode::k2, kByPlace},
    {"Digit3", ScanCode::k3, kByPlace},
    {"Digit4", ScanCode::k4, kByPlace},
    {"Digit5", ScanCode::k5, kByPlace},
    {"Digit6", ScanCode::k6, kByPlace},
    {"Digit7", ScanCode::k7, kByPlace},
    {"Digit8", ScanCode::k8, kByPlace},
    {"Digit9", ScanCode::k9, kByPlace},
    {"Digit0", ScanCode::k0, kByPlace},
    {"Minus", ScanCode::kMinus, kByPlace},
    {"Equal", ScanCode::kEquals, kByPlace},
    {"Backspace", ScanCode::kBackspace, kByPlace},
    {"Tab", ScanCode::kTab, kByPlace},
    {"KeyQ", ScanCode::kQ, kByPlace},
    {"KeyW", ScanCode::kW, kByPlace},
    {"KeyE", ScanCode::kE, kByPlace},
    {"KeyR", ScanCode::kR, kByPlace},
    {"KeyT", ScanCode::kT, kByPlace},
    {"KeyY", ScanCode::kY, kByPlace},
    {"KeyU", ScanCode::kU, kByPlace},
    {"KeyI", ScanCode::kI, kByPlace},
    {"KeyO", ScanCode::kO, kByPlace},
    {"KeyP", ScanCode::kP, kByPlace},
    {"BracketLeft", ScanCode::kLeftBracket, kByPlace},
    {"BracketRight", ScanCode::kRightBracket, kByPlace},
    {"Enter", ScanCode::kEnter, kByPlace},
    {"ControlLeft", ScanCode::kControl, kByPlace},
    {"KeyA", ScanCode::kA, kByPlace},
    {"KeyS", ScanCode::kS, kByPlace},
    {"KeyD", ScanCode::kD, kByPlace},
    {"KeyF", ScanCode::kF, kByPlace},
    {"KeyG", ScanCode::kG, kByPlace},
    {"KeyH", ScanCode::kH, kByPlace},
    {"KeyJ", ScanCode::kJ, kByPlace},
    {"KeyK", ScanCode::kK, kByPlace},
    {"KeyL", ScanCode::kL, kByPlace},
    {"Semicolon", ScanCode::kSemicolon, kByPlace},
    {"Quote", ScanCode::kApostrophe, kByPlace},
    {"Backquote", ScanCode::kGrave, kByPlace},
    {"ShiftLeft", ScanCode::kLeftShift, kByPlace},
    {"Backslash", ScanCode::kBackslash, kByPlace},
    {"KeyZ", ScanCode::kZ, kByPlace},
    {"KeyX", ScanCode::kX, kByPlace},
    {"KeyC", ScanCode::kC, kByPlace},
    {"KeyV", ScanCode::kV, kByPlace},
    {"KeyB", ScanCode::kB, kByPlace},
    {"KeyN", ScanCode::kN, kByPlace},
    {"KeyM", ScanCode::kM, kByPlace},
    {"Comma", ScanCode::kComma, kByPlace},
    {"Period", ScanCode::kPeriod, kByPlace},
    {"Slash", ScanCode::kSlash, kByPlace},
    {"ShiftRight", ScanCode::kRightShift, kByPlace},
    {"AltLeft", ScanCode::kAlt, kByPlace},
    {"Space", ScanCode::kSpace, kByPlace},
    {"CapsLock", ScanCode::kCapsLock, kByPlace},
    {"F1", ScanCode::kF1, kByPlace | kWithoutCharacter},
    {"F2", ScanCode::kF2, kByPlace | kWithoutCharacter},
    {"F3", ScanCode::kF3, kByPlace | kWithoutCharacter},
    {"F4", ScanCode::kF4, kByPlace | kWithoutCharacter},
    {"F5", ScanCode::kF5, kByPlace | kWithoutCharacter},
    {"F6", ScanCode::kF6, kByPlace | kWithoutCharacter},
    {"F7", ScanCode::kF7, kByPlace | kWithoutCharacter},
    {"F8", ScanCode::kF8, kByPlace | kWithoutCharacter},
    {"F9", ScanCode::kF9, kByPlace | kWithoutCharacter},
    {"F10", ScanCode::kF10, kByPlace | kWithoutCharacter},
    {"ArrowUp", ScanCode::kUp, kByPlace | kWithoutCharacter},
    {"ArrowLeft", ScanCode::kLeft, kByPlace | kWithoutCharacter},
    {"ArrowRight", ScanCode::kRight, kByPlace | kWithoutCharacter},
    {"ArrowDown", ScanCode::kDown, kByPlace | kWithoutCharacter},
    {"F11", ScanCode::kF11, kByPlace | kWithoutCharacter},
    {"F12", ScanCode::kF12, kByPlace | kWithoutCharacter},
    {"Home", ScanCode::kHome, kWithoutCharacter},
    {"PageUp", ScanCode::kPageUp, kWithoutCharacter},
    {"End", ScanCode::kEnd, kWithoutCharacter},
    {"PageDown", ScanCode::kPageDown, kWithoutCharacter},
    {"Insert", ScanCode::kInsert, kWithoutCharacter},
    {"Delete", ScanCode::kDelete, kWithoutCharacter},
};

// The keys whose character is a control, by their meaning
// (KeyboardEvent.key), with that character.
inline constexpr PageCharacter kControlKeys[] = {
    {"Enter", kEnterKey},
    {"Escape", kEscKey},
    {"Backspace", kBackspaceKey},
    {"Tab", kTabKey},
};

}  // namespace platform
