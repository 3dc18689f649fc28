#pragma once
// The crunched screen format: a run-length stream of colour codes, row
// advances, runs and code page 437 characters, expanded straight into colour
// text memory. No header, no terminator: the length always travels with it.
//
//   0-15      foreground := code              16-23   background := code - 16
//   24        next row, back at the start column
//   25 n      n + 1 blanks                    26 n c  n + 1 copies of c
//   27        blink bit toggled               28-31   ignored
//   32-255    the character itself

#include <cstdint>
#include <span>

#include "platform/text_display.h"

namespace appform {

using CrunchedImage = std::span<const std::uint8_t>;

// Expands `image` into text memory with its first cell at byte offset
// `destination`. Rows line up under the start column; nothing is clipped or
// wrapped, and cells the stream does not write keep what they held. A run code
// cut off by the end of the image stops the decoding there.
void DecodeCrunched(platform::TextMemory& video, CrunchedImage image, std::int64_t destination);

}  // namespace appform
