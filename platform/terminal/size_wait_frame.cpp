// The size wait's message as one frame, for both systems' waits.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/sequences.h"
#include "platform/terminal/size_wait.h"

namespace platform {
namespace {

void AppendPosition(std::string& out, int row, int column) {
  out += sequences::kCsi;
  out += std::to_string(row + 1);
  out.push_back(';');
  out += std::to_string(column + 1);
  out.push_back('H');
}

// The lines refilled to `columns`: a line too long is broken at its spaces,
// a word too long at the edge; nothing is lost but what does not fit the
// rows.
std::vector<std::string> Wrapped(const std::vector<std::string>& lines, int columns) {
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.size() <= width) {
      out.push_back(line);
      continue;
    }
    std::string current;
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t space = line.find(' ', at);
      std::string word =
          line.substr(at, space == std::string::npos ? std::string::npos : space - at);
      at = space == std::string::npos ? line.size() : space + 1;
      while (word.size() > width) {  // a word wider than the terminal
        if (!current.empty()) out.push_back(std::move(current)), current.clear();
        out.push_back(word.substr(0, width));
        word.erase(0, width);
      }
      if (word.empty()) continue;
      if (current.empty()) {
        current = word;
      } else if (current.size() + 1 + word.size() <= width) {
        current += " " + word;
      } else {
        out.push_back(std::move(current));
        current = word;
      }
    }
    if (!current.empty()) out.push_back(std::move(current));
  }
  return out;
}

}  // namespace

std::string SizeMessageFrame(const std::vector<std::string>& lines, TerminalSize size) {
  std::string out = sequences::kBeginSynchronizedUpdate;
  out += sequences::kResetAttributes;
  out += sequences::kHideCursor;
  out += sequences::kCursorHome;
  out += sequences::kClearScreen;
  const std::vector<std::string> shown = Wrapped(lines, size.columns);
  const int count = static_cast<int>(shown.size());
  const int top = std::max(0, (size.rows - count) / 2);
  for (int i = 0; i < count && top + i < size.rows; ++i) {
    std::string line;
    for (char c : shown[static_cast<std::size_t>(i)])
      line.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    if (static_cast<int>(line.size()) > size.columns)
      line.resize(static_cast<std::size_t>(size.columns));
    AppendPosition(out, top + i, (size.columns - static_cast<int>(line.size())) / 2);
    out += line;
  }
  out += sequences::kEndSynchronizedUpdate;
  return out;
}

}  // namespace platform
