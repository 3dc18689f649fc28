/*
 * Turns text memory into a frame of one colour index per byte, and times its frames and blinking
 * in whole microseconds. Rows are drawn cell by cell from the font, then the cursor is laid over
 * them. The caller supplies the blink phase, and NextBlinkChange says when a picture may next
 * differ.
 */
#include "platform/text_pc/text_raster.h"

#include <algorithm>

namespace platform {

namespace {

// Frames per 1,000 seconds.
constexpr std::int64_t kFramesPerKilosecond = 70086;

}  // namespace

std::int64_t TextFrameAt(Micros since_origin) {
  if (since_origin < 0) return 0;
  return since_origin * kFramesPerKilosecond / 1'000'000'000;
}

// Rounds up, so that TextFrameAt of the result gives the same frame back: frame 1 starts at
// 14,269, because 14,268 still divides down to 0.
Micros TextFrameStart(std::int64_t frame) {
  if (frame <= 0) return 0;
  // Smallest t with t * rate / 1e9 >= frame.
  return (frame * 1'000'000'000 + kFramesPerKilosecond - 1) / kFramesPerKilosecond;
}

void RasterizeCell(std::uint8_t character, std::uint8_t attribute, bool characters_on,
                   TextFont font, std::uint8_t* out, std::size_t pitch) {
  // Attribute 0x9E gives foreground 14 on background 1; its top bit marks blinking and is kept out
  // of the background colour.
  const std::uint8_t foreground = attribute & 0x0F;
  const std::uint8_t background = (attribute >> 4) & 0x07;
  const bool hidden = (attribute & 0x80) != 0 && !characters_on;
  const bool line_graphics = character >= 0xC0 && character <= 0xDF;
  const std::uint8_t* glyph = font.data() + character * kTextCellHeight;
  for (int line = 0; line < kTextCellHeight; ++line) {
    const std::uint8_t bits = hidden ? 0 : glyph[line];
    std::uint8_t* row = out + static_cast<std::size_t>(line) * pitch;
    for (int x = 0; x < 8; ++x) row[x] = (bits & (0x80 >> x)) != 0 ? foreground : background;
    // The font holds eight pixels a line. The ninth repeats the eighth for 0xC0 to 0xDF, so
    // horizontal lines join between cells, and is background for other characters.
    row[8] = line_graphics && (bits & 0x01) != 0 ? foreground : background;
  }
}

void RasterizeText(const TextMemory& memory, TextCursor cursor, BlinkPhase phase, TextFont font,
                   std::span<std::uint8_t, kTextFramePixels> out) {
  RasterizeTextRows(memory, cursor, phase, font, 0, kTextRows - 1, out);
}

void RasterizeTextRows(const TextMemory& memory, TextCursor cursor, BlinkPhase phase, TextFont font,
                       int first_row, int last_row, std::span<std::uint8_t, kTextFramePixels> out) {
  constexpr std::size_t kPitch = kTextFrameWidth;
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, kTextRows - 1);
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      std::uint8_t* cell = out.data() + static_cast<std::size_t>(row) * kTextCellHeight * kPitch +
                           static_cast<std::size_t>(column) * kTextCellWidth;
      RasterizeCell(memory.CharAt(row, column), memory.AttrAt(row, column), phase.characters_on,
                    font, cell, kPitch);
    }
  }
  // The cursor is drawn after the cells, which would otherwise overwrite it, and only if its row
  // is among those redrawn.
  if (!cursor.Visible() || !phase.cursor_on || cursor.row < first_row || cursor.row > last_row)
    return;
  const std::uint8_t colour = memory.AttrAt(cursor.row, cursor.column) & 0x0F;
  for (int line = kCursorFirstLine; line <= kCursorLastLine; ++line) {
    std::uint8_t* row = out.data() +
                        static_cast<std::size_t>(cursor.row * kTextCellHeight + line) * kPitch +
                        static_cast<std::size_t>(cursor.column) * kTextCellWidth;
    for (int x = 0; x < kTextCellWidth; ++x) row[x] = colour;
  }
}

bool HasBlinkingCells(const TextMemory& memory) {
  const auto visible = memory.Visible();
  // Attributes are the odd bytes, each after its character.
  for (std::size_t at = 1; at < visible.size(); at += 2)
    if ((visible[at] & 0x80) != 0) return true;
  return false;
}

Micros NextBlinkChange(Micros origin, Micros now, bool cursor_shown, bool characters_blink) {
  if (!cursor_shown && !characters_blink) return kNever;
  // With a cursor shown, its period alone sets the time, even if characters blink too.
  const std::int64_t period = cursor_shown ? kCursorBlinkFrames : kCharacterBlinkFrames;
  const std::int64_t frame = TextFrameAt(now - origin);
  // Strictly after the current frame: with a period of 8, frames 8 to 15 all lead to 16.
  return origin + TextFrameStart((frame / period + 1) * period);
}

}  // namespace platform
