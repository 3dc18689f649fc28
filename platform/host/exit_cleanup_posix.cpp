// The cleanup's system calls on POSIX: System V segments, kill and wait,
// unlink.

#include <fcntl.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/exit_cleanup_os.h"

namespace platform::os {

// Async-signal-safe (open, read, shmctl): marks every System V shared-memory
// segment this process created for removal. SDL's window surface is one; SDL
// marks it itself once the X server has attached it, so a process that Xlib
// ends while the server is going (exit() from its I/O error handler) during
// that hand-over would leave it behind until the machine restarts. Marking
// is harmless for a segment already marked, and one still attached elsewhere
// goes when the last process lets go of it.
void RemoveOwnSharedMemory() {
  const int fd = ::open("/proc/sysvipc/shm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const long self = ::getpid();
  // Each line after the heading: key shmid perms size cpid ...
  int field = 0;
  long value = 0;
  bool number = false, valid = true;
  long shmid = -1, creator = -1;
  char buffer[1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        number = true;
        continue;
      }
      if (c != ' ' && c != '\n' && c != '\t') {
        valid = false;  // the heading
        continue;
      }
      if (number) {
        if (field == 1) shmid = value;
        if (field == 4) creator = value;
        ++field;
      }
      number = false;
      value = 0;
      if (c == '\n') {
        if (valid && field > 4 && creator == self)
          ::shmctl(static_cast<int>(shmid), IPC_RMID, nullptr);
        field = 0;
        valid = true;
        shmid = creator = -1;
      }
    }
  }
  ::close(fd);
}

void EndChild(pid_t child) {
  ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void RemoveFile(const char* path) { ::unlink(path); }

}  // namespace platform::os
