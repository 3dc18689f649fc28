#pragma once
// From SDL keyboard events to what the PC's keyboard controller sends: the
// set 1 scan code of the key (by its position, as on a US keyboard) and the
// ASCII code the BIOS would store for a press.

#include <SDL2/SDL_keyboard.h>

#include <cstdint>

#include "platform/pc/vga_display.h"

namespace platform {

// Set 1 make code of the key at SDL position `scancode`, without the E0h
// prefix of the extended keys; 0 when the PC keyboard has no such key.
std::uint8_t SetOneMakeCode(SDL_Scancode scancode);

// ASCII code of a press of the key at `scancode` with modifiers `mod` (shift,
// caps lock, control, num lock), US layout; 0 when the key gives none.
std::uint8_t AsciiForPress(SDL_Scancode scancode, std::uint16_t mod);

// A press: the make code and its ASCII. A release: the make code with bit 7
// set, and no ASCII.
KeyEvent PressEvent(const SDL_Keysym& key);
KeyEvent ReleaseEvent(const SDL_Keysym& key);

}  // namespace platform
