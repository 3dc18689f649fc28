#pragma once
// The recorder a file's name asks for: a GIF through giflib, or a video of a
// container ffmpeg writes.

#include <memory>
#include <string>

#include "platform/capture/frame_recorder.h"
#include "platform/vga_pc/retrace.h"

namespace platform {

// The recorder for `path` by its ending (platform/host/file_endings.h): .gif,
// or .mp4, .mkv, .webm (through ffmpeg). Null, with the reason in *error, for another extension or
// when the recording cannot start.
std::unique_ptr<FrameRecorder> OpenRecorder(const std::string& path, const RetraceTimer& timer,
                                            std::string* error, RecordingOptions options = {});

// ffmpeg's name for the container of a file extension in lower case ("mp4",
// "mkv", "webm"); null for others.
const char* VideoContainerFor(const std::string& extension);

}  // namespace platform
