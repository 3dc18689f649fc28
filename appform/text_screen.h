#pragma once
// The small screen operations the choreography and the bars share.

#include <cstdint>

#include "appform/appform_state.h"

namespace appform {

// Mode 03h, white on black, cleared, cursor out of sight.
void SetupTextScreen(Appform& app);
// Every cell a blank in the current attribute; cursor top-left.
void ClearScreen(Appform& app);
// BIOS cursor position, counted from 0; only the low 8 bits reach the BIOS.
void ParkCursor(Appform& app, int column, int row);

// Copy the 45x3 block of cells whose 1-based top-left cell is (column, row)
// into / out of a buffer, row by row, character and attribute.
void SaveBlock(const platform::TextMemory& video, BlockSave& buffer, std::int16_t column,
               std::int16_t row);
void RestoreBlock(platform::TextMemory& video, const BlockSave& buffer, std::int16_t column,
                  std::int16_t row);

// Byte offset in text memory of a 1-based (row, column).
constexpr std::int64_t CellOffset(int row, int column) {
  return static_cast<std::int64_t>(row - 1) * 160 + static_cast<std::int64_t>(column - 1) * 2;
}

}  // namespace appform
