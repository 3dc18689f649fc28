#include "platform/chafa/terminal_picture.h"

#include <chafa.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

extern char** environ;

namespace platform {
namespace {

std::optional<std::string_view> Lookup(const std::vector<std::string_view>& environment,
                                       std::string_view name) {
  for (std::string_view entry : environment) {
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
  box.columns = Round(4.0 * box.rows * cell_height / (3.0 * cell_width));
  if (box.columns > usable_columns) {
    box.columns = usable_columns;
    box.rows = Round(3.0 * box.columns * cell_width / (4.0 * cell_height));
  }
  box.columns = std::clamp(box.columns, 1, usable_columns);
  box.rows = std::clamp(box.rows, 1, usable_rows);
  box.column = (usable_columns - box.columns) / 2;
  box.row = (usable_rows - box.rows) / 2;
  return box;
}

KeyEvent KeyEventForByte(std::uint8_t byte) {
  // Set 1 make codes by position, unshifted and shifted rows of a US keyboard.
  struct Row {
    std::uint8_t first_code;
    const char* plain;
    const char* shifted;
  };
  static constexpr Row kRows[] = {
      {0x02, "1234567890-=", "!@#$%^&*()_+"},
      {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
      {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
      {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
  };
  switch (byte) {
    case 0x1B:
      return {0x01, 0x1B};
    case '\r':
    case '\n':
      return {0x1C, 0x0D};
    case '\t':
      return {0x0F, 0x09};
    case 0x08:
    case 0x7F:
      return {0x0E, 0x08};
    case ' ':
      return {0x39, ' '};
    default:
      break;
  }
  // Ctrl plus a letter: the letter's key, with the control code.
  const char looked_up =
      (byte >= 1 && byte <= 26) ? static_cast<char>('a' + byte - 1) : static_cast<char>(byte);
  const std::uint8_t ascii = byte < 0x80 ? byte : 0;
  for (const Row& row : kRows) {
    for (const char* keys : {row.plain, row.shifted}) {
      if (const char* at = std::strchr(keys, looked_up); at != nullptr && looked_up != '\0')
        return {static_cast<std::uint8_t>(row.first_code + (at - keys)), ascii};
    }
  }
  return {0x00, ascii};
}

namespace {

std::optional<std::uint8_t> ReadWaitingByte(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  if (::poll(&pfd, 1, 0) != 1 || (pfd.revents & POLLIN) == 0) return std::nullopt;
  std::uint8_t byte = 0;
  if (::read(fd, &byte, 1) != 1) return std::nullopt;
  return byte;
}

}  // namespace

std::optional<KeyEvent> ReadKey(int fd) {
  const std::optional<std::uint8_t> first = ReadWaitingByte(fd);
  if (!first) return std::nullopt;
  if (*first == 0x1B) {
    // An escape sequence (a cursor or function key) is one key: CSI up to its
    // final byte, SS3 and one more, Esc and one more (Alt plus a key).
    std::optional<std::uint8_t> next = ReadWaitingByte(fd);
    if (next == '[') {
      for (int i = 0; i < 16; ++i) {
        next = ReadWaitingByte(fd);
        if (!next || (*next >= 0x40 && *next <= 0x7E)) break;
      }
    } else if (next == 'O') {
      ReadWaitingByte(fd);
    }
  } else if (*first >= 0xC0) {
    // The rest of a UTF-8 character.
    const int more = *first >= 0xF0 ? 3 : *first >= 0xE0 ? 2 : 1;
    for (int i = 0; i < more; ++i)
      if (!ReadWaitingByte(fd)) break;
  }
  return KeyEventForByte(*first);
}

}  // namespace platform
