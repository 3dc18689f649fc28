#pragma once
// Colour text mode drawn as pixels, as the VGA draws it: 80x25 cells of 9x16
// pixels make the 720x400 frame, each pixel an index 0..15 into the text
// palette (platform/pc/vga_text_colours.h).
//
// A cell's glyph is 8 pixels wide; the ninth column repeats the eighth for the
// line-drawing codes C0h-DFh, so that box lines join across cells, and is
// background for every other code. Attribute bit 7 blinks the character: in
// the off phase the whole cell is background. The hardware cursor is scan
// lines 14 and 15 of its cell in the cell's foreground colour, drawn only
// when it stands on the visible screen. Both blinks count frames of the
// 70.086 Hz display: the cursor changes phase every 8 frames, blinking
// characters every 16, and both start in the on phase at frame 0.

#include <array>
#include <cstdint>
#include <span>

#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"

namespace platform {

inline constexpr int kTextCellWidth = 9;
inline constexpr int kTextCellHeight = 16;
inline constexpr int kTextFrameWidth = kTextColumns * kTextCellWidth;  // 720
inline constexpr int kTextFrameHeight = kTextRows * kTextCellHeight;   // 400
inline constexpr std::size_t kTextFramePixels = kTextFrameWidth * kTextFrameHeight;
inline constexpr int kCursorFirstLine = 14;
inline constexpr int kCursorLastLine = 15;
inline constexpr std::int64_t kCursorBlinkFrames = 8;
inline constexpr std::int64_t kCharacterBlinkFrames = 16;

using TextFrame = std::array<std::uint8_t, kTextFramePixels>;
// 256 glyphs of 16 bytes, one byte a scan line, top first, bit 7 leftmost.
using TextFont = std::span<const std::uint8_t, 256 * kTextCellHeight>;

// The display frame shown at `since_origin` microseconds after frame 0
// began: 70.086 frames a second.
std::int64_t TextFrameAt(Micros since_origin);
// The time, after frame 0 began, at which display frame `frame` begins.
Micros TextFrameStart(std::int64_t frame);

constexpr bool CharacterBlinkOn(std::int64_t frame) {
  return (frame / kCharacterBlinkFrames) % 2 == 0;
}
constexpr bool CursorBlinkOn(std::int64_t frame) { return (frame / kCursorBlinkFrames) % 2 == 0; }

// What decides a frame's pixels besides text memory and the cursor: the two
// blink phases. A display redraws only when memory, cursor or this changed.
struct BlinkPhase {
  bool characters_on = true;
  bool cursor_on = true;
  friend bool operator==(const BlinkPhase&, const BlinkPhase&) = default;
};
constexpr BlinkPhase BlinkPhaseAt(std::int64_t frame) {
  return {CharacterBlinkOn(frame), CursorBlinkOn(frame)};
}

// Does any visible cell of `memory` blink (attribute bit 7)?
bool HasBlinkingCells(const TextMemory& memory);

// When, after `now`, the picture next changes by a blink alone (frame 0
// began at `origin`): the cursor's phase every 8 frames when it is shown,
// else the characters' every 16 when any blinks; kNever when nothing blinks.
Micros NextBlinkChange(Micros origin, Micros now, bool cursor_shown, bool characters_blink);

// Draws the visible 25 rows of `memory` and the cursor, at a blink phase,
// into `out` (720 bytes a row, top row first).
void RasterizeText(const TextMemory& memory, TextCursor cursor, BlinkPhase phase, TextFont font,
                   std::span<std::uint8_t, kTextFramePixels> out);

// The same for the cell rows first_row..last_row only (0-based, inclusive):
// the pixel rows 16 * first_row .. 16 * last_row + 15 of `out`.
void RasterizeTextRows(const TextMemory& memory, TextCursor cursor, BlinkPhase phase, TextFont font,
                       int first_row, int last_row, std::span<std::uint8_t, kTextFramePixels> out);

// One cell's 9x16 pixels at the given phase, `pitch` bytes between rows.
void RasterizeCell(std::uint8_t character, std::uint8_t attribute, bool characters_on,
                   TextFont font, std::uint8_t* out, std::size_t pitch);

}  // namespace platform
