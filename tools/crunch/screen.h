#pragma once
// A text-mode screen as the art sources describe it, and the crunched stream
// it becomes: encoding, the layout rules each screen must keep, and a check
// that the stream gives back exactly the cells of the source.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace crunch {

struct Cell {
  std::uint8_t character = ' ';  // code page 437
  std::uint8_t attribute = 0;    // bits 0-3 foreground, 4-6 background
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct ScreenRow {
  std::vector<Cell> cells;  // empty: the row writes no cells
  // A row without cells may still set the colour for the rows that follow;
  // these codes are written even when the colour is already in force.
  std::optional<std::uint8_t> set_foreground;
  std::optional<std::uint8_t> set_background;
  int line = 0;  // line of the row in its source file, for messages
};

struct Screen {
  std::vector<ScreenRow> rows;
};

// A problem found in a source or a stream. `row` is 1-based, 0 when the
// problem concerns no single row; `line` is the source line, 0 when unknown.
struct Problem {
  int row = 0;
  int line = 0;
  std::string message;
};

// The width of the screen, and of a row unless its layout says otherwise.
inline constexpr int kScreenColumns = 80;

// The cell layout a screen must keep.
struct Layout {
  std::vector<int> cells;  // cells of each row; 0 for a row that writes no cells
  // Rows whose codes must be exactly these bytes (row number, bytes).
  std::vector<std::pair<int, std::vector<std::uint8_t>>> exact_rows;
  int line = 0;  // the line of "rows: N" in the source, for messages
};

struct ParsedScreen {
  Screen screen;
  std::optional<Layout> layout;  // when the source has a [layout] section
  std::vector<Problem> problems;
};

// Reads the layered source form (see appform/art/README.md): a [layout]
// section with the cells each row must hold, a [text] layer of code page 437
// glyphs in UTF-8 and [fg] and [bg] layers of colour digits, one line per
// row, rows written as |cells| or ~ for a row without cells.
ParsedScreen ParseScreen(std::string_view source);

// The crunched stream of a screen: colour codes only where the colour changes,
// a row advance after every row and one more after the last, blank runs and
// character runs where they save bytes, and a run for every character below 32
// so that no such byte is ever a literal.
std::vector<std::uint8_t> EncodeScreen(const Screen& screen);

// The rows of a stream as the decoder writes them, starting from attribute 0.
// The last element holds whatever follows the final row advance.
struct StreamRow {
  std::vector<Cell> cells;
  std::vector<std::uint8_t> bytes;  // the codes of the row, without its row advance
};
struct SplitResult {
  std::vector<StreamRow> rows;
  std::vector<Problem> problems;
};
SplitResult SplitStream(std::span<const std::uint8_t> stream);

// Everything wrong with a stream for a layout: malformed codes, the blink
// toggle or the unused codes, rows of the wrong size, a missing final row
// advance.
std::vector<Problem> CheckLayout(const Layout& layout, std::span<const std::uint8_t> stream);

// Cells or colour codes where the stream does not give back the screen.
std::vector<Problem> CheckRoundTrip(const Screen& screen, std::span<const std::uint8_t> stream);

// C++ source defining `appform::<function>()` that returns the stream.
std::string GenerateCpp(std::string_view function, std::string_view source_name,
                        std::span<const std::uint8_t> stream);

}  // namespace crunch
