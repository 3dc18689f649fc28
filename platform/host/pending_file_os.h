#pragma once
// What pending_file.cpp asks of the system, from pending_file_posix.cpp or
// pending_file_win32.cpp. Each call that fails leaves the reason in errno.

#include <string>

namespace platform::os {

// How many names a temporary is given before EEXIST is the answer.
inline constexpr int kTemporaryNameAttempts = 100;

// A name for a temporary file beside `target` that no other process can
// foresee, different at each `attempt`; never starting with '-'.
std::string TemporaryNameFor(const std::string& target, int attempt);
// Creates the file `name`, which must not exist yet, for writing: its
// descriptor, or -1.
int CreateExclusive(const std::string& name);
// A file without a name in the directory of `target`: its descriptor; -1
// with errno 0 where the system or the file system has none (a named
// temporary then serves), or -1 with the reason.
int CreateNamelessBeside(const std::string& target);
// Gives the nameless file behind `fd` a temporary name beside `target`, in
// *name; false when none could be had.
bool NameNameless(int fd, const std::string& target, std::string* name);

// Flushes the file behind `fd` to the disk.
bool Sync(int fd);
// Opens the file `path` again, to flush it: its descriptor, or -1.
int OpenToSync(const std::string& path);
// Puts the temporary `from` under the name `to`, replacing what has it, and
// closes *fd when it is open (before or after, as the system needs): null,
// or the step that failed ("cannot close", "cannot replace").
const char* Replace(int* fd, const std::string& from, const std::string& to);
// Flushes the directory of `target`, so that a rename in it is on the disk.
bool SyncDirectoryOf(const std::string& target);

// A file whose descriptor is handed over to be opened by name: kept when
// the descriptor closes.
void KeepWhenClosed(int fd);
void Close(int fd);
void Remove(const std::string& path);

}  // namespace platform::os
