#pragma once
// The end of a child process that a test started, waited for with a bound
// that only a fault reaches: a child still running then fails the test and
// is killed, instead of holding the run.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace test_support {

// The wait status of child `pid` once it has ended, or once it has been
// killed after `bound`. (Without pidfds, an old kernel's, it waits as long
// as the child runs.)
inline int WaitForChild(pid_t pid, std::chrono::seconds bound = std::chrono::minutes(2)) {
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (ended >= 0) {
    pollfd ready{ended, POLLIN, 0};
    const int milliseconds = static_cast<int>(bound.count() * 1000);
    int polled;
    do {
      polled = ::poll(&ready, 1, milliseconds);
    } while (polled < 0 && errno == EINTR);
    if (polled == 0) {
      ADD_FAILURE() << "process " << pid << " still runs after " << bound.count() << " s: killed";
      ::kill(pid, SIGKILL);
    }
    ::close(ended);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace test_support
