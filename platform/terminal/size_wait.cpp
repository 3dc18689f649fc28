#include "platform/terminal/size_wait.h"

#include <algorithm>

#include "platform/terminal/sequences.h"
#include "platform/terminal/size_wait_os.h"

namespace platform {
namespace {

bool Fits(TerminalSize size, TerminalSize needed) {
  return size.columns >= needed.columns && size.rows >= needed.rows;
}

}  // namespace

void WaitForTerminalSize(TerminalSession& session, TerminalSize needed,
                         const SizeMessage& message) {
  if (!session.has_output()) return;
  TerminalSize size = session.OutputSize();
  if (Fits(size, needed)) return;

  // A resize that comes between the look at the size and the sleep is not
  // missed.
  os::ResizeWatch watch(session);

  // Asked to grow, never to shrink in the other direction.
  if (os::TerminalTakesResizeRequests()) {
    std::string ask = sequences::kCsi;
    ask += "8;" + std::to_string(std::max(size.rows, needed.rows)) + ";" +
           std::to_string(std::max(size.columns, needed.columns)) + "t";
    session.Write(ask);
  }
  // The message goes on the alternate screen, so that leaving by Ctrl+C
  // gives the shell its screen back without it.
  session.UseAlternateScreen();
  TerminalSize shown{};
  bool lost = true;
  for (;;) {
    size = session.OutputSize();
    if (Fits(size, needed)) break;
    if (lost || size.columns != shown.columns || size.rows != shown.rows) {
      session.Write(SizeMessageFrame(message(size), size));
      shown = size;
    }
    lost = watch.AwaitChange();
  }
}

}  // namespace platform
