#pragma once
// Turns the visible part of text memory into the bytes that bring a terminal
// from what it shows to what memory holds: the 80x25 cells in the middle of
// the terminal (black around them where it is larger, as a window
// letterboxes; clipped where it is smaller), as UTF-8 or, for a terminal
// whose character set is not UTF-8, as ASCII and DEC line drawing, in one of
// three colour modes.
//
// A shadow copy of what the terminal shows keeps every frame down to the cells
// that changed; colours and cursor moves are sent only when needed. Bytes of
// memory are always shown as code page 437 glyphs, never as control codes.
// Blinking cells (attribute bit 7) blink in software, 250 ms a phase.

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"
#include "platform/terminal/ascii_glyphs.h"
#include "platform/terminal/colour_mode.h"

namespace platform {

class ScreenWriter {
 public:
  static constexpr Micros kBlinkPhase = 250'000;

  ScreenWriter(ColourMode mode, int columns, int rows, GlyphSet glyphs = GlyphSet::kUnicode);

  // The BIOS set the video mode: the next frame clears the whole terminal.
  void ClearTerminal();
  // The terminal's contents and modes are unknown (others wrote to it while
  // the program was suspended): the next frame clears it and sets everything
  // again.
  void Invalidate();
  // The terminal was resized: as Invalidate(), and drawn centred in the new
  // size (clipped to it where it is smaller).
  void SetTerminalSize(int columns, int rows);

  // Appends to `out` what the terminal needs to show `memory` and `cursor` at
  // time `now` (which picks the blink phase): nothing at all when it already
  // does, else one frame wrapped in synchronized-output marks.
  void Render(const TextMemory& memory, TextCursor cursor, Micros now, std::string& out);

  // Did the last frame leave a blinking cell on the terminal?
  bool HasBlinkingCells() const { return blinking_cells_; }
  // When the blink phase next changes after `now`.
  static Micros NextBlinkChange(Micros now) { return (now / kBlinkPhase + 1) * kBlinkPhase; }
  static bool BlinkOn(Micros now) { return (now / kBlinkPhase) % 2 == 0; }

  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  // A cell as the terminal shows it. A colour that cannot be seen (the
  // foreground of a blank, the background of a full block) is kAny.
  struct Shown {
    char32_t glyph = 0;
    std::uint8_t fg = kAny;
    std::uint8_t bg = kAny;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  static constexpr std::uint8_t kAny = 0xFF;
  static constexpr std::uint8_t kUnknown = 0xFE;
  enum class CursorState { kUnknown, kShown, kHidden };

  // Glyphs of the DEC special graphics set, in kAscii, are kDecGlyph + their
  // code.
  static constexpr char32_t kDecGlyph = 0x110000;

  Shown Desired(std::uint8_t character, std::uint8_t attribute, bool blink_on) const;
  void AppendGlyph(std::string& out, char32_t glyph);
  bool PenFits(const Shown& cell) const;
  void SetPen(const Shown& cell, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void PutCell(int row, int column, const Shown& cell, std::string& out);

  ColourMode mode_;
  GlyphSet glyphs_;
  bool dec_graphics_ = false;  // G0 is the DEC special graphics set
  int columns_ = 1;
  int rows_ = 1;
  // Where the screen's top-left cell is on the terminal.
  int top_ = 0;
  int left_ = 0;
  bool clear_pending_ = true;
  std::array<Shown, kTextColumns * kTextRows> shadow_{};
  std::array<bool, kTextColumns * kTextRows> shadow_valid_{};
  bool blinking_cells_ = false;
  // The terminal's pen: its colours (kUnknown when not known) and whether
  // other attributes may still be set (cleared by SGR 0).
  std::uint8_t pen_fg_ = kUnknown;
  std::uint8_t pen_bg_ = kUnknown;
  bool pen_reset_ = false;
  // The terminal's cursor. A column of `columns_` means "after the last
  // column", where the next character would wrap: only an absolute move is
  // safe from there.
  bool position_known_ = false;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  CursorState cursor_state_ = CursorState::kUnknown;
  std::string scratch_;
};

}  // namespace platform
