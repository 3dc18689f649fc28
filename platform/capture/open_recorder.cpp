/*
 * Chooses a recorder from the path's ending alone, in capitals or not. OpenRecorder tries GIF,
 * then the video containers; an ending it knows but this build cannot record gets a message that
 * says so, and other endings get the general refusal at the end.
 */
#include "platform/capture/open_recorder.h"

#include <algorithm>
#include <cctype>

#include "platform/host/file_endings.h"

#if NUX_WITH_CAPTURE
#include "platform/capture/gif_recorder.h"
#include "platform/capture/video_recorder.h"
#endif

namespace platform {
namespace {

std::string LowerExtension(const std::string& path) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: clips.d/run has no ending, clips.d/RUN.GIF
  // has gif.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  // tolower must not be given a negative char, hence the unsigned char parameter.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

const char* VideoContainerFor(const std::string& extension) {
  if (extension == "mp4") return "mp4";
  if (extension == "mkv") return "matroska";
  if (extension == "webm") return "webm";
  return nullptr;
}

std::unique_ptr<FrameRecorder> OpenRecorder(const std::string& path, const RetraceTimer& timer,
                                            std::string* error, RecordingOptions options) {
  const std::string extension = LowerExtension(path);
#if NUX_WITH_CAPTURE
  if (extension == "gif")
    return GifRecorder::Open(path, timer, options.gif_scale, error, options.format);
  if (const char* container = VideoContainerFor(extension); container != nullptr) {
#if NUX_WITH_VIDEO
    return VideoRecorder::Open(path, container, error, options.format, options.look);
#else
    (void)container;
    if (error != nullptr) *error = path + ": " + NUX_NO_VIDEO;
    return nullptr;
#endif
  }
#else
  (void)timer, (void)options;
  // Recording names are caught here, as the last message would wrongly blame the file's name.
  if (IsRecordingPath(path)) {
    if (error != nullptr)
      *error = path + ": this build makes no recordings (built with NUX_WITH_CAPTURE off)";
    return nullptr;
  }
#endif
  if (error != nullptr) *error = path + ": not a .gif, .mp4, .mkv or .webm file name";
  return nullptr;
}

}  // namespace platform
