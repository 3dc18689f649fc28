#include "platform/capture/video_recorder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/capture/video_recorder_os.h"
#include "platform/host/exit_cleanup.h"
#include "platform/host/signals.h"

namespace platform {
namespace {

// The most bytes one write hands to the pipe.
constexpr std::size_t kLargestWrite = std::size_t{1} << 20;

}  // namespace

std::vector<std::string> FfmpegArguments(const std::string& container, const std::string& output,
                                         const RecordingFormat& format, Look look) {
  std::vector<std::string> words = {"ffmpeg", "-hide_banner", "-loglevel", "error"};
  auto add = [&words](std::initializer_list<std::string> more) {
    words.insert(words.end(), more.begin(), more.end());
  };
  // The frames as they come, RGB at the PC's rate: 320x200 (or 720x400), or
  // with the CRT look already at the video's size.
  const int width = format.width * format.video_scale;
  const int height = format.height * format.video_scale * format.tall / format.wide;
  const std::string size = look == Look::kCrt
                               ? std::to_string(width) + "x" + std::to_string(height)
                               : std::to_string(format.width) + "x" + std::to_string(format.height);
  add({"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size});
  add({"-framerate", "70.086", "-i", "pipe:0"});
  // Every pixel a block (an exact 5x6 in mode 13h): 4:3 in any player, and
  // sharp after the colour planes are halved.
  add({"-vf",
       look == Look::kCrt ? std::string("setsar=1")
                          : "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                                ":flags=neighbor,setsar=1",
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

std::unique_ptr<VideoRecorder> VideoRecorder::Open(const std::string& path, const char* container,
                                                   std::string* error,
                                                   const RecordingFormat& format, Look look) {
  std::optional<PendingFile> file = PendingFile::CreateNameless(path, error);
  if (!file) return nullptr;
  // A write to an ffmpeg that has gone gives EPIPE here rather than a
  // signal; ffmpeg itself starts with the default action.
  IgnoreBrokenPipes();
  const std::optional<FfmpegProcess> ffmpeg =
      os::StartFfmpeg(*file, path, container, format, look, error);
  if (!ffmpeg) return nullptr;
  return std::unique_ptr<VideoRecorder>(new VideoRecorder(std::move(*file), *ffmpeg, format, look));
}

VideoRecorder::VideoRecorder(PendingFile file, const FfmpegProcess& ffmpeg,
                             const RecordingFormat& format, Look look)
    : file_(std::move(file)), ffmpeg_(ffmpeg), format_(format) {
  if (look == Look::kCrt) {
    // Beside the PC's own thread, so that a window recorded keeps up.
    crt_ = std::make_unique<CrtLook>(2);
    crt_->Resize(format.width * format.video_scale,
                 format.height * format.video_scale * format.tall / format.wide);
    rgb_.resize(static_cast<std::size_t>(crt_->width()) * crt_->height() * 3);
  } else {
    rgb_.resize(format.pixels() * 3);
  }
}

VideoRecorder::~VideoRecorder() {
  if (ffmpeg_.pid > 0) Reap();
  if (ffmpeg_.messages >= 0) os::CloseMessages(ffmpeg_.messages);
}

std::string VideoRecorder::FfmpegReason() const {
  std::string text = os::FfmpegMessages(ffmpeg_.messages);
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
  if (ffmpeg_.pid > 0) {
    os::Kill(ffmpeg_);
    // An ffmpeg that had already failed says why.
    const int status = Reap();
    if (status > 0) error_ = FailureOf(status);
  }
  file_.Discard();
}

bool VideoRecorder::WriteAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const long written = os::WriteFrames(ffmpeg_.frames, data, std::min(size, kLargestWrite));
    if (written <= 0) {
      const int error_number = written < 0 ? errno : EIO;
      if (error_number == EINTR) continue;
      // EINVAL: what Windows' C runtime says of a pipe whose reader has gone.
      error_ = error_number == EPIPE || error_number == EINVAL
                   ? "ffmpeg stopped reading the frames"
                   : std::string("cannot write to ffmpeg: ") + std::strerror(error_number);
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

int VideoRecorder::Reap() {
  const int status = os::Wait(ffmpeg_);
  UnlistChild(ffmpeg_.pid);
  ffmpeg_.pid = 0;
  return status;
}

std::string VideoRecorder::FailureOf(int status) const {
  if (status < 0) return "ffmpeg was killed";
  const std::string reason = FfmpegReason();
  return "ffmpeg failed (exit status " + std::to_string(status) + ")" +
         (reason.empty() ? "" : ": " + reason);
}

void VideoRecorder::Picture(std::int64_t retrace, std::span<const std::uint8_t> frame,
                            std::span<const std::uint8_t, kDacBytes> colours) {
  if (!error_.empty() || (last_retrace_ && retrace <= *last_retrace_)) return;
  if (frame.size() != format_.pixels()) return;
  // Retraces missed since the last frame show that frame again.
  if (last_retrace_) {
    for (std::int64_t n = *last_retrace_ + 1; n < retrace; ++n)
      if (!WriteAll(rgb_.data(), rgb_.size())) return;
  }
  last_retrace_ = retrace;
  if (crt_) {
    std::array<std::array<std::uint8_t, 3>, 256> palette;
    std::memcpy(palette.data(), colours.data(), colours.size());
    rgb_ = DrawCrtRgb(*crt_, {frame.data(), format_.width, format_.height, palette});
    WriteAll(rgb_.data(), rgb_.size());
    return;
  }
  std::uint8_t* out = rgb_.data();
  for (std::uint8_t index : frame) {
    const std::uint8_t* colour = colours.data() + std::size_t{index} * 3;
    *out++ = colour[0];
    *out++ = colour[1];
    *out++ = colour[2];
  }
  WriteAll(rgb_.data(), rgb_.size());
}

bool VideoRecorder::Finish(std::string* error) {
  if (abandoned_) {
    if (error_.rfind(file_.target(), 0) != 0) error_ = file_.target() + ": " + error_;
    if (error != nullptr) *error = error_;
    return false;
  }
  if (ffmpeg_.pid <= 0) {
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
