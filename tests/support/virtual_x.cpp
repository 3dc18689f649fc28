#include "virtual_x.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

namespace test_support {

VirtualX::VirtualX(const std::string& log_path, const std::string& screen,
                   const std::string& display) {
  const char* xvfb = "/usr/bin/Xvfb";
  int fds[2];
  if (access(xvfb, X_OK) != 0 || pipe2(fds, O_CLOEXEC) != 0) return;
  const std::string fd = std::to_string(fds[1]);
  pid_ = fork();
  if (pid_ == 0) {
    fcntl(fds[1], F_SETFD, 0);  // the one descriptor Xvfb keeps
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log >= 0) dup2(log, 1), dup2(log, 2);
    if (null_fd >= 0) dup2(null_fd, 0);
    std::vector<const char*> args = {xvfb};
    if (!display.empty()) args.push_back(display.c_str());
    for (const char* arg :
         {"-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset"})
      args.push_back(arg);
    args.push_back(nullptr);
    execv(xvfb, const_cast<char* const*>(args.data()));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  char c;
  while (pid_ > 0 && poll(&pfd, 1, 60'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

VirtualX::~VirtualX() {
  if (pid_ <= 0) return;
  // Xvfb ends on SIGTERM when it next wakes. A SIGTERM that lands just before
  // it goes to sleep is seen only when the sleep ends, which can be ten
  // minutes later (its screen saver's timer); so while it is still there the
  // signal is sent again, and after five seconds SIGKILL ends it.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  bool ended = false;
  for (int attempt = 0; attempt < 20 && !ended; ++attempt) {
    kill(pid_, SIGTERM);
    if (pidfd < 0) break;  // no pidfd: wait for the first one as it is
    pollfd gone{pidfd, POLLIN, 0};
    ended = poll(&gone, 1, 250) > 0;
  }
  if (pidfd >= 0) {
    if (!ended) kill(pid_, SIGKILL);
    close(pidfd);
  }
  waitpid(pid_, nullptr, 0);
}

void VirtualX::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace test_support
