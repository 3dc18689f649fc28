#pragma once
// What video_recorder.cpp asks of the system, from video_recorder_posix.cpp
// or video_recorder_win32.cpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/capture/video_recorder.h"

namespace platform::os {

// Finds ffmpeg and starts it writing `file` (the pending file of `path`) as
// `container`, the frames (drawn in `look`) on its standard input; the process is listed for
// the cleanup at exit. Nothing, with the reason in *error, when it cannot be
// found or started.
std::optional<FfmpegProcess> StartFfmpeg(PendingFile& file, const std::string& path,
                                         const char* container, const RecordingFormat& format,
                                         Look look, std::string* error);
// One write of up to `size` bytes into the frames' pipe: how many were
// written, or -1 with the reason in errno.
long WriteFrames(int pipe, const std::uint8_t* data, std::size_t size);
// What ffmpeg wrote to its messages' file so far (its last 4 KiB at most
// past 64 KiB); empty where it has none.
std::string FfmpegMessages(int messages);
void CloseMessages(int messages);
// Ends ffmpeg now (Reap then says that it was killed, unless it had ended
// before).
void Kill(const FfmpegProcess& ffmpeg);
// Closes the frames' pipe and waits for ffmpeg to end: its exit status, -1
// when it was killed. The process is left to be unlisted.
int Wait(FfmpegProcess& ffmpeg);

}  // namespace platform::os
