/*
 * Decodes a crunched stream back into text memory and draws that memory as terminal text or as a
 * PNG. Both renderers start from DrawOnClearedScreen, so they show the same cells, and whatever
 * the stream does not write stays a light grey blank. The problems SplitStream collects are not
 * looked at here; the stream is expected to have passed the checks on it first.
 */
#include "tools/crunch/preview.h"

#include <cstdio>
#include <vector>

#include "platform/charset/cp437.h"
#include "platform/font/text_font.h"
#include "platform/pc/vga_text_colours.h"
#include "platform/png/indexed_png.h"
#include "platform/text_pc/text_raster.h"
#include "tools/crunch/screen.h"

namespace crunch {

platform::TextMemory DrawOnClearedScreen(std::span<const std::uint8_t> stream) {
  platform::TextMemory memory;
  memory.FillCells(0, platform::kTextMemoryBytes / 2, ' ', 0x07);
  // Offsets count bytes, two to a cell. Each row starts one full screen row after the last,
  // however few cells that one wrote.
  std::int64_t row_start = 0;
  for (const StreamRow& row : SplitStream(stream).rows) {
    std::int64_t at = row_start;
    for (const Cell& c : row.cells) {
      memory.FillCells(at, 1, c.character, c.attribute);
      at += 2;
    }
    row_start += platform::kTextRowBytes;
  }
  return memory;
}

std::string RenderAnsi(std::span<const std::uint8_t> stream) {
  const platform::TextMemory memory = DrawOnClearedScreen(stream);
  std::string out;
  // With components up to 255 the longest escape takes 36 characters and its terminating null.
  char escape[48];
  for (int r = 0; r < platform::kTextRows; ++r) {
    for (int c = 0; c < platform::kTextColumns; ++c) {
      const std::uint8_t attribute = memory.AttrAt(r, c);
      const platform::Rgb f = platform::kVgaTextColours[attribute & 0x0F];
      // Leaves out bit 7, the blink bit, which would otherwise pick a bright background.
      const platform::Rgb b = platform::kVgaTextColours[(attribute >> 4) & 7];
      std::snprintf(escape, sizeof escape, "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm", f.r, f.g, f.b, b.r,
                    b.g, b.b);
      out += escape;
      // The glyph, never the control character of the byte.
      platform::AppendUtf8(out, platform::Cp437ToUnicode(memory.CharAt(r, c)));
    }
    // Reset before the line break, so the last background does not spill past the row.
    out += "\x1b[0m";
    if (r + 1 < platform::kTextRows) out += "\n";
  }
  return out;
}

bool WritePreviewPng(const std::string& path, std::span<const std::uint8_t> stream,
                     std::string* error) {
  const platform::TextMemory memory = DrawOnClearedScreen(stream);
  std::vector<std::uint8_t> pixels(platform::kTextFramePixels);
  // The cursor parked off the screen, as the form keeps it; blinking cells
  // in their on phase.
  platform::RasterizeText(memory, platform::TextCursor{platform::kTextRows, platform::kTextColumns},
                          platform::BlinkPhase{}, platform::TextFont8x16(),
                          std::span<std::uint8_t, platform::kTextFramePixels>(pixels));
  // Kept in the order of kVgaTextColours, so that pixel value n shows colour n.
  std::vector<platform::PngColour> palette;
  for (const platform::Rgb& c : platform::kVgaTextColours) palette.push_back({c.r, c.g, c.b});
  // 720x400 fills a 4:3 screen: a pixel is 27/20 as tall as it is wide.
  return platform::WriteIndexedPng(path, platform::kTextFrameWidth, platform::kTextFrameHeight,
                                   pixels, palette,
                                   {.pixels_per_unit_x = 27, .pixels_per_unit_y = 20}, error);
}

}  // namespace crunch
