/*
 * Prepares the text screen and copies 45x3 blocks of cells to a buffer and back, so that whatever
 * is drawn over them can be undone.
 */
#include "appform/text_screen.h"

#include "platform/pc/bios_codes.h"

namespace appform {
namespace {
constexpr int kBlockColumns = 45;
constexpr int kBlockCells = 135;
}  // namespace

void SetupTextScreen(Appform& app) {
  app.pc.SetVideoMode(platform::kTextMode03h);
  app.pc.SetTextAttribute(0x0F);
  // Blanks take the attribute set above, and clearing homes the cursor, so parking comes last.
  ClearScreen(app);
  ParkCursor(app, 80, 25);
}

void ClearScreen(Appform& app) { app.pc.ClearScreen(); }

void ParkCursor(Appform& app, int column, int row) {
  app.pc.SetCursorPosition(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
}

void SaveBlock(const platform::TextMemory& video, BlockSave& buffer, std::int16_t column,
               std::int16_t row) {
  for (int i = 0; i < kBlockCells; ++i) {
    // For i = 47 this is row + 1, column + 2, kept in buffer[94] and buffer[95].
    const std::int64_t at = CellOffset(row + i / kBlockColumns, column + i % kBlockColumns);
    buffer[2 * i] = video.Read(at);
    buffer[2 * i + 1] = video.Read(at + 1);
  }
}

// The buffer holds no position: pass the column and row given to SaveBlock.
void RestoreBlock(platform::TextMemory& video, const BlockSave& buffer, std::int16_t column,
                  std::int16_t row) {
  for (int i = 0; i < kBlockCells; ++i) {
    const std::int64_t at = CellOffset(row + i / kBlockColumns, column + i % kBlockColumns);
    video.Write(at, buffer[2 * i]);
    video.Write(at + 1, buffer[2 * i + 1]);
  }
}

}  // namespace appform
