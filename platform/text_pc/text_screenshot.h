#pragma once
// Pictures of the text screen: the 720x400 frame as an 8-bit indexed PNG file
// with the 16 colours of the text palette, and the screen as it stood at one
// moment of the program's clock.
//
// The raw picture records the pixel aspect of a 4:3 monitor (pHYs): 720x400
// shown 4:3 makes each pixel 20 wide to 27 tall, that is 27 pixels per unit
// across and 20 down. The upscale by N is for viewers that ignore pHYs:
// 720N x 540N square pixels, each frame pixel N wide and N * 27 / 20 tall
// (rounded per row).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/host/look.h"
#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"
#include "platform/png/indexed_png.h"  // kMaxScreenshotScale
#include "platform/text_pc/text_raster.h"

namespace platform {

// False, with the reason in *error, when the file could not be written.
bool WriteTextScreenshotPng(const std::string& path,
                            std::span<const std::uint8_t, kTextFramePixels> frame,
                            std::string* error);
// The upscale by `scale` (1..kMaxScreenshotScale). Memory for it that
// cannot be had is an error like a failed write.
bool WriteScaledTextScreenshotPng(const std::string& path, int scale,
                                  std::span<const std::uint8_t, kTextFramePixels> frame,
                                  std::string* error);
// The same two into the open file `fd` (a pending file made before the run),
// called `name` in messages.
bool WriteTextScreenshotPng(int fd, const std::string& name,
                            std::span<const std::uint8_t, kTextFramePixels> frame,
                            std::string* error);
// With the CRT look, the upscale is the monitor's picture at that size
// (720N x 540N) in RGB.
bool WriteScaledTextScreenshotPng(int fd, const std::string& name, int scale,
                                  std::span<const std::uint8_t, kTextFramePixels> frame,
                                  std::string* error, Look look = Look::kSharp);

// The frame of the screen as shown, through the text-mode font, at the blink
// phase of `since_origin` microseconds after display frame 0.
void DrawTextScreen(const TextMemory& memory, TextCursor cursor, Micros since_origin,
                    TextFrame& frame);

// Shows everything on another display, and keeps the frame that was on the
// screen at `at` on the clock: the last screen shown at or before then, at
// the blink phase of that moment (counted from `origin`, display frame 0).
// With no `at`, the last screen shown, at the moment Snapshot() is asked.
class SnapshotTextDisplay final : public TextDisplay {
 public:
  SnapshotTextDisplay(TextDisplay& inner, Clock& clock, Micros origin, std::optional<Micros> at)
      : inner_(inner), clock_(clock), origin_(origin), at_(at) {}

  void ModeSet(std::uint8_t mode) override { inner_.ModeSet(mode); }
  void Show(const TextMemory& memory, TextCursor cursor) override;
  Micros NextRefreshDue(Micros now) override { return inner_.NextRefreshDue(now); }
  void Refresh(const TextMemory& memory, TextCursor cursor, Micros now) override {
    inner_.Refresh(memory, cursor, now);
  }

  // The frame at `at`; once the run is over, a moment past its end gives the
  // last screen it showed (it stays on the monitor). Nothing when no screen
  // was ever shown.
  const TextFrame* Snapshot();

 private:
  void Take(Micros at);

  TextDisplay& inner_;
  Clock& clock_;
  Micros origin_;
  std::optional<Micros> at_;
  TextMemory held_;  // the last screen shown, until the moment has passed
  TextCursor held_cursor_{};
  bool holding_ = false;
  std::optional<TextFrame> taken_;
};

}  // namespace platform
