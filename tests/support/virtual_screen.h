#pragma once
// A terminal screen in memory (libvterm): feed it what a program writes, then
// read back the cells, their colours, the cursor and the bells rung. Rows and
// columns count from 0.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace test_support {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct ScreenCell {
  char32_t glyph = ' ';  // the first code point; ' ' for an empty cell
  Colour fg;             // as RGB, whatever way the colour was chosen
  Colour bg;
  int fg_index = -1;  // palette index when chosen from the palette, else -1
  int bg_index = -1;
  bool fg_default = false;  // the terminal's default colour
  bool bg_default = false;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

class VirtualScreen {
 public:
  VirtualScreen(int rows, int columns);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  ScreenCell Cell(int row, int column) const;
  // The row's text as UTF-8, every cell included (an empty cell is a blank).
  std::string Row(int row) const;
  // All rows, each followed by '\n' (for failure messages).
  std::string Text() const;
  bool Contains(std::string_view utf8) const;

  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const;
  int bells() const;
  // Whatever the terminal answered (replies to queries) since the last call.
  std::string TakeReplies();

  struct State;  // libvterm's side, kept out of this header

 private:
  std::unique_ptr<State> state_;
  int rows_;
  int columns_;
};

}  // namespace test_support
