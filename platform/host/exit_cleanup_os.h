#pragma once
// What exit_cleanup.cpp asks of the system, from exit_cleanup_posix.cpp or
// exit_cleanup_win32.cpp: each call async-signal-safe, as the cleanup runs
// in a signal handler.

#include <sys/types.h>

#include <cstddef>

namespace platform::os {

// The longest path a temporary's slot holds, in UTF-8 bytes with the NUL.
inline constexpr std::size_t kLongestCleanupPath = 4096;

// Marks the System V shared-memory segments this process created for
// removal (nothing where there are none).
void RemoveOwnSharedMemory();
// Ends the child process `child` and waits until it is gone.
void EndChild(pid_t child);
// Removes the file `path` (UTF-8).
void RemoveFile(const char* path);

}  // namespace platform::os
