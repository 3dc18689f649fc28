/*
 * Bytes go through libvterm's parser into its own cell grid, and each read queries that grid
 * afresh, so nothing here caches cells or the cursor's position. What libvterm tells only through
 * callbacks (cursor visibility, bells, replies) gathers in State, whose address it holds from
 * construction on. Row, Text and Contains all rest on Cell.
 */
#include "virtual_screen.h"

#include <vterm.h>

#include "platform/charset/cp437.h"

namespace test_support {

struct VirtualScreen::State {
  VTerm* vterm = nullptr;
  VTermScreen* screen = nullptr;
  bool cursor_visible = true;
  int bells = 0;
  std::string replies;
};

namespace {

int OnBell(void* user) {
  ++static_cast<VirtualScreen::State*>(user)->bells;
  return 1;
}

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE)
    static_cast<VirtualScreen::State*>(user)->cursor_visible = value->boolean != 0;
  return 1;
}

void OnOutput(const char* bytes, std::size_t length, void* user) {
  static_cast<VirtualScreen::State*>(user)->replies.append(bytes, length);
}

// Filled by position, so the order must match libvterm's struct; a null entry is an event it
// skips.
const VTermScreenCallbacks kCallbacks = {
    nullptr,     // damage
    nullptr,     // moverect
    nullptr,     // movecursor
    OnTermProp,  // settermprop
    OnBell,      // bell
    nullptr,     // resize
    nullptr,     // sb_pushline
    nullptr,     // sb_popline
};

// Takes the colour by value because the conversion overwrites it: Cell still needs the original's
// index and default flags afterwards.
Colour ToRgb(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

}  // namespace

VirtualScreen::VirtualScreen(int rows, int columns)
    : state_(std::make_unique<State>()), rows_(rows), columns_(columns) {
  state_->vterm = vterm_new(rows, columns);
  vterm_set_utf8(state_->vterm, 1);
  vterm_output_set_callback(state_->vterm, OnOutput, state_.get());
  state_->screen = vterm_obtain_screen(state_->vterm);
  vterm_screen_set_callbacks(state_->screen, &kCallbacks, state_.get());
  // Resets last, so that the properties it reports already reach State.
  vterm_screen_reset(state_->screen, 1);
}

// Also frees the screen layer; state_ is destroyed only after this body, so the callbacks' pointer
// stays valid throughout.
VirtualScreen::~VirtualScreen() { vterm_free(state_->vterm); }

// The parser keeps its state between calls, so an escape sequence may be split over two of them.
void VirtualScreen::Feed(std::string_view bytes) {
  vterm_input_write(state_->vterm, bytes.data(), bytes.size());
  vterm_screen_flush_damage(state_->screen);
}

void VirtualScreen::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(state_->vterm, rows, columns);
}

ScreenCell VirtualScreen::Cell(int row, int column) const {
  VTermScreenCell raw{};
  ScreenCell cell;
  // A position off the grid gives the default cell: a blank with both indices -1.
  if (vterm_screen_get_cell(state_->screen, VTermPos{row, column}, &raw) == 0) return cell;
  cell.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  cell.fg = ToRgb(state_->screen, raw.fg);
  cell.bg = ToRgb(state_->screen, raw.bg);
  // After ESC[31m fg_index is 1 and fg the palette's RGB; after ESC[38;2;1;2;3m fg is {1, 2, 3}
  // and fg_index stays -1.
  if (VTERM_COLOR_IS_INDEXED(&raw.fg)) cell.fg_index = raw.fg.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&raw.bg)) cell.bg_index = raw.bg.indexed.idx;
  cell.fg_default = VTERM_COLOR_IS_DEFAULT_FG(&raw.fg);
  cell.bg_default = VTERM_COLOR_IS_DEFAULT_BG(&raw.bg);
  cell.bold = raw.attrs.bold != 0;
  cell.blink = raw.attrs.blink != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

std::string VirtualScreen::Row(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column)
    platform::AppendUtf8(text, Cell(row, column).glyph);
  return text;
}

std::string VirtualScreen::Text() const {
  std::string text;
  for (int row = 0; row < rows_; ++row) text += Row(row) + "\n";
  return text;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool VirtualScreen::Contains(std::string_view utf8) const {
  for (int row = 0; row < rows_; ++row)
    if (Row(row).find(utf8) != std::string::npos) return true;
  return false;
}

int VirtualScreen::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(state_->vterm), &pos);
  return pos.row;
}

int VirtualScreen::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(state_->vterm), &pos);
  return pos.col;
}

bool VirtualScreen::cursor_visible() const { return state_->cursor_visible; }
int VirtualScreen::bells() const { return state_->bells; }

// The swap empties the store, so each reply is handed out once.
std::string VirtualScreen::TakeReplies() {
  std::string replies;
  replies.swap(state_->replies);
  return replies;
}

}  // namespace test_support
