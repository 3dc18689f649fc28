#pragma once
// Looking at an encoded screen before it is built in: drawn on a terminal,
// or as the VGA shows it, in a PNG picture.

#include <cstdint>
#include <span>
#include <string>

#include "platform/pc/text_display.h"

namespace crunch {

// Text memory after the stream is drawn at row 1, column 1 of a cleared
// screen (blanks, light grey on black).
platform::TextMemory DrawOnClearedScreen(std::span<const std::uint8_t> stream);

// The visible 80x25 screen as UTF-8 text with 24-bit colour escapes, one line
// per screen row.
std::string RenderAnsi(std::span<const std::uint8_t> stream);

// The visible screen as the VGA draws it, 720x400 pixels of 9x16 cells in
// the text-mode font, with the pixel aspect of a 4:3 monitor. False, with
// `error` set, when the file cannot be written.
bool WritePreviewPng(const std::string& path, std::span<const std::uint8_t> stream,
                     std::string* error);

}  // namespace crunch
