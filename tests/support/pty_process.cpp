#include "pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd the child's end is noticed by checking this often.
constexpr std::chrono::milliseconds kReapInterval(20);

// Synchronized output: this, then 'h' begins a frame and 'l' ends it.
constexpr std::string_view kFrameMark = "\x1b[?2026";

// How many bytes at the end of `bytes` may begin a frame mark that the next
// read completes.
std::size_t MarkBegunAtTheEnd(std::string_view bytes) {
  for (std::size_t k = std::min(bytes.size(), kFrameMark.size()); k > 0; --k)
    if (bytes.ends_with(kFrameMark.substr(0, k))) return k;
  return 0;
}

std::runtime_error SystemError(const char* what) {
  return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Write system calls that process `pid` has finished so far; -1 when unknown.
long WriteCalls(pid_t pid) {
  FILE* io = fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (io == nullptr) return -1;
  long calls = -1;
  char name[32];
  long value = 0;
  while (fscanf(io, "%31s %ld", name, &value) == 2)
    if (std::strcmp(name, "syscw:") == 0) calls = value;
  fclose(io);
  return calls;
}

}  // namespace

std::vector<std::string> PtyOptions::DefaultEnvironment() {
  const char* path = std::getenv("PATH");
  return {std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "TERM=xterm-256color",
          "LANG=C.UTF-8"};
}

PtyOptions& PtyOptions::Unset(std::string_view name) {
  std::erase_if(environment, [&](const std::string& entry) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
  });
  return *this;
}

PtyOptions& PtyOptions::Set(std::string_view name, std::string_view value) {
  Unset(name);
  environment.push_back(std::string(name) + "=" + std::string(value));
  return *this;
}

PtyProcess::PtyProcess(const PtyOptions& options) : screen_(options.rows, options.columns) {
  if (options.argv.empty()) throw std::invalid_argument("no command");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw SystemError("openpty");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  // Everything the child needs is built before fork().
  std::vector<char*> argv;
  for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : options.environment)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const char* directory = options.directory.empty() ? nullptr : options.directory.c_str();

  pid_ = fork();
  if (pid_ < 0) throw SystemError("fork");
  if (pid_ == 0) {
    // The child: a session of its own, with the terminal as its controlling
    // terminal and standard input, output and error.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (directory != nullptr && chdir(directory) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

PtyProcess::~PtyProcess() {
  if (!status_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyProcess::Send(std::string_view bytes) {
  if (slave_ < 0 || master_ < 0) return;  // the child has ended, or the terminal: nobody reads
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      PumpOnce(std::chrono::milliseconds(10));  // let the child read, and keep its output flowing
    } else {
      throw SystemError("write to terminal");
    }
  }
}

void PtyProcess::Reap(bool block) {
  if (status_) return;
  int raw = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != pid_) return;
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signalled = true;
    status.signal_number = WTERMSIG(raw);
  }
  status_ = status;
}

void PtyProcess::PumpOnce(Duration wait) {
  if (hung_up_) return;
  if (pidfd_ < 0 && !status_) wait = std::min<Duration>(wait, kReapInterval);
  pollfd fds[2] = {{stalled_ ? -1 : master_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
  int count = (pidfd_ >= 0 && !status_) ? 2 : 1;
  int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait.count()));
  if (ready < 0 && errno != EINTR) throw SystemError("poll");
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[65536];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        unfed_.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        break;  // all read
      } else {
        // EIO: every side of the terminal is closed and all it held is read.
        hung_up_ = true;
        break;
      }
    }
  }
  if (!status_ && (pidfd_ < 0 || (count == 2 && (fds[1].revents & POLLIN)))) Reap(false);
  if (status_) Drain();
}

void PtyProcess::Drain() {
  if (slave_ < 0) return;
  tcgetattr(slave_, &final_modes_);
  final_pending_input_ = PendingInput();
  // With the last side closed, the master reads what is still on its way and
  // then the end: the output is complete, however long the kernel took.
  close(slave_);
  slave_ = -1;
  stalled_ = false;
  const auto deadline = Clock::now() + kPatience;
  while (!hung_up_ && master_ >= 0) {
    auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    if (left <= Duration(0)) break;  // something else holds the terminal open
    PumpOnce(left);
  }
  drained_ = true;
}

void PtyProcess::FeedBytes(std::string_view bytes) {
  if (bytes.empty()) return;
  output_.append(bytes);
  screen_.Feed(bytes);
  // The terminal answers whatever the child asked it.
  std::string replies = screen_.TakeReplies();
  if (!replies.empty()) Send(replies);
}

