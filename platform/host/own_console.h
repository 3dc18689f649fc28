#pragma once
// A program started with a console of its own: on Windows, double-clicked,
// from a shortcut or the Run box, Windows makes a console just for it, and
// the program is then better shown in its window (as the desktop entries
// start both programs on Linux) with that console let go. From cmd,
// PowerShell or a terminal the console is shared with the shell that
// started the program and stays the program's.
//
// The programs are console programs, not windowed ones that attach to their
// parent's console: a shell waits for a console program and leaves it the
// console's keys, while a windowed one would run beside the shell's prompt,
// both reading the same keys.

namespace platform {

// True, with the console let go, when the program runs alone on a console
// that was made for it and its standard input and output are that console
// (not redirected). False on other systems.
bool LeaveOwnConsole();

// No console to show messages in any more (after LeaveOwnConsole, or never
// one) and standard error not redirected: CommandLine's messages then go to
// a message box. False on other systems.
bool MessagesNeedABox();

}  // namespace platform
