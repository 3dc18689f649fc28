// Starting ffmpeg on POSIX: found on PATH as execvp would, forked and
// executed without a shell, its messages in a file in memory (memfd) read
// when it fails, and reaped with waitpid.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/capture/video_recorder_os.h"
#include "platform/host/exit_cleanup.h"
#include "platform/host/signals.h"

extern char** environ;

namespace platform::os {
namespace {

constexpr int kChildOutputFd = 3;  // the file ffmpeg writes, in ffmpeg

// The program `name` on PATH, as execvp would find it; empty when none is.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// In the child, between fork and exec, async-signal-safe calls only: dies
// with the intro (SIGKILL however the intro ends), in a process group of its
// own (Ctrl+C in the terminal is for the intro, which then stops it), with
// the frames on stdin, the file on kChildOutputFd and every signal as a new
// program gets it. An exec failure is sent on `report` as errno.
[[noreturn]] void StartFfmpeg(const char* program, char* const* argv, int frames, int output,
                              int report, int messages, pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  ::setpgid(0, 0);
  const int none = ::open("/dev/null", O_WRONLY);
  if (none < 0 || ::dup2(frames, STDIN_FILENO) < 0 || ::dup2(none, STDOUT_FILENO) < 0) ::_exit(127);
  // Its messages go to the program, which says the reason in a line of its own.
  if (messages >= 0 && ::dup2(messages, STDERR_FILENO) < 0) ::_exit(127);
  // dup2 onto itself would keep close-on-exec.
  if (output == kChildOutputFd ? ::fcntl(output, F_SETFD, 0) < 0
                               : ::dup2(output, kChildOutputFd) < 0)
    ::_exit(127);
  ResetSignalsForExec();
  ::execve(program, argv, environ);
  const int error_number = errno;
  ssize_t ignored = ::write(report, &error_number, sizeof error_number);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

std::optional<FfmpegProcess> StartFfmpeg(PendingFile& file, const std::string& path,
                                         const char* container, const RecordingFormat& format,
                                         Look look, std::string* error) {
  const std::string program = FindOnPath("ffmpeg");
  if (program.empty()) {
    if (error != nullptr) *error = "ffmpeg is not installed (it is needed to record " + path + ")";
    return std::nullopt;
  }
  int ends[2], report[2];
  if (::pipe2(ends, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    if (error != nullptr) *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  // ffmpeg writes the file through the descriptor it inherits.
  const std::vector<std::string> words =
      FfmpegArguments(container, file.PathForChild(kChildOutputFd), format, look);
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const int messages = ::memfd_create("ffmpeg messages", MFD_CLOEXEC);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0)
    StartFfmpeg(program.c_str(), argv.data(), ends[0], file.fd(), report[1], messages, parent);
  ::close(ends[0]);
  ::close(report[1]);
  int exec_error = child < 0 ? errno : 0;
  if (child > 0) {
    ListChild(child);
    while (::read(report[0], &exec_error, sizeof exec_error) < 0 && errno == EINTR) {
    }
  }
  ::close(report[0]);
  if (exec_error != 0) {
    ::close(ends[1]);
    if (child > 0) {
      while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
      UnlistChild(child);
    }
    if (messages >= 0) ::close(messages);
    if (error != nullptr) *error = std::string("cannot start ffmpeg: ") + std::strerror(exec_error);
    return std::nullopt;
  }
  return FfmpegProcess{.pid = child, .frames = ends[1], .messages = messages};
}

long WriteFrames(int pipe, const std::uint8_t* data, std::size_t size) {
  return ::write(pipe, data, size);
}

std::string FfmpegMessages(int messages) {
  if (messages < 0) return "";
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(messages, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
    if (text.size() > 65536) text.erase(0, text.size() - 4096);
  }
  return text;
}

void CloseMessages(int messages) { ::close(messages); }

void Kill(const FfmpegProcess& ffmpeg) { ::kill(ffmpeg.pid, SIGKILL); }

int Wait(FfmpegProcess& ffmpeg) {
  if (ffmpeg.frames >= 0) ::close(ffmpeg.frames);
  ffmpeg.frames = -1;
  int status = 0;
  while (::waitpid(ffmpeg.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform::os
