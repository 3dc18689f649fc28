#include "platform/terminal/size_wait.h"

#include <algorithm>

#include "platform/host/signals.h"
#include "platform/terminal/sequences.h"

namespace platform {
namespace {

bool Fits(TerminalSize size, TerminalSize needed) {
  return size.columns >= needed.columns && size.rows >= needed.rows;
}

void AppendPosition(std::string& out, int row, int column) {
  out += sequences::kCsi;
  out += std::to_string(row + 1);
  out.push_back(';');
  out += std::to_string(column + 1);
  out.push_back('H');
}

// The message's lines in the middle of a terminal of `size`, each cut to its
// width; nothing but printable ASCII reaches the terminal.
std::string MessageFrame(const std::vector<std::string>& lines, TerminalSize size) {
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

}  // namespace

void WaitForTerminalSize(TerminalSession& session, TerminalSize needed,
                         const SizeMessage& message) {
  if (!session.has_output()) return;
  TerminalSize size = session.OutputSize();
  if (Fits(size, needed)) return;

  // A resize that comes between the look at the size and the sleep is not
  // missed: SIGWINCH is let through only while sleeping.
  SignalHold hold(SignalGroup::kResize);

  // Asked to grow, never to shrink in the other direction.
  std::string ask = sequences::kCsi;
  ask += "8;" + std::to_string(std::max(size.rows, needed.rows)) + ";" +
         std::to_string(std::max(size.columns, needed.columns)) + "t";
  session.Write(ask);
  for (;;) {
    size = session.OutputSize();
    if (Fits(size, needed)) break;
    session.Write(MessageFrame(message(size), size));
    hold.SleepUntilSignal();
  }
}

}  // namespace platform
