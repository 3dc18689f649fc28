/*
 * Compares text memory with a record of what the terminal already shows and appends only the bytes
 * that close the gap. Render works out each visible cell's look with Desired, skips it when the
 * shadow agrees, and otherwise passes it to PutCell, which moves the cursor, sets the pen and
 * writes the glyph. Position, pen, character set and shadow are updated as bytes are appended, not
 * when they are sent, so the output must reach the terminal complete and in order. Clears and
 * resizes only change fields; their bytes go out with the next Render.
 */
#include "platform/terminal/screen_writer.h"

#include <algorithm>
#include <charconv>

#include "platform/charset/cp437.h"
#include "platform/terminal/sequences.h"

namespace platform {
namespace {

constexpr char32_t kFullBlock = 0x2588;
constexpr char32_t kNoBreakSpace = 0x00A0;

void AppendNumber(std::string& out, int value) {
  // Room for the longest 32-bit int, "-2147483648" (11 characters), so the conversion cannot run
  // out of space.
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// ESC [ row ; column H, 1-based, with the column left out when it is 1.
void AppendCursorPosition(std::string& out, int row, int column) {
  out += sequences::kCsi;
  // Takes 0-based values: (0, 0) gives ESC [ H, (4, 0) gives ESC [ 5 H, and (0, 5) gives ESC [ 1 ;
  // 6 H.
  if (row > 0 || column > 0) AppendNumber(out, row + 1);
  if (column > 0) {
    out.push_back(';');
    AppendNumber(out, column + 1);
  }
  out.push_back('H');
}

}  // namespace

ScreenWriter::ScreenWriter(ColourMode mode, int columns, int rows, GlyphSet glyphs)
    : mode_(mode), glyphs_(glyphs) {
  SetTerminalSize(columns, rows);
}

void ScreenWriter::ClearTerminal() { clear_pending_ = true; }

void ScreenWriter::Invalidate() {
  clear_pending_ = true;
  // Makes Render send a show or hide even if the cursor's wanted state has not changed. Pen and
  // position need no reset here, as the pending clear sets them.
  cursor_state_ = CursorState::kUnknown;
}

void ScreenWriter::SetTerminalSize(int columns, int rows) {
  columns_ = std::max(columns, 1);
  rows_ = std::max(rows, 1);
  // A 100x30 terminal gives top 2 and left 10; a smaller one gives 0, so clipping takes the right
  // and bottom edges.
  top_ = std::max(0, (rows_ - kTextRows) / 2);
  left_ = std::max(0, (columns_ - kTextColumns) / 2);
  Invalidate();
}

ScreenWriter::Shown ScreenWriter::Desired(std::uint8_t character, std::uint8_t attribute,
                                          bool blink_on) const {
  Shown cell;
  if (glyphs_ == GlyphSet::kAscii) {
    const AsciiGlyph ascii = AsciiGlyphOf(character);
    // The offset lies just past the last Unicode code point, 0x10FFFF, so AppendGlyph can tell the
    // two sets apart with one comparison.
    cell.glyph = ascii.dec ? kDecGlyph + static_cast<char32_t>(ascii.character)
                           : static_cast<char32_t>(ascii.character);
    cell.fg = attribute & 0x0F;
    cell.bg = (attribute >> 4) & 0x07;
    if (ascii.solid) cell.bg = cell.fg;  // a full block: a blank in its colour
    // Comes after the solid case to undo it: in the off phase a blinking full block of attribute
    // 0x9F is a blank on background 1, not on 15.
    if ((attribute & 0x80) != 0 && !blink_on) {
      cell.glyph = ' ';
      cell.bg = (attribute >> 4) & 0x07;
    }
    // Blanks that differ only in foreground now compare equal, so a change from 0x17 to 0x1F under
    // a space sends nothing.
    if (cell.glyph == ' ') cell.fg = kAny;
    return cell;
  }
  cell.glyph = Cp437ToUnicode(character);
  // The glyph table has no control characters; this keeps it that way.
  if (cell.glyph < 0x20 || (cell.glyph >= 0x7F && cell.glyph < 0xA0)) cell.glyph = '?';
  cell.fg = attribute & 0x0F;
  cell.bg = (attribute >> 4) & 0x07;
  // Must precede the two tests below, so that a full block blinked off keeps its real background.
  if ((attribute & 0x80) != 0 && !blink_on) cell.glyph = ' ';
  if (cell.glyph == ' ' || cell.glyph == kNoBreakSpace) cell.fg = kAny;
  if (cell.glyph == kFullBlock) cell.bg = kAny;
  return cell;
}

bool ScreenWriter::PenFits(const Shown& cell) const {
  return pen_reset_ && (cell.fg == kAny || cell.fg == pen_fg_) &&
         (cell.bg == kAny || cell.bg == pen_bg_);
}

void ScreenWriter::SetPen(const Shown& cell, std::string& out) {
  // Past this point at least one parameter is written; an empty list, ESC [ m, would reset the
  // pen.
  if (PenFits(cell)) return;
  out += sequences::kCsi;
  bool first = true;
  if (!pen_reset_) {
    // Clears whatever else the terminal's pen holds (bold, reverse, ...).
    out.push_back('0');
    first = false;
    pen_reset_ = true;
    // SGR 0 leaves the terminal's default colours, which match no VGA number, so each colour the
    // cell needs is sent again.
    pen_fg_ = pen_bg_ = kUnknown;
  }
  if (cell.fg != kAny && cell.fg != pen_fg_) {
    if (!first) out.push_back(';');
    AppendColourParams(out, mode_, cell.fg, false);
    pen_fg_ = cell.fg;
    first = false;
  }
  if (cell.bg != kAny && cell.bg != pen_bg_) {
    if (!first) out.push_back(';');
    AppendColourParams(out, mode_, cell.bg, true);
    pen_bg_ = cell.bg;
  }
  out.push_back('m');
}

void ScreenWriter::MoveTo(int row, int column, std::string& out) {
  if (position_known_ && cursor_row_ == row && cursor_column_ == column) return;
  scratch_.clear();
  // The absolute move is the fallback, replaced only by something shorter. On row 4 from column 10
  // to 12, with no offset, it takes 7 bytes (ESC [ 5 ; 13 H), the relative move 4 (ESC [ 2 C), and
  // two ASCII glyphs sent again 2.
  AppendCursorPosition(scratch_, top_ + row, left_ + column);
  if (position_known_ && cursor_row_ == row && cursor_column_ < column &&
      left_ + cursor_column_ < columns_) {
    // Forward on the same row: a relative move, or the skipped cells sent
    // again when they are shorter and the pen already fits them.
    std::string forward = "\x1b[";
    int gap = column - cursor_column_;
    if (gap > 1) AppendNumber(forward, gap);
    forward.push_back('C');
    if (forward.size() < scratch_.size()) scratch_.swap(forward);
    std::string again;
    bool fits = true;
    for (int c = cursor_column_; c < column && fits; ++c) {
      std::size_t index = static_cast<std::size_t>(row * kTextColumns + c);
      // A skipped cell may be sent again only if its content is known and the current pen would
      // draw it unchanged.
      fits = shadow_valid_[index] && PenFits(shadow_[index]);
      // (In ASCII the character set may have to change: always moved.)
      fits = fits && glyphs_ == GlyphSet::kUnicode;
      if (fits) AppendUtf8(again, shadow_[index].glyph);
      fits = fits && again.size() < scratch_.size();
    }
    if (fits) scratch_.swap(again);
  }
  out += scratch_;
  position_known_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
}

void ScreenWriter::AppendGlyph(std::string& out, char32_t glyph) {
  if (glyphs_ == GlyphSet::kUnicode) {
    AppendUtf8(out, glyph);
    return;
  }
  const bool dec = glyph >= kDecGlyph;
  if (dec != dec_graphics_) {
    out += dec ? sequences::kDecGraphics : sequences::kAsciiCharacters;
    dec_graphics_ = dec;
  }
  out.push_back(static_cast<char>(dec ? glyph - kDecGlyph : glyph));
}

void ScreenWriter::PutCell(int row, int column, const Shown& cell, std::string& out) {
  MoveTo(row, column, out);
  SetPen(cell, out);
  AppendGlyph(out, cell.glyph);
  std::size_t index = static_cast<std::size_t>(row * kTextColumns + column);
  shadow_[index] = cell;
  shadow_valid_[index] = true;
  // At the last column the cursor stays put with a wrap pending.
  cursor_column_ = column + 1;
}

void ScreenWriter::Render(const TextMemory& memory, TextCursor cursor, Micros now,
                          std::string& out) {
  const std::size_t start = out.size();
  out += sequences::kBeginSynchronizedUpdate;
  // Marks where the frame's content starts, so that a frame holding only the opening mark can be
  // recognised and taken back.
  const std::size_t body = out.size();

  if (clear_pending_) {
    // Cleared in black (terminals erase with the pen's background): the
    // screen's black border where the terminal is larger than 80x25.
    out += sequences::kCsi;
    out += "0;";
    AppendColourParams(out, mode_, 0, true);
    out.push_back('m');
    out += sequences::kCursorHome;
    out += sequences::kClearScreen;
    if (glyphs_ == GlyphSet::kAscii) out += sequences::kAsciiCharacters;
    dec_graphics_ = false;
    clear_pending_ = false;
    pen_reset_ = true;
    pen_fg_ = kUnknown;
    pen_bg_ = 0;
    // Home is the terminal's corner, which is the screen's cell (0, 0) only when nothing is
    // centred; otherwise the first move must be absolute.
    position_known_ = top_ == 0 && left_ == 0;
    cursor_row_ = cursor_column_ = 0;
    shadow_valid_.fill(false);
  }

  const bool blink_on = BlinkOn(now);
  const int visible_rows = std::min(kTextRows, rows_);
  const int visible_columns = std::min(kTextColumns, columns_);
  blinking_cells_ = false;
  for (int row = 0; row < visible_rows; ++row) {
    for (int column = 0; column < visible_columns; ++column) {
      const std::uint8_t attribute = memory.AttrAt(row, column);
      // Noted before unchanged cells are skipped, so a blinking cell counts even in a frame that
      // does not redraw it.
      if ((attribute & 0x80) != 0) blinking_cells_ = true;
      const Shown cell = Desired(memory.CharAt(row, column), attribute, blink_on);
      const std::size_t index = static_cast<std::size_t>(row * kTextColumns + column);
      if (shadow_valid_[index] && shadow_[index] == cell) continue;
      if (cursor_state_ != CursorState::kHidden) {
        out += sequences::kHideCursor;  // not seen jumping about while the frame is drawn
        cursor_state_ = CursorState::kHidden;
      }
      PutCell(row, column, cell, out);
    }
  }

  const bool cursor_seen =
      cursor.Visible() && cursor.row < visible_rows && cursor.column < visible_columns;
  if (cursor_seen) {
    // Drawing leaves the cursor after the last cell written, so it is put back before being shown.
    MoveTo(cursor.row, cursor.column, out);
    if (cursor_state_ != CursorState::kShown) {
      out += sequences::kShowCursor;
      cursor_state_ = CursorState::kShown;
    }
  } else if (cursor_state_ != CursorState::kHidden) {
    out += sequences::kHideCursor;
    cursor_state_ = CursorState::kHidden;
  }

  if (out.size() == body) {
    out.resize(start);  // nothing changed: nothing is sent
    return;
  }
  // Between frames the terminal is left with ASCII characters.
  if (dec_graphics_) {
    out += sequences::kAsciiCharacters;
    dec_graphics_ = false;
  }
  out += sequences::kEndSynchronizedUpdate;
}

}  // namespace platform
