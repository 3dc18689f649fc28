#pragma once
// Frames of the intro as a display is shown them, for benchmarks of displays:
// the frame buffer and six-bit DAC after a number of frames of a headless run.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc/vga_display.h"

namespace bench {

struct ShownFrame {
  std::array<std::uint8_t, platform::kFrameBytes> frame{};
  std::array<std::uint8_t, platform::kDacBytes> dac{};
};

// What the screen holds after `frames` frames (at least 1).
ShownFrame IntroFrameAfter(int frames);

// Every frame a display is shown in a run of `frames` frames, in order, the
// fade's excluded.
std::vector<ShownFrame> IntroFramesUpTo(int frames);

}  // namespace bench
