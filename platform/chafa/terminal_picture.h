#pragma once
// How a picture is put into a terminal: the kind of output the terminal
// takes (read from its environment), where on its grid of character cells a
// 4:3 picture goes.

#include <optional>
#include <string_view>
#include <vector>

#include "platform/pc/vga_display.h"
#include "platform/terminal/terminal_session.h"

namespace platform {

enum class PictureKind {
  kSymbols,  // Unicode block symbols in coloured cells: every terminal
  kSixels,   // DEC sixel graphics
  kKitty,    // the kitty graphics protocol
};

enum class PictureColours {
  kDirect,  // 24-bit colour
  k256,     // the xterm 256-colour palette
};

struct PictureFormat {
  PictureKind kind = PictureKind::kSymbols;
  PictureColours colours = PictureColours::k256;
  friend bool operator==(const PictureFormat&, const PictureFormat&) = default;
};

// The format for the terminal that an environment ("NAME=value" entries)
// describes: kitty graphics when KITTY_WINDOW_ID or TERM names kitty; sixels
// when TERM or TERM_PROGRAM names a terminal known to take them; block
// symbols inside tmux or screen (which pass no graphics on) and everywhere
// else. Colours: direct when COLORTERM says truecolor or 24bit, else 256.
PictureFormat DetectPictureFormat(const std::vector<std::string_view>& environment);
// The same for this process's environment.
PictureFormat DetectPictureFormat();

// A rectangle of character cells, counted from 0.
struct CellBox {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
  friend bool operator==(const CellBox&, const CellBox&) = default;
};

// The largest 4:3 picture that fits a terminal of `size` whose cells are
// `cell_width` by `cell_height` pixels (1:2 when the terminal does not say),
// centred. `spare_last_row` keeps the bottom row free, for pictures after
// which the terminal moves the cursor down a line.
CellBox FitPicture(TerminalSize size, int cell_width, int cell_height, bool spare_last_row);

}  // namespace platform
