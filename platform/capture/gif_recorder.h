#pragma once
// The run as an animated GIF that plays at the PC's speed: every second
// retrace (35.04 frames a second), full 320x200 frames, each with its own
// 256-colour table from the DAC (six-bit levels widened to eight bits).
//
// A frame recorded at time t (from the retrace timer's origin) lasts
// round(100 t_next) - round(100 t) centiseconds, t_next being the time of the
// next frame recorded, so the delays add up to the run's length however they
// round: 2 or 3 centiseconds each. A frame that looks exactly like the one
// before it (every pixel the same colour) is not written again: the earlier
// one lasts longer instead. The last frame lasts until two retraces after it.
//
// With a scale N the frames are written 4:3 as a scaled screenshot is:
// 320N x 240N square pixels.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/frame_recorder.h"
#include "platform/host/pending_file.h"
#include "platform/vga_pc/retrace.h"

struct GifFileType;

namespace platform {

// Centiseconds from the timer's origin to the start of retrace `retrace`,
// rounded to the nearest.
// The GIF screen descriptor's pixel aspect byte for pixels `wide` to `tall`
// ((byte + 15) / 64 is width / height); 0 for square pixels.
int GifAspectByte(int wide, int tall);

std::int64_t RetraceCentiseconds(const RetraceTimer& timer, std::int64_t retrace);

class GifRecorder final : public FrameRecorder {
 public:
  static constexpr std::int64_t kRetracesPerFrame = 2;

  // `scale`: 0 for the frame buffer as it is, else 1..kMaxScreenshotScale.
  static std::unique_ptr<GifRecorder> Open(const std::string& path, const RetraceTimer& timer,
                                           int scale, std::string* error,
                                           const RecordingFormat& format = {});
  ~GifRecorder() override;

  void Picture(std::int64_t retrace, std::span<const std::uint8_t> pixels,
               std::span<const std::uint8_t, kDacBytes> palette) override;
  bool Finish(std::string* error) override;
  void Abandon(const std::string& why) override;

  // Frames taken (every second retrace) and frames written after merging.
  std::uint64_t frames_taken() const { return frames_taken_; }
  std::uint64_t frames_written() const { return frames_written_; }

 private:
  static constexpr std::size_t kOutputBuffer = 1 << 16;

  GifRecorder(PendingFile file, const RetraceTimer& timer, int scale, const RecordingFormat& format)
      : file_(std::move(file)),
        timer_(timer),
        scale_(scale),
        format_(format),
        held_pixels_(format.pixels()) {}

  // giflib's output: into out_, written to the file in blocks, so that a
  // failed write keeps the system's reason (errno), which giflib drops.
  static int Output(GifFileType* gif, const unsigned char* bytes, int length);
  bool Flush();

  int width() const;
  int height() const;

  // Writes the held frame lasting until `until` (centiseconds).
  void WriteHeld(std::int64_t until);
  void Fail(const std::string& what);

  PendingFile file_;
  GifFileType* gif_ = nullptr;
  std::vector<std::uint8_t> out_;
  bool write_failed_ = false;
  const RetraceTimer& timer_;
  int scale_;
  RecordingFormat format_;
  std::vector<std::uint8_t> scaled_;  // the held frame upscaled, when scale_ > 0
  std::optional<std::int64_t> last_retrace_;
  // The frame waiting for its delay: pixels, widened palette, start time.
  std::vector<std::uint8_t> held_pixels_;
  std::array<std::uint8_t, kDacBytes> held_palette_{};
  std::int64_t held_since_ = 0;
  bool holding_ = false;
  std::uint64_t frames_taken_ = 0;
  std::uint64_t frames_written_ = 0;
  std::string error_;  // the first failure, empty while all is well
};

}  // namespace platform
