#include "platform/capture/video_recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/vga/png_screenshot.h"

extern char** environ;

namespace platform {

std::vector<std::string> FfmpegArguments(const std::string& container, const std::string& output) {
  std::vector<std::string> words = {"ffmpeg", "-hide_banner", "-loglevel", "error"};
  auto add = [&words](std::initializer_list<std::string> more) {
    words.insert(words.end(), more.begin(), more.end());
  };
  // The frames as they come: 320x200 RGB at the PC's rate.
  add({"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", "320x200"});
  add({"-framerate", "70.086", "-i", "pipe:0"});
  // Every pixel an exact 5x6 block: 4:3 in any player, and sharp after the
  // colour planes are halved.
  add({"-vf", "scale=1600:1200:flags=neighbor,setsar=1", "-pix_fmt", "yuv420p"});
  // VP9 by quality, and at about the PC's own rate rather than ten times slower.
  if (container == "webm")
    add({"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-deadline", "realtime", "-cpu-used", "8",
         "-row-mt", "1"});
  // The output is named through the file protocol, so that neither a leading
  // '-' nor a colon in the name means anything to ffmpeg; the container is
  // named too, as the temporary name's extension says nothing.
  add({"-f", container, "-y", "file:" + output});
  return words;
}

std::unique_ptr<VideoRecorder> VideoRecorder::Open(const std::string& path, const char* container,
                                                   std::string* error) {
  std::optional<PendingFile> file = PendingFile::Create(path, error);
  if (!file) return nullptr;
  file->CloseFd();  // ffmpeg writes it under the temporary name

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    if (error != nullptr) *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  // A write to an ffmpeg that has gone gives EPIPE here rather than a
  // signal; ffmpeg itself starts with the default action.
  ::signal(SIGPIPE, SIG_IGN);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  const std::vector<std::string> words = FfmpegArguments(container, file->temp_path());
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[0]);
  if (spawned != 0) {
    ::close(ends[1]);
    if (error != nullptr) {
      *error = spawned == ENOENT ? "ffmpeg is not installed (it is needed to record " + path + ")"
                                 : std::string("cannot start ffmpeg: ") + std::strerror(spawned);
    }
    return nullptr;
  }
  return std::unique_ptr<VideoRecorder>(new VideoRecorder(std::move(*file), child, ends[1]));
}

VideoRecorder::~VideoRecorder() {
  if (child_ > 0) Reap();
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

void VideoRecorder::Frame(std::int64_t retrace, std::span<const std::uint8_t, kFrameBytes> frame,
                          std::span<const std::uint8_t, kDacBytes> dac) {
  if (!error_.empty() || (last_retrace_ && retrace <= *last_retrace_)) return;
  // Retraces missed since the last frame show that frame again.
  if (last_retrace_) {
    for (std::int64_t n = *last_retrace_ + 1; n < retrace; ++n)
      if (!WriteAll(rgb_.data(), rgb_.size())) return;
  }
  last_retrace_ = retrace;
  std::uint8_t colours[kDacBytes];
  for (std::size_t i = 0; i < kDacBytes; ++i) colours[i] = WidenDacLevel(dac[i]);
  std::uint8_t* out = rgb_.data();
  for (std::uint8_t index : frame) {
    const std::uint8_t* colour = colours + std::size_t{index} * 3;
    *out++ = colour[0];
    *out++ = colour[1];
    *out++ = colour[2];
  }
  WriteAll(rgb_.data(), rgb_.size());
}

int VideoRecorder::Reap() {
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool VideoRecorder::Finish(std::string* error) {
  if (child_ <= 0) {
    if (error != nullptr) *error = file_.target() + ": already finished";
    return false;
  }
  if (error_.empty() && !last_retrace_) error_ = "no frame to record";
  // ffmpeg's own failure explains a pipe it stopped reading.
  const int status = Reap();
  if (status != 0) {
    error_ = status < 0 ? "ffmpeg was killed"
                        : "ffmpeg failed (exit status " + std::to_string(status) + ")";
  }
  if (error_.empty() && file_.Commit(&error_)) return true;
  if (error_.rfind(file_.target(), 0) != 0) error_ = file_.target() + ": " + error_;
  file_.Discard();
  if (error != nullptr) *error = error_;
  return false;
}

}  // namespace platform
