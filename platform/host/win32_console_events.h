#pragma once
// The console's control events (Ctrl+C, Ctrl+Break, the console closed, the
// user logging off, the system shutting down) as the Windows SignalHold
// holds them back. Windows calls every control handler on a thread of its
// own, so a hold there is the process's, not the calling thread's: while
// any hold of an ending group is active, each handler of ours first waits
// here, and the event takes effect (the console given back, the temporaries
// removed, the process ended) when the last hold ends.

#include <windows.h>

#include <chrono>
#include <optional>

namespace platform::win32 {

// How long an event may wait for the holds: a close, log-off or shutdown
// ends the process after five seconds whatever its handlers do, so those
// wait a bounded time that leaves the cleanup its share; Ctrl+C and
// Ctrl+Break wait as long as a hold lasts.
std::optional<std::chrono::milliseconds> HoldLimitOf(DWORD event);

// Called first by every console control handler: returns once no hold is
// active, or when the event's limit is up.
void AwaitNoHold(DWORD event);

// The number of console events waiting for a hold to end right now.
int EventsWaiting();

// A console control handler added (it runs before those added earlier) and
// taken away again: the terminal session's, which gives the console back.
void AddConsoleHandler(PHANDLER_ROUTINE handler);
void RemoveConsoleHandler(PHANDLER_ROUTINE handler);

}  // namespace platform::win32
