#pragma once
// What a run leaves behind if it ends early: temporary files that have a
// name, child processes (ffmpeg), and shared-memory segments. The files and
// children are listed here so that a signal that ends the program, or exit()
// called from a library (Xlib when the X server goes), removes the files and
// stops and waits for the children before the process is gone; the segments
// are those the process created. The lists are fixed arrays that a signal
// handler may read.
//
// Temporaries without a name (O_TMPFILE) need no listing: the kernel drops
// them with the last descriptor. Children also get SIGKILL from the kernel
// when the program dies in a way no handler sees (SIGKILL itself).

#include <sys/types.h>

#include <string>

namespace platform {

// Lists `path` for removal; false when the list is full (the file then may be
// left behind by a signal).
bool ListTemporary(const std::string& path);
void UnlistTemporary(const std::string& path);

void ListChild(pid_t child);
void UnlistChild(pid_t child);

// At exit(): stops and waits for the listed children, removes the listed
// files, and marks the System V shared-memory segments this process created
// (SDL's window surface) for removal. Call before a display opens: Xlib
// calls exit() when the X server goes, also while the window is being set
// up, before SDL has marked its surface's segment.
void CleanUpAtExit();

// For every signal whose default action ends the process and that has no
// handler yet (SDL's for SIGINT and SIGTERM, the terminal's, are kept), a
// handler that does the same and then ends the process with the same
// signal; and the same at exit(). Call once the display is up, so that
// those handlers are in place first.
void CleanUpOnEndingSignals();

}  // namespace platform
