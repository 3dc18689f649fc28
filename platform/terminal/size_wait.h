#pragma once
// A terminal too small for the screen: first the terminal is asked to grow
// (xterm's window operation CSI 8 ; rows ; columns t, which other terminals
// ignore), then a message is shown in its middle, drawn again at every
// resize, until it is large enough. The wait sleeps until a signal (a
// resize, a continue) comes; Ctrl+C and the other ending signals end the
// program as they do anywhere else in the session.

#include <functional>
#include <string>
#include <vector>

#include "platform/terminal/terminal_session.h"

namespace platform {

// The message for a terminal of `size`: lines of printable ASCII.
using SizeMessage = std::function<std::vector<std::string>(TerminalSize size)>;

// The message's lines in the middle of a terminal of `size`, each cut to its
// width, as one frame drawn from a clear screen; nothing but printable ASCII
// reaches the terminal (any other byte shows as '?').
std::string SizeMessageFrame(const std::vector<std::string>& lines, TerminalSize size);

// Returns at once when the session has no output terminal or it is at least
// `needed` in both directions; else when it has become so.
void WaitForTerminalSize(TerminalSession& session, TerminalSize needed, const SizeMessage& message);

}  // namespace platform
