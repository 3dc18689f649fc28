/*
 * Translates SDL key events into the PC's set 1 scan codes and ASCII. Everything rests on one
 * table searched by SDL scancode, that is, by the key's place on the keyboard and not by the
 * user's layout. PressEvent pairs the key's make code with the character its modifiers select;
 * ReleaseEvent sends the same code with bit 7 set and no character. A key outside the table still
 * becomes an event, with code 0 for a press.
 */
#include "platform/sdl/sdl_keys.h"

#include "platform/pc/bios_codes.h"

namespace platform {
namespace {

// One key of the table. A plain of 0 marks a key without a character; AsciiForPress then never
// looks at shifted.
struct KeyCodes {
  SDL_Scancode scancode;
  ScanCode make;
  std::uint8_t plain;    // ASCII without shift, 0 for none
  std::uint8_t shifted;  // ASCII with shift
};

// Characters follow the US layout: on a German keyboard the key labelled Z, right of T, has
// SDL_SCANCODE_Y and so gives 'y'. AsciiForPress knows a letter by its lower-case plain, so letter
// rows must keep lower case there.
constexpr KeyCodes kKeys[] = {
    {SDL_SCANCODE_ESCAPE, ScanCode::kEsc, 0x1B, 0x1B},
    {SDL_SCANCODE_1, ScanCode::k1, '1', '!'},
    {SDL_SCANCODE_2, ScanCode::k2, '2', '@'},
    {SDL_SCANCODE_3, ScanCode::k3, '3', '#'},
    {SDL_SCANCODE_4, ScanCode::k4, '4', '$'},
    {SDL_SCANCODE_5, ScanCode::k5, '5', '%'},
    {SDL_SCANCODE_6, ScanCode::k6, '6', '^'},
    {SDL_SCANCODE_7, ScanCode::k7, '7', '&'},
    {SDL_SCANCODE_8, ScanCode::k8, '8', '*'},
    {SDL_SCANCODE_9, ScanCode::k9, '9', '('},
    {SDL_SCANCODE_0, ScanCode::k0, '0', ')'},
    {SDL_SCANCODE_MINUS, ScanCode::kMinus, '-', '_'},
    {SDL_SCANCODE_EQUALS, ScanCode::kEquals, '=', '+'},
    {SDL_SCANCODE_BACKSPACE, ScanCode::kBackspace, 0x08, 0x08},
    {SDL_SCANCODE_TAB, ScanCode::kTab, 0x09, 0x00},
    {SDL_SCANCODE_Q, ScanCode::kQ, 'q', 'Q'},
    {SDL_SCANCODE_W, ScanCode::kW, 'w', 'W'},
    {SDL_SCANCODE_E, ScanCode::kE, 'e', 'E'},
    {SDL_SCANCODE_R, ScanCode::kR, 'r', 'R'},
    {SDL_SCANCODE_T, ScanCode::kT, 't', 'T'},
    {SDL_SCANCODE_Y, ScanCode::kY, 'y', 'Y'},
    {SDL_SCANCODE_U, ScanCode::kU, 'u', 'U'},
    {SDL_SCANCODE_I, ScanCode::kI, 'i', 'I'},
    {SDL_SCANCODE_O, ScanCode::kO, 'o', 'O'},
    {SDL_SCANCODE_P, ScanCode::kP, 'p', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, ScanCode::kLeftBracket, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, ScanCode::kRightBracket, ']', '}'},
    {SDL_SCANCODE_RETURN, ScanCode::kEnter, 0x0D, 0x0D},
    {SDL_SCANCODE_LCTRL, ScanCode::kControl, 0, 0},
    {SDL_SCANCODE_A, ScanCode::kA, 'a', 'A'},
    {SDL_SCANCODE_S, ScanCode::kS, 's', 'S'},
    {SDL_SCANCODE_D, ScanCode::kD, 'd', 'D'},
    {SDL_SCANCODE_F, ScanCode::kF, 'f', 'F'},
    {SDL_SCANCODE_G, ScanCode::kG, 'g', 'G'},
    {SDL_SCANCODE_H, ScanCode::kH, 'h', 'H'},
    {SDL_SCANCODE_J, ScanCode::kJ, 'j', 'J'},
    {SDL_SCANCODE_K, ScanCode::kK, 'k', 'K'},
    {SDL_SCANCODE_L, ScanCode::kL, 'l', 'L'},
    {SDL_SCANCODE_SEMICOLON, ScanCode::kSemicolon, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, ScanCode::kApostrophe, '\'', '"'},
    {SDL_SCANCODE_GRAVE, ScanCode::kGrave, '`', '~'},
    {SDL_SCANCODE_LSHIFT, ScanCode::kLeftShift, 0, 0},
    {SDL_SCANCODE_BACKSLASH, ScanCode::kBackslash, '\\', '|'},
    {SDL_SCANCODE_NONUSHASH, ScanCode::kBackslash, '\\', '|'},
    {SDL_SCANCODE_Z, ScanCode::kZ, 'z', 'Z'},
    {SDL_SCANCODE_X, ScanCode::kX, 'x', 'X'},
    {SDL_SCANCODE_C, ScanCode::kC, 'c', 'C'},
    {SDL_SCANCODE_V, ScanCode::kV, 'v', 'V'},
    {SDL_SCANCODE_B, ScanCode::kB, 'b', 'B'},
    {SDL_SCANCODE_N, ScanCode::kN, 'n', 'N'},
    {SDL_SCANCODE_M, ScanCode::kM, 'm', 'M'},
    {SDL_SCANCODE_COMMA, ScanCode::kComma, ',', '<'},
    {SDL_SCANCODE_PERIOD, ScanCode::kPeriod, '.', '>'},
    {SDL_SCANCODE_SLASH, ScanCode::kSlash, '/', '?'},
    {SDL_SCANCODE_RSHIFT, ScanCode::kRightShift, 0, 0},
    {SDL_SCANCODE_KP_MULTIPLY, ScanCode::kKeypadMultiply, '*', '*'},
    {SDL_SCANCODE_LALT, ScanCode::kAlt, 0, 0},
    {SDL_SCANCODE_SPACE, ScanCode::kSpace, ' ', ' '},
    {SDL_SCANCODE_CAPSLOCK, ScanCode::kCapsLock, 0, 0},
    {SDL_SCANCODE_F1, ScanCode::kF1, 0, 0},
    {SDL_SCANCODE_F2, ScanCode::kF2, 0, 0},
    {SDL_SCANCODE_F3, ScanCode::kF3, 0, 0},
    {SDL_SCANCODE_F4, ScanCode::kF4, 0, 0},
    {SDL_SCANCODE_F5, ScanCode::kF5, 0, 0},
    {SDL_SCANCODE_F6, ScanCode::kF6, 0, 0},
    {SDL_SCANCODE_F7, ScanCode::kF7, 0, 0},
    {SDL_SCANCODE_F8, ScanCode::kF8, 0, 0},
    {SDL_SCANCODE_F9, ScanCode::kF9, 0, 0},
    {SDL_SCANCODE_F10, ScanCode::kF10, 0, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, ScanCode::kNumLock, 0, 0},
    {SDL_SCANCODE_SCROLLLOCK, ScanCode::kScrollLock, 0, 0},
    // Keypad digits give their ASCII only with num lock (see AsciiForPress).
    {SDL_SCANCODE_KP_7, ScanCode::kHome, '7', '7'},
    {SDL_SCANCODE_KP_8, ScanCode::kUp, '8', '8'},
    {SDL_SCANCODE_KP_9, ScanCode::kPageUp, '9', '9'},
    {SDL_SCANCODE_KP_MINUS, ScanCode::kKeypadMinus, '-', '-'},
    {SDL_SCANCODE_KP_4, ScanCode::kLeft, '4', '4'},
    {SDL_SCANCODE_KP_5, ScanCode::kKeypad5, '5', '5'},
    {SDL_SCANCODE_KP_6, ScanCode::kRight, '6', '6'},
    {SDL_SCANCODE_KP_PLUS, ScanCode::kKeypadPlus, '+', '+'},
    {SDL_SCANCODE_KP_1, ScanCode::kEnd, '1', '1'},
    {SDL_SCANCODE_KP_2, ScanCode::kDown, '2', '2'},
    {SDL_SCANCODE_KP_3, ScanCode::kPageDown, '3', '3'},
    {SDL_SCANCODE_KP_0, ScanCode::kInsert, '0', '0'},
    {SDL_SCANCODE_KP_PERIOD, ScanCode::kDelete, '.', '.'},
    {SDL_SCANCODE_NONUSBACKSLASH, ScanCode::kBackslashBeside, '\\', '|'},
    {SDL_SCANCODE_F11, ScanCode::kF11, 0, 0},
    {SDL_SCANCODE_F12, ScanCode::kF12, 0, 0},
    // Extended keys: on the PC these come after an E0h byte.
    {SDL_SCANCODE_KP_ENTER, ScanCode::kEnter, 0x0D, 0x0D},
    {SDL_SCANCODE_RCTRL, ScanCode::kControl, 0, 0},
    {SDL_SCANCODE_KP_DIVIDE, ScanCode::kSlash, '/', '/'},
    {SDL_SCANCODE_RALT, ScanCode::kAlt, 0, 0},
    {SDL_SCANCODE_HOME, ScanCode::kHome, 0, 0},
    {SDL_SCANCODE_UP, ScanCode::kUp, 0, 0},
    {SDL_SCANCODE_PAGEUP, ScanCode::kPageUp, 0, 0},
    {SDL_SCANCODE_LEFT, ScanCode::kLeft, 0, 0},
    {SDL_SCANCODE_RIGHT, ScanCode::kRight, 0, 0},
    {SDL_SCANCODE_END, ScanCode::kEnd, 0, 0},
    {SDL_SCANCODE_DOWN, ScanCode::kDown, 0, 0},
    {SDL_SCANCODE_PAGEDOWN, ScanCode::kPageDown, 0, 0},
    {SDL_SCANCODE_INSERT, ScanCode::kInsert, 0, 0},
    {SDL_SCANCODE_DELETE, ScanCode::kDelete, 0, 0},
    {SDL_SCANCODE_LGUI, ScanCode::kLeftWindows, 0, 0},
    {SDL_SCANCODE_RGUI, ScanCode::kRightWindows, 0, 0},
};

// A linear search, at most one pass over the table; null for a key it lacks, which both callers
// check. The pointer stays valid, as the table is static.
const KeyCodes* Find(SDL_Scancode scancode) {
  for (const KeyCodes& key : kKeys) {
    if (key.scancode == scancode) return &key;
  }
  return nullptr;
}

bool IsKeypadDigitOrPoint(SDL_Scancode scancode) {
  // SDL numbers the keypad digits 1 to 9 and then 0, so KP_1 to KP_0 is one unbroken range; the
  // point needs its own test.
  return (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0) ||
         scancode == SDL_SCANCODE_KP_PERIOD;
}

}  // namespace

// Returns 0 for a key the table lacks. No E0h prefix is given, so this code alone cannot tell an
// extended key from its twin, such as right control from left.
std::uint8_t SetOneMakeCode(SDL_Scancode scancode) {
  const KeyCodes* key = Find(scancode);
  return key != nullptr ? CodeOf(key->make) : 0;
}

// The order of the tests sets which modifier wins: alt silences every key, then comes control,
// then num lock for the keypad, then shift and caps lock. With control and alt both down the
// result is therefore 0.
std::uint8_t AsciiForPress(SDL_Scancode scancode, std::uint16_t mod) {
  const KeyCodes* key = Find(scancode);
  if (key == nullptr || key->plain == 0) return 0;
  if ((mod & KMOD_ALT) != 0) return 0;
  const bool letter = key->plain >= 'a' && key->plain <= 'z';
  if ((mod & KMOD_CTRL) != 0) {
    // Control turns a letter into its place in the alphabet, whatever shift or caps lock say:
    // Ctrl+C is 'c' - 'a' + 1 = 3. Other keys give 0.
    return letter ? static_cast<std::uint8_t>(key->plain - 'a' + 1) : 0;
  }
  // Num lock alone decides here. The keypad's other signs, such as + and *, fall through and give
  // their character with num lock off too.
  if (IsKeypadDigitOrPoint(scancode)) return (mod & KMOD_NUM) != 0 ? key->plain : 0;
  bool shift = (mod & KMOD_SHIFT) != 0;
  // Caps lock reverses shift for letters only: with it on, A gives 'A', Shift+A gives 'a', and 1
  // still gives '1'.
  if (letter && (mod & KMOD_CAPS) != 0) shift = !shift;
  return shift ? key->shifted : key->plain;
}

KeyEvent PressEvent(const SDL_Keysym& key) {
  return KeyEvent{SetOneMakeCode(key.scancode), AsciiForPress(key.scancode, key.mod)};
}

// Bit 7 marks a release: Escape goes down as 0x01 and comes up as 0x81. A key outside the table
// comes up as 0x80.
KeyEvent ReleaseEvent(const SDL_Keysym& key) {
  return KeyEvent{static_cast<std::uint8_t>(SetOneMakeCode(key.scancode) | 0x80), 0};
}

}  // namespace platform
