/*
 * Fills runs of text cells, clipping the range up front so the loop can index unchecked.
 */
#include "platform/pc/text_display.h"

#include <algorithm>

namespace platform {

void TextMemory::FillCells(std::int64_t offset, std::int64_t count, std::uint8_t character,
                           std::uint8_t attribute) {
  constexpr auto kSize = static_cast<std::int64_t>(kTextMemoryBytes);
  std::int64_t begin = std::max<std::int64_t>(offset, 0);
  std::int64_t end = std::min<std::int64_t>(offset + 2 * count, kSize);
  // Parity counts from the unclipped offset: at offset -1, byte 0 gets the attribute.
  for (std::int64_t at = begin; at < end; ++at)
    bytes_[static_cast<std::size_t>(at)] = ((at - offset) % 2 == 0) ? character : attribute;
}

}  // namespace platform
