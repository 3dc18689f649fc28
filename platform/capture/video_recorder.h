#pragma once
// The run as a video, encoded by the ffmpeg found on PATH: every retrace at
// 70.086 frames a second, shown 4:3 (each pixel scaled to an exact 5x6 block,
// 1600x1200). Frames go to ffmpeg as raw RGB on a pipe; ffmpeg is started
// directly, without a shell, and writes a temporary file that becomes the
// target only when ffmpeg has finished with exit status 0.
//
// A retrace the program did not see (a host too slow for a frame) repeats
// the frame before it, so the video keeps the PC's time.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/frame_recorder.h"
#include "platform/crt/crt_look.h"
#include "platform/host/pending_file.h"

namespace platform {

// A started ffmpeg as the system has it (video_recorder_posix.cpp,
// video_recorder_win32.cpp): its process id (0 once reaped), the pipe the
// frames go into, the file in memory its messages go to (-1: none; on
// Windows they are its console's), and on Windows the handles of its process
// and of the job that ends it with this one.
struct FfmpegProcess {
  pid_t pid = 0;
  int frames = -1;
  int messages = -1;
  void* process = nullptr;
  void* job = nullptr;
};

// The words ffmpeg is started with to write `output` as `container`.
// With the CRT look the frames come drawn at the video's size.
std::vector<std::string> FfmpegArguments(const std::string& container, const std::string& output,
                                         const RecordingFormat& format = {},
                                         Look look = Look::kSharp);

class VideoRecorder final : public FrameRecorder {
 public:
  // Starts ffmpeg. Null, with the reason in *error, when it cannot be
  // started (not installed, say).
  static std::unique_ptr<VideoRecorder> Open(const std::string& path, const char* container,
                                             std::string* error, const RecordingFormat& format = {},
                                             Look look = Look::kSharp);
  ~VideoRecorder() override;

  void Picture(std::int64_t retrace, std::span<const std::uint8_t> pixels,
               std::span<const std::uint8_t, kDacBytes> palette) override;
  bool Finish(std::string* error) override;
  void Abandon(const std::string& why) override;

 private:
  VideoRecorder(PendingFile file, const FfmpegProcess& ffmpeg, const RecordingFormat& format,
                Look look);

  // The reason in ffmpeg's last message, without its own wording around it.
  std::string FfmpegReason() const;
  // What ffmpeg's exit status (-1: killed) says, with its reason.
  std::string FailureOf(int status) const;

  bool WriteAll(const std::uint8_t* data, std::size_t size);
  // Closes the pipe and waits for ffmpeg: its exit status, -1 if killed.
  int Reap();

  PendingFile file_;
  FfmpegProcess ffmpeg_;
  bool abandoned_ = false;
  std::optional<std::int64_t> last_retrace_;
  RecordingFormat format_;
  // The CRT look at the video's size, or null for the frames as they are.
  std::unique_ptr<CrtLook> crt_;
  std::vector<std::uint8_t> rgb_;
  std::string error_;
};

}  // namespace platform
