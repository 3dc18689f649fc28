#include "platform/terminal/size_wait.h"

#include <algorithm>

#include "platform/host/signals.h"
#include "platform/terminal/sequences.h"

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
  // missed: SIGWINCH is let through only while sleeping.
  SignalHold hold(SignalGroup::kResize);

  // Asked to grow, never to shrink in the other direction.
  std::string ask = sequences::kCsi;
  ask += "8;" + std::to_string(std::max(size.rows, needed.rows)) + ";" +
         std::to_string(std::max(size.columns, needed.columns)) + "t";
  session.Write(ask);
  // The message goes on the alternate screen, so that leaving by Ctrl+C
  // gives the shell its screen back without it.
  session.UseAlternateScreen();
  for (;;) {
    size = session.OutputSize();
    if (Fits(size, needed)) break;
    session.Write(SizeMessageFrame(message(size), size));
    hold.SleepUntilSignal();
  }
}

}  // namespace platform
