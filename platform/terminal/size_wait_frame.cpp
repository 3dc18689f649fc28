// The size wait's message as one frame, for both systems' waits.

#include <algorithm>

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

}  // namespace

std::string SizeMessageFrame(const std::vector<std::string>& lines, TerminalSize size) {
  std::string out = sequences::kBeginSynchronizedUpdate;
  out += sequences::kResetAttributes;
  out += sequences::kHideCursor;
  out += sequences::kCursorHome;
  out += sequences::kClearScreen;
  const int count = static_cast<int>(lines.size());
  const int top = std::max(0, (size.rows - count) / 2);
  for (int i = 0; i < count && top + i < size.rows; ++i) {
    std::string line;
    for (char c : lines[static_cast<std::size_t>(i)])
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