bool PtyProcess::Feed(const std::function<bool(const VirtualScreen&)>* done) {
  bool held = false;
  std::size_t at = 0;
  for (;;) {
    const std::string_view rest = std::string_view(unfed_).substr(at);
    const std::size_t mark = rest.find(kFrameMark);
    if (mark == std::string_view::npos || mark + kFrameMark.size() >= rest.size()) {
      // A mark begun at the end is kept back until its last byte comes.
      const std::size_t keep = drained_                         ? 0
                               : mark == std::string_view::npos ? MarkBegunAtTheEnd(rest)
                                                                : rest.size() - mark;
      FeedBytes(rest.substr(0, rest.size() - keep));
      at += rest.size() - keep;
      break;
    }
    const std::size_t end = mark + kFrameMark.size() + 1;
    const char kind = rest[end - 1];
    FeedBytes(rest.substr(0, end));
    at += end;
    if (kind == 'h') in_frame_ = true;
    if (kind == 'l') {
      in_frame_ = false;
      if (done != nullptr && (*done)(screen_)) {
        held = true;
        break;
      }
    }
  }
  unfed_.erase(0, at);
  if (!held && done != nullptr && !in_frame_) held = (*done)(screen_);
  return held;
}

void PtyProcess::Pump(Duration wait) {
  PumpOnce(wait);
  Feed(nullptr);
}

bool PtyProcess::WaitUntil(const std::function<bool(const VirtualScreen&)>& done, Duration limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    PumpOnce(Duration(0));
    if (Feed(&done)) return true;
    // After the child's end and all its output nothing more can come: judge
    // the screen as it was left, even inside a frame.
    if (drained_) return done(screen_);
    auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    if (left <= Duration(0)) return false;
    PumpOnce(left);
  }
}

bool PtyProcess::WaitForText(std::string_view utf8, Duration limit) {
  return WaitUntil([&](const VirtualScreen& screen) { return screen.Contains(utf8); }, limit);
}

std::optional<ExitStatus> PtyProcess::WaitForExit(Duration limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    PumpOnce(Duration(0));
    if (drained_) break;
    auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    if (left <= Duration(0)) {
      Feed(nullptr);
      return std::nullopt;
    }
    PumpOnce(left);
  }
  Feed(nullptr);
  return status_;
}

void PtyProcess::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  screen_.Resize(rows, columns);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) throw SystemError("resize terminal");
}

void PtyProcess::Signal(int signal_number) { kill(pid_, signal_number); }

void PtyProcess::HangUp() {
  close(master_);
  master_ = -1;
}

void PtyProcess::Stall() {
  stalled_ = true;
  // A description of its own, non-blocking: filled until it takes no more.
  const std::string path = "/proc/self/fd/" + std::to_string(slave_);
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw SystemError("open terminal");
  const std::string filler(4096, '.');
  for (;;) {
    ssize_t n = write(fd, filler.data(), filler.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  close(fd);
  writes_at_stall_ = WriteCalls(pid_);
}

bool PtyProcess::WaitForWriteAfterStall(Duration limit) {
  const auto deadline = Clock::now() + limit;
  while (WriteCalls(pid_) <= writes_at_stall_) {
    if (Clock::now() > deadline || status_) return false;
    PumpOnce(Duration(10));  // with the terminal stalled: only the child's end is seen
  }
  return true;
}

termios PtyProcess::Modes() const {
  if (slave_ < 0) return final_modes_;
  termios modes{};
  tcgetattr(slave_, &modes);
  return modes;
}

void PtyProcess::SetModes(const termios& modes) {
  if (slave_ >= 0) tcsetattr(slave_, TCSANOW, &modes);
}

int PtyProcess::PendingInput() const {
  if (slave_ < 0) return final_pending_input_;
  // Polling the terminal's side has the kernel move bytes still on their way
  // from the master into its input queue first.
  pollfd in{slave_, POLLIN, 0};
  poll(&in, 1, 0);
  int count = 0;
  if (ioctl(slave_, FIONREAD, &count) != 0) return -1;
  return count;
}

std::string PtyProcess::Processes() const {
  std::string listing;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) continue;
    // pid (comm) state ppid pgrp session tty tpgid ...; comm may hold spaces.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long parent = 0, group = 0, session = 0, tty = 0, foreground = 0;
    fields >> state >> parent >> group >> session >> tty >> foreground;
    if (session != pid_) continue;
    listing += stat.substr(0, close + 1) + " " + state + " pgrp " + std::to_string(group) +
               " tpgid " + std::to_string(foreground);
    std::ifstream status_file(entry.path() / "status");
    for (std::string line; std::getline(status_file, line);)
      if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:") ||
          line.starts_with("SigBlk:") || line.starts_with("SigCgt:"))
        listing.append(" ")
            .append(line, 0, 6)
            .append("=")
            .append(line, line.find_first_not_of(" \t", 7));
    listing += "\n";
  }
  return listing;
}

}  // namespace test_support
