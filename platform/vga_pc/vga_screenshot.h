#pragma once
// Pictures of the mode 13h screen as 8-bit indexed PNG files: the palette is
// the 256 DAC entries widened to eight bits (platform/vga_pc/vga_raster.h),
// marked as six significant bits (sBIT).
//
// The raw picture is the frame buffer's 320x200 bytes as they are, with the
// pixel aspect of a 4:3 monitor recorded (pHYs): each pixel 5 wide to 6 tall,
// that is 6 pixels per unit across and 5 down. The upscale by N is a picture
// for viewers that ignore pHYs: 320N x 240N square pixels, each frame pixel
// N wide and N * 6 / 5 tall (rounded per row, so exact 5x6 blocks for N = 5).

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "platform/host/look.h"
#include "platform/pc/clock.h"
#include "platform/pc/vga_display.h"
#include "platform/png/indexed_png.h"  // ScaledScreenshotPath, kMaxScreenshotScale

namespace platform {

// Into the open file `fd`, called `name` in messages. False, with the name
// and the reason in *error, when the file could not be written.
bool WriteScreenshotPng(int fd, const std::string& name,
                        std::span<const std::uint8_t, kFrameBytes> frame,
                        std::span<const std::uint8_t, kDacBytes> dac, std::string* error);

// The upscale by `scale` (1..kMaxScreenshotScale). Memory for it that cannot
// be had is an error like a failed write. With the CRT look, the monitor's
// picture at that size (320N x 240N) in RGB.
bool WriteScaledScreenshotPng(int fd, const std::string& name, int scale,
                              std::span<const std::uint8_t, kFrameBytes> frame,
                              std::span<const std::uint8_t, kDacBytes> dac, std::string* error,
                              Look look = Look::kSharp);

// Shows everything on another display, and keeps the frame and DAC that
// stood on the screen at `at` on the clock: the last presented at or before
// then (or the last of all, when the run ends first).
class SnapshotVgaDisplay final : public VgaDisplay {
 public:
  SnapshotVgaDisplay(VgaDisplay& inner, Clock& clock, Micros at)
      : inner_(inner), clock_(clock), at_(at) {}

  void ModeSet(std::uint8_t mode) override { inner_.ModeSet(mode); }
  void Present(std::span<const std::uint8_t, kFrameBytes> frame,
               std::span<const std::uint8_t, kDacBytes> dac) override {
    if (holding_ && clock_.Now() > at_) taken_ = true;
    if (!taken_) {
      std::copy(frame.begin(), frame.end(), frame_.begin());
      std::copy(dac.begin(), dac.end(), dac_.begin());
      holding_ = true;
    }
    inner_.Present(frame, dac);
  }
  void TakeKeyEvents(std::deque<KeyEvent>& out) override { inner_.TakeKeyEvents(out); }

  // False when no frame was ever presented.
  bool has_picture() const { return holding_; }
  std::span<const std::uint8_t, kFrameBytes> frame() const { return frame_; }
  std::span<const std::uint8_t, kDacBytes> dac() const { return dac_; }

 private:
  VgaDisplay& inner_;
  Clock& clock_;
  Micros at_;
  std::array<std::uint8_t, kFrameBytes> frame_{};
  std::array<std::uint8_t, kDacBytes> dac_{};
  bool holding_ = false;
  bool taken_ = false;
};

}  // namespace platform
