#pragma once
// The crunched screen format: a run-length stream of colour codes, row
// advances, runs and code page 437 characters (appform/crunched_codes.h),
// expanded straight into colour text memory. No header, no terminator: the
// length always travels with it.

#include <cstdint>
#include <span>

#include "platform/pc/text_display.h"

namespace appform {

using CrunchedImage = std::span<const std::uint8_t>;

// Expands `image` into text memory with its first cell at byte offset
// `destination`. Rows line up under the start column; nothing is clipped or
// wrapped, and cells the stream does not write keep what they held. A run code
// cut off by the end of the image stops the decoding there.
void DecodeCrunched(platform::TextMemory& video, CrunchedImage image, std::int64_t destination);

}  // namespace appform
