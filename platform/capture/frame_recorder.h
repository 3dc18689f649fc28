#pragma once
// Recordings of a whole run of the mode 13h PC: every retrace the program sees
// goes to a FrameRecorder along with its number, so that a recording keeps the
// PC's own 70.086 Hz clock however fast or slow the host shows the frames.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "platform/host/look.h"
#include "platform/pc/clock.h"
#include "platform/pc/vga_display.h"
#include "platform/vga_pc/retrace.h"

namespace platform {

// The pictures a recording is made of: the mode 13h frame buffer by default,
// or text mode's 720x400 frame. `tall` to `wide` is a pixel's shape on a 4:3
// monitor; a video shows each pixel as `video_scale` by video_scale * tall /
// wide square pixels.
struct RecordingFormat {
  int width = kVgaWidth;
  int height = kVgaHeight;
  int tall = 6;
  int wide = 5;
  int video_scale = 5;  // 1600x1200
  std::size_t pixels() const { return static_cast<std::size_t>(width) * height; }
};
inline constexpr RecordingFormat kTextModeRecording{720, 400, 27, 20, 2};  // video 1440x1080

class FrameRecorder {
 public:
  virtual ~FrameRecorder() = default;
  // Retrace `retrace` (numbered from the retrace timer's origin, increasing
  // from call to call) began with this frame and DAC (six-bit entries).
  // The DAC's levels are widened to eight bits for Picture().
  void Frame(std::int64_t retrace, std::span<const std::uint8_t, kFrameBytes> frame,
             std::span<const std::uint8_t, kDacBytes> dac);
  // The same for a picture of the recording's format: each pixel an index
  // into `palette`, 256 eight-bit red, green, blue triples.
  virtual void Picture(std::int64_t retrace, std::span<const std::uint8_t> pixels,
                       std::span<const std::uint8_t, kDacBytes> palette) = 0;
  // Completes the file: false, with the reason in *error, when it could not
  // be written, in which case no file is left under the target's name.
  virtual bool Finish(std::string* error) = 0;
  // Drops the recording at once, so that the disk space it holds is free for
  // a file that matters more: its file goes (and ffmpeg with it), every later
  // frame is ignored, and Finish fails with the reason it had, or `why`.
  virtual void Abandon(const std::string& why) = 0;
};

struct RecordingOptions {
  // A GIF's upscale to 4:3 (1..kMaxScreenshotScale, as a scaled screenshot);
  // 0: the pictures as they are. Videos are always 4:3 (1600x1200 for mode
  // 13h).
  int gif_scale = 0;
  RecordingFormat format{};
  // A video's look: with kCrt, the monitor's picture at the video's size
  // (a GIF cannot carry it: the options refuse that pair).
  Look look = Look::kSharp;
};

}  // namespace platform
