#include "platform/capture/video_recorder.h"

#ifndef _WIN32  // Windows starts ffmpeg in video_recorder_win32.cpp
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/exit_cleanup.h"
#include "platform/host/signals.h"
#include "platform/vga_pc/vga_screenshot.h"

extern char** environ;
#endif

#include <initializer_list>

namespace platform {

std::vector<std::string> FfmpegArguments(const std::string& container, const std::string& output,
                                         const RecordingFormat& format) {
  std::vector<std::string> words = {"ffmpeg", "-hide_banner", "-loglevel", "error"};
  auto add = [&words](std::initializer_list<std::string> more) {
    words.insert(words.end(), more.begin(), more.end());
  };
  // The frames as they come: 320x200 (or 720x400) RGB at the PC's rate.
  add({"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size",
       std::to_string(format.width) + "x" + std::to_string(format.height)});
  add({"-framerate", "70.086", "-i", "pipe:0"});
  // Every pixel a block (an exact 5x6 in mode 13h): 4:3 in any player, and
  // sharp after the colour planes are halved.
  const int width = format.width * format.video_scale;
  const int height = format.height * format.video_scale * format.tall / format.wide;
  add({"-vf",
       "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=neighbor,setsar=1",
       "-pix_fmt", "yuv420p"});
  // VP9 by quality, and at about the PC's own rate rather than ten times slower.
  // MP4 and MKV get ffmpeg's H.264 encoder (x264) at its "veryfast" preset:
  // half the CPU of its default for a sixth more bytes, so that a run
  // recorded in a window keeps up on two cores (the default needs two of them
  // for the video alone). An ffmpeg without x264 ignores the preset.
  if (container == "webm")
    add({"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-deadline", "realtime", "-cpu-used", "8",
         "-row-mt", "1"});
  else
    add({"-preset", "veryfast"});
  // The output is named through the file protocol, so that neither a leading
  // '-' nor a colon in the name means anything to ffmpeg; the container is
  // named too, as the temporary name's extension says nothing.
  add({"-f", container, "-y", "file:" + output});
  return words;
}

#ifndef _WIN32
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

std::unique_ptr<VideoRecorder> VideoRecorder::Open(const std::string& path, const char* container,
                                                   std::string* error,
                                                   const RecordingFormat& format) {
  std::optional<PendingFile> file = PendingFile::CreateNameless(path, error);
  if (!file) return nullptr;
  const std::string program = FindOnPath("ffmpeg");
  if (program.empty()) {
    if (error != nullptr) *error = "ffmpeg is not installed (it is needed to record " + path + ")";
    return nullptr;
  }
  int ends[2], report[2];
  if (::pipe2(ends, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    if (error != nullptr) *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  // A write to an ffmpeg that has gone gives EPIPE here rather than a
  // signal; ffmpeg itself starts with the default action.
  ::signal(SIGPIPE, SIG_IGN);

  // ffmpeg writes the file through the descriptor it inherits.
  const std::vector<std::string> words =
      FfmpegArguments(container, file->PathForChild(kChildOutputFd), format);
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const int messages = ::memfd_create("ffmpeg messages", MFD_CLOEXEC);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0)
    StartFfmpeg(program.c_str(), argv.data(), ends[0], file->fd(), report[1], messages, parent);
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
    return nullptr;
  }
  return std::unique_ptr<VideoRecorder>(
      new VideoRecorder(std::move(*file), child, ends[1], messages, format));
}

VideoRecorder::~VideoRecorder() {
  if (child_ > 0) Reap();
  if (messages_ >= 0) ::close(messages_);
}

std::string VideoRecorder::FfmpegReason() const {
  if (messages_ < 0) return "";
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(messages_, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
    if (text.size() > 65536) text.erase(0, text.size() - 4096);
  }
  // The last line that says something, from its last ": " on ("Error closing
  // file file:/proc/self/fd/3: No space left on device"), in printable ASCII.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  std::string line = text.substr(text.find_last_of("\r\n") + 1);
  if (const std::size_t colon = line.rfind(": "); colon != std::string::npos)
    line.erase(0, colon + 2);
  std::string out;
  for (char c : line.substr(0, 200))
    out += static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F ? c : '?';
  return out;
}

void VideoRecorder::Abandon(const std::string& why) {
  if (abandoned_) return;
  abandoned_ = true;
  if (error_.empty()) error_ = why;
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    // An ffmpeg that had already failed says why.
    const int status = Reap();
    if (status > 0) error_ = FailureOf(status);
  }
  file_.Discard();
}

bool VideoRecorder::WriteAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(pipe_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno == EPIPE ? "ffmpeg stopped reading the frames"
                              : std::string("cannot write to ffmpeg: ") + std::strerror(errno);
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

#endif  // _WIN32

std::string VideoRecorder::FailureOf(int status) const {
  if (status < 0) return "ffmpeg was killed";
  const std::string reason = FfmpegReason();
  return "ffmpeg failed (exit status " + std::to_string(status) + ")" +
         (reason.empty() ? "" : ": " + reason);
}

void VideoRecorder::Picture(std::int64_t retrace, std::span<const std::uint8_t> frame,
                            std::span<const std::uint8_t, kDacBytes> colours) {
  if (!error_.empty() || (last_retrace_ && retrace <= *last_retrace_)) return;
  if (frame.size() * 3 != rgb_.size()) return;
  // Retraces missed since the last frame show that frame again.
  if (last_retrace_) {
    for (std::int64_t n = *last_retrace_ + 1; n < retrace; ++n)
      if (!WriteAll(rgb_.data(), rgb_.size())) return;
  }
  last_retrace_ = retrace;
  std::uint8_t* out = rgb_.data();
  for (std::uint8_t index : frame) {
    const std::uint8_t* colour = colours.data() + std::size_t{index} * 3;
    *out++ = colour[0];
    *out++ = colour[1];
    *out++ = colour[2];
  }
  WriteAll(rgb_.data(), rgb_.size());
}

#ifndef _WIN32
int VideoRecorder::Reap() {
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  UnlistChild(child_);
  child_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif  // _WIN32

bool VideoRecorder::Finish(std::string* error) {
  if (abandoned_) {
    if (error_.rfind(file_.target(), 0) != 0) error_ = file_.target() + ": " + error_;
    if (error != nullptr) *error = error_;
    return false;
  }
  if (child_ <= 0) {
    if (error != nullptr) *error = file_.target() + ": already finished";
    return false;
  }
  if (error_.empty() && !last_retrace_) error_ = "no frame to record";
  // ffmpeg's own failure explains a pipe it stopped reading.
  const int status = Reap();
  if (status != 0) error_ = FailureOf(status);
  if (error_.empty() && file_.Commit(&error_)) return true;
  if (error_.rfind(file_.target(), 0) != 0) error_ = file_.target() + ": " + error_;
  file_.Discard();
  if (error != nullptr) *error = error_;
  return false;
}

}  // namespace platform
