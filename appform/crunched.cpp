/*
 * Expands a crunched image into character and attribute pairs in one pass over its bytes. The
 * stream carries its own state: the current attribute, the cell to write next and the start of the
 * current row, which codes change and characters use.
 */
#include "appform/crunched.h"

#include "appform/crunched_codes.h"

namespace appform {

void DecodeCrunched(platform::TextMemory& video, CrunchedImage image, std::int64_t destination) {
  // The length is a 16-bit count.
  const std::size_t length = image.size() & 0xFFFF;
  // Black on black until the stream sets a colour.
  std::uint8_t attribute = 0;
  std::int64_t row_start = destination;
  std::int64_t at = destination;
  std::size_t i = 0;
  while (i < length) {
    const std::uint8_t b = image[i++];
    if (b >= crunched::kFirstLiteral) {
      video.Write(at, b);
      video.Write(at + 1, attribute);
      at += 2;
    } else if (b <= crunched::kLastForeground) {
      attribute = static_cast<std::uint8_t>((attribute & 0xF0) | b);
    } else if (b <= crunched::kLastBackground) {
      // Foreground and blink survive: attribute 0x1E with code 20 gives 0x0E | 0x40 = 0x4E.
      attribute =
          static_cast<std::uint8_t>((attribute & 0x8F) | ((b - crunched::kFirstBackground) << 4));
    } else if (b == crunched::kNextRow) {
      // Counted from the row's start, not from the last cell written, so short rows need no
      // padding.
      row_start += platform::kTextRowBytes;
      at = row_start;
    } else if (b == crunched::kBlankRun) {
      if (i >= length) return;
      const int count = image[i++] + 1;
      video.FillCells(at, count, ' ', attribute);
      at += 2 * count;
    } else if (b == crunched::kCharacterRun) {
      // Two more bytes are needed here, the count and the character.
      if (i + 1 >= length) return;
      const int count = image[i++] + 1;
      const std::uint8_t c = image[i++];
      video.FillCells(at, count, c, attribute);
      at += 2 * count;
    } else if (b == crunched::kBlinkToggle) {
      attribute ^= 0x80;
    }
    // The codes between the blink toggle and the first literal do nothing.
  }
}

}  // namespace appform
