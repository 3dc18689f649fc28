// What an early end leaves behind is cleaned up: a process that lists a named
// temporary file and a child, then ends by exit() or by a signal whose
// default action ends it, leaves neither behind, and ends as it would have
// without the cleanup (the same exit code, the same signal).

#include "platform/host/exit_cleanup.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/pending_file.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The names in `dir`.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  return names;
}

// Waits at most `limit_ms` for `pid` to end: its wait status, or nothing
// when it is still running then (it is killed and reaped).
std::optional<int> StatusWithin(pid_t pid, int limit_ms) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    while (::poll(&ended, 1, limit_ms) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
  }
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) return status;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

// In the forked process: lists a named temporary in `dir` and a child that
// would wait for ever, says the child's pid on `report`, and ends by `end`.
[[noreturn]] void ListAndEnd(const fs::path& dir, int report, void (*end)()) {
  std::optional<PendingFile> file = PendingFile::Create((dir / "out.bin").string(), nullptr);
  if (!file || file->temp_path().empty()) ::_exit(90);
  const pid_t child = ::fork();
  if (child == 0) {
    for (;;) ::pause();
  }
  if (child < 0) ::_exit(91);
  ListChild(child);
  if (::write(report, &child, sizeof child) != sizeof child) ::_exit(92);
  CleanUpOnEndingSignals();
  end();
  ::_exit(93);  // `end` ends the process
}

TEST(ExitCleanup, AnEarlyEndRemovesTheListedFileAndEndsTheListedChild) {
  const struct {
    const char* name;
    void (*end)();
    bool by_signal;
    int number;  // the exit code, or the signal
  } kCases[] = {
      {"exit()", [] { std::exit(3); }, false, 3},
      {"SIGTERM", [] { ::raise(SIGTERM); }, true, SIGTERM},
      {"SIGHUP", [] { ::raise(SIGHUP); }, true, SIGHUP},
      {"SIGUSR1", [] { ::raise(SIGUSR1); }, true, SIGUSR1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fs::path(::testing::TempDir()) / (std::string("cleanup-") + c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t process = ::fork();
    ASSERT_GE(process, 0);
    if (process == 0) {
      ::close(report[0]);
      ListAndEnd(dir, report[1], c.end);
    }
    ::close(report[1]);
    pid_t child = 0;
    pollfd said{report[0], POLLIN, 0};
    const bool reported = ::poll(&said, 1, 10'000) == 1 &&
                          ::read(report[0], &child, sizeof child) == sizeof child && child > 0;
    ::close(report[0]);
    const std::optional<int> status = StatusWithin(process, 10'000);
    // The child was the process's: ended and reaped by it, it is gone. One
    // the cleanup missed goes now, whatever else failed.
    const bool child_gone = reported && ::kill(child, 0) == -1;
    if (reported && !child_gone) ::kill(child, SIGKILL);
    ASSERT_TRUE(reported) << "the process listed nothing";
    ASSERT_TRUE(status) << "the process did not end";
    if (c.by_signal) {
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.number) << *status;
    } else {
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.number) << *status;
    }
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{}) << "a temporary was left behind";
    EXPECT_TRUE(child_gone) << "the child is still running";
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace platform
