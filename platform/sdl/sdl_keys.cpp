#include "platform/sdl/sdl_keys.h"

namespace platform {
namespace {

struct KeyCodes {
  SDL_Scancode scancode;
  std::uint8_t make;     // set 1 make code
  std::uint8_t plain;    // ASCII without shift, 0 for none
  std::uint8_t shifted;  // ASCII with shift
};

constexpr KeyCodes kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B, 0x1B},
    {SDL_SCANCODE_1, 0x02, '1', '!'},
    {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'},
    {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'},
    {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'},
    {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('},
    {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09, 0x00},
    {SDL_SCANCODE_Q, 0x10, 'q', 'Q'},
    {SDL_SCANCODE_W, 0x11, 'w', 'W'},
    {SDL_SCANCODE_E, 0x12, 'e', 'E'},
    {SDL_SCANCODE_R, 0x13, 'r', 'R'},
    {SDL_SCANCODE_T, 0x14, 't', 'T'},
    {SDL_SCANCODE_Y, 0x15, 'y', 'Y'},
    {SDL_SCANCODE_U, 0x16, 'u', 'U'},
    {SDL_SCANCODE_I, 0x17, 'i', 'I'},
    {SDL_SCANCODE_O, 0x18, 'o', 'O'},
    {SDL_SCANCODE_P, 0x19, 'p', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_LCTRL, 0x1D, 0, 0},
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'},
    {SDL_SCANCODE_S, 0x1F, 's', 'S'},
    {SDL_SCANCODE_D, 0x20, 'd', 'D'},
    {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'},
    {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_J, 0x24, 'j', 'J'},
    {SDL_SCANCODE_K, 0x25, 'k', 'K'},
    {SDL_SCANCODE_L, 0x26, 'l', 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_LSHIFT, 0x2A, 0, 0},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_NONUSHASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'x', 'X'},
    {SDL_SCANCODE_C, 0x2E, 'c', 'C'},
    {SDL_SCANCODE_V, 0x2F, 'v', 'V'},
    {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_N, 0x31, 'n', 'N'},
    {SDL_SCANCODE_M, 0x32, 'm', 'M'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'},
    {SDL_SCANCODE_RSHIFT, 0x36, 0, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*'},
    {SDL_SCANCODE_LALT, 0x38, 0, 0},
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, 0, 0},
    {SDL_SCANCODE_F1, 0x3B, 0, 0},
    {SDL_SCANCODE_F2, 0x3C, 0, 0},
    {SDL_SCANCODE_F3, 0x3D, 0, 0},
    {SDL_SCANCODE_F4, 0x3E, 0, 0},
    {SDL_SCANCODE_F5, 0x3F, 0, 0},
    {SDL_SCANCODE_F6, 0x40, 0, 0},
    {SDL_SCANCODE_F7, 0x41, 0, 0},
    {SDL_SCANCODE_F8, 0x42, 0, 0},
    {SDL_SCANCODE_F9, 0x43, 0, 0},
    {SDL_SCANCODE_F10, 0x44, 0, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0, 0},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, 0, 0},
    // Keypad digits give their ASCII only with num lock (see AsciiForPress).
    {SDL_SCANCODE_KP_7, 0x47, '7', '7'},
    {SDL_SCANCODE_KP_8, 0x48, '8', '8'},
    {SDL_SCANCODE_KP_9, 0x49, '9', '9'},
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-'},
    {SDL_SCANCODE_KP_4, 0x4B, '4', '4'},
    {SDL_SCANCODE_KP_5, 0x4C, '5', '5'},
    {SDL_SCANCODE_KP_6, 0x4D, '6', '6'},
    {SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+'},
    {SDL_SCANCODE_KP_1, 0x4F, '1', '1'},
    {SDL_SCANCODE_KP_2, 0x50, '2', '2'},
    {SDL_SCANCODE_KP_3, 0x51, '3', '3'},
    {SDL_SCANCODE_KP_0, 0x52, '0', '0'},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.', '.'},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, '\\', '|'},
    {SDL_SCANCODE_F11, 0x57, 0, 0},
    {SDL_SCANCODE_F12, 0x58, 0, 0},
    // Extended keys: on the PC these come after an E0h byte.
    {SDL_SCANCODE_KP_ENTER, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_RCTRL, 0x1D, 0, 0},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, '/', '/'},
    {SDL_SCANCODE_RALT, 0x38, 0, 0},
    {SDL_SCANCODE_HOME, 0x47, 0, 0},
    {SDL_SCANCODE_UP, 0x48, 0, 0},
    {SDL_SCANCODE_PAGEUP, 0x49, 0, 0},
    {SDL_SCANCODE_LEFT, 0x4B, 0, 0},
    {SDL_SCANCODE_RIGHT, 0x4D, 0, 0},
    {SDL_SCANCODE_END, 0x4F, 0, 0},
    {SDL_SCANCODE_DOWN, 0x50, 0, 0},
    {SDL_SCANCODE_PAGEDOWN, 0x51, 0, 0},
    {SDL_SCANCODE_INSERT, 0x52, 0, 0},
    {SDL_SCANCODE_DELETE, 0x53, 0, 0},
    {SDL_SCANCODE_LGUI, 0x5B, 0, 0},
    {SDL_SCANCODE_RGUI, 0x5C, 0, 0},
};

const KeyCodes* Find(SDL_Scancode scancode) {
  for (const KeyCodes& key : kKeys) {
    if (key.scancode == scancode) return &key;
  }
  return nullptr;
}

bool IsKeypadDigitOrPoint(SDL_Scancode scancode) {
  return (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0) ||
         scancode == SDL_SCANCODE_KP_PERIOD;
}

}  // namespace

std::uint8_t SetOneMakeCode(SDL_Scancode scancode) {
  const KeyCodes* key = Find(scancode);
  return key != nullptr ? key->make : 0;
}

std::uint8_t AsciiForPress(SDL_Scancode scancode, std::uint16_t mod) {
  const KeyCodes* key = Find(scancode);
  if (key == nullptr || key->plain == 0) return 0;
  if ((mod & KMOD_ALT) != 0) return 0;
  const bool letter = key->plain >= 'a' && key->plain <= 'z';
  if ((mod & KMOD_CTRL) != 0) {
    return letter ? static_cast<std::uint8_t>(key->plain - 'a' + 1) : 0;
  }
  if (IsKeypadDigitOrPoint(scancode)) return (mod & KMOD_NUM) != 0 ? key->plain : 0;
  bool shift = (mod & KMOD_SHIFT) != 0;
  if (letter && (mod & KMOD_CAPS) != 0) shift = !shift;
  return shift ? key->shifted : key->plain;
}

KeyEvent PressEvent(const SDL_Keysym& key) {
  return KeyEvent{SetOneMakeCode(key.scancode), AsciiForPress(key.scancode, key.mod)};
}

KeyEvent ReleaseEvent(const SDL_Keysym& key) {
  return KeyEvent{static_cast<std::uint8_t>(SetOneMakeCode(key.scancode) | 0x80), 0};
}

}  // namespace platform
