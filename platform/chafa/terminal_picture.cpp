/*
 * Picks a terminal's output format from its environment variables and places a 4:3 picture on its
 * cell grid. The two jobs share no state. Detection asks chafa only after the tmux, screen and
 * kitty checks have failed to decide; fitting is plain arithmetic on the sizes it is given.
 */
#include "platform/chafa/terminal_picture.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <string>

extern char** environ;

namespace platform {
namespace {

std::optional<std::string_view> Lookup(const std::vector<std::string_view>& environment,
                                       std::string_view name) {
  for (std::string_view entry : environment) {
    // The strict size test keeps the '=' lookup in range, and the '=' stops TERM from matching
    // TERMINAL=x.
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
        entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Does chafa's table of terminals give `environment` sixel graphics?
bool ChafaFindsSixels(const std::vector<std::string_view>& environment) {
  // Views need not end in a null, so chafa gets copies. All are made before a pointer is taken,
  // since growing the vector could move them.
  std::vector<std::string> entries(environment.begin(), environment.end());
  std::vector<gchar*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp.data());
  const bool sixels = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  chafa_term_info_unref(info);
  return sixels;
}

int Round(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

PictureFormat DetectPictureFormat(const std::vector<std::string_view>& environment) {
  PictureFormat format;
  const std::string_view colour_term = Lookup(environment, "COLORTERM").value_or("");
  if (colour_term == "truecolor" || colour_term == "24bit")
    format.colours = PictureColours::kDirect;

  const std::string_view term = Lookup(environment, "TERM").value_or("");
  // Tested before kitty, whose KITTY_WINDOW_ID can be inherited by a shell inside tmux.
  if (Lookup(environment, "TMUX") || StartsWith(term, "tmux") || StartsWith(term, "screen"))
    return format;
  if (Lookup(environment, "KITTY_WINDOW_ID") || term == "xterm-kitty") {
    format.kind = PictureKind::kKitty;
  } else if (ChafaFindsSixels(environment)) {
    format.kind = PictureKind::kSixels;
  }
  return format;
}

PictureFormat DetectPictureFormat() {
  std::vector<std::string_view> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return DetectPictureFormat(environment);
}

CellBox FitPicture(TerminalSize size, int cell_width, int cell_height, bool spare_last_row) {
  if (cell_width <= 0 || cell_height <= 0) {
    cell_width = 1;
    cell_height = 2;
  }
  const int usable_rows = std::max(1, size.rows - (spare_last_row ? 1 : 0));
  const int usable_columns = std::max(1, size.columns);
  CellBox box;
  box.rows = usable_rows;
  // With 1:2 cells, 24 rows want 64 columns; if only 40 are usable, the width rules and gives 15
  // rows.
  box.columns = Round(4.0 * box.rows * cell_height / (3.0 * cell_width));
  if (box.columns > usable_columns) {
    box.columns = usable_columns;
    box.rows = Round(3.0 * box.columns * cell_width / (4.0 * cell_height));
  }
  // Rounding can reach 0: one usable 1:2 column gives 0.375 rows, raised here to 1.
  box.columns = std::clamp(box.columns, 1, usable_columns);
  box.rows = std::clamp(box.rows, 1, usable_rows);
  box.column = (usable_columns - box.columns) / 2;
  box.row = (usable_rows - box.rows) / 2;
  return box;
}

}  // namespace platform
