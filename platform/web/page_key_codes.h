#pragma once
// The page's keys by their names in the browser, with the PC's codes for
// them from platform/pc/bios_codes.h: the pages' scripts are given these
// tables (tools/page_keys writes them as the script pc-keys.js, which each
// program module carries), so that no code is written twice.

#include <cstdint>
#include <string_view>

#include "platform/pc/bios_codes.h"

namespace platform {

struct PageKey {
  std::string_view name;
  ScanCode key;
};

struct PageCharacter {
  std::string_view name;
  std::uint8_t code;
};

// The mode 13h PC's keyboard: the keys by their place on a US keyboard
// (KeyboardEvent.code), each sending its scan code.
inline constexpr PageKey kKeysByPlace[] = {
    {"Escape", ScanCode::kEsc},
    {"Digit1", ScanCode::k1},
    {"Digit2", ScanCode::k2},
    {"Digit3", ScanCode::k3},
    {"Digit4", ScanCode::k4},
    {"Digit5", ScanCode::k5},
    {"Digit6", ScanCode::k6},
    {"Digit7", ScanCode::k7},
    {"Digit8", ScanCode::k8},
    {"Digit9", ScanCode::k9},
    {"Digit0", ScanCode::k0},
    {"Minus", ScanCode::kMinus},
    {"Equal", ScanCode::kEquals},
    {"Backspace", ScanCode::kBackspace},
    {"Tab", ScanCode::kTab},
    {"KeyQ", ScanCode::kQ},
    {"KeyW", ScanCode::kW},
    {"KeyE", ScanCode::kE},
    {"KeyR", ScanCode::kR},
    {"KeyT", ScanCode::kT},
    {"KeyY", ScanCode::kY},
    {"KeyU", ScanCode::kU},
    {"KeyI", ScanCode::kI},
    {"KeyO", ScanCode::kO},
    {"KeyP", ScanCode::kP},
    {"BracketLeft", ScanCode::kLeftBracket},
    {"BracketRight", ScanCode::kRightBracket},
    {"Enter", ScanCode::kEnter},
    {"ControlLeft", ScanCode::kControl},
    {"KeyA", ScanCode::kA},
    {"KeyS", ScanCode::kS},
    {"KeyD", ScanCode::kD},
    {"KeyF", ScanCode::kF},
    {"KeyG", ScanCode::kG},
    {"KeyH", ScanCode::kH},
    {"KeyJ", ScanCode::kJ},
    {"KeyK", ScanCode::kK},
    {"KeyL", ScanCode::kL},
    {"Semicolon", ScanCode::kSemicolon},
    {"Quote", ScanCode::kApostrophe},
    {"Backquote", ScanCode::kGrave},
    {"ShiftLeft", ScanCode::kLeftShift},
    {"Backslash", ScanCode::kBackslash},
    {"KeyZ", ScanCode::kZ},
    {"KeyX", ScanCode::kX},
    {"KeyC", ScanCode::kC},
    {"KeyV", ScanCode::kV},
    {"KeyB", ScanCode::kB},
    {"KeyN", ScanCode::kN},
    {"KeyM", ScanCode::kM},
    {"Comma", ScanCode::kComma},
    {"Period", ScanCode::kPeriod},
    {"Slash", ScanCode::kSlash},
    {"ShiftRight", ScanCode::kRightShift},
    {"AltLeft", ScanCode::kAlt},
    {"Space", ScanCode::kSpace},
    {"CapsLock", ScanCode::kCapsLock},
    {"F1", ScanCode::kF1},
    {"F2", ScanCode::kF2},
    {"F3", ScanCode::kF3},
    {"F4", ScanCode::kF4},
    {"F5", ScanCode::kF5},
    {"F6", ScanCode::kF6},
    {"F7", ScanCode::kF7},
    {"F8", ScanCode::kF8},
    {"F9", ScanCode::kF9},
    {"F10", ScanCode::kF10},
    {"ArrowUp", ScanCode::kUp},
    {"ArrowLeft", ScanCode::kLeft},
    {"ArrowRight", ScanCode::kRight},
    {"ArrowDown", ScanCode::kDown},
    {"F11", ScanCode::kF11},
    {"F12", ScanCode::kF12},
};

// The text PC's console: the keys without a character by their meaning
// (KeyboardEvent.key), which the BIOS gives as 0 and then ExtendedCode.
inline constexpr PageKey kExtendedKeys[] = {
    {"F1", ScanCode::kF1},
    {"F2", ScanCode::kF2},
    {"F3", ScanCode::kF3},
    {"F4", ScanCode::kF4},
    {"F5", ScanCode::kF5},
    {"F6", ScanCode::kF6},
    {"F7", ScanCode::kF7},
    {"F8", ScanCode::kF8},
    {"F9", ScanCode::kF9},
    {"F10", ScanCode::kF10},
    {"F11", ScanCode::kF11},
    {"F12", ScanCode::kF12},
    {"Home", ScanCode::kHome},
    {"ArrowUp", ScanCode::kUp},
    {"PageUp", ScanCode::kPageUp},
    {"ArrowLeft", ScanCode::kLeft},
    {"ArrowRight", ScanCode::kRight},
    {"End", ScanCode::kEnd},
    {"ArrowDown", ScanCode::kDown},
    {"PageDown", ScanCode::kPageDown},
    {"Insert", ScanCode::kInsert},
    {"Delete", ScanCode::kDelete},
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
