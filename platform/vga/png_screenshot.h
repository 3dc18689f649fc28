#pragma once
// Pictures of the mode 13h screen as 8-bit indexed PNG files: the palette is
// the 256 DAC entries widened to eight bits (platform/vga/vga_raster.h),
// marked as six significant bits (sBIT).
//
// The raw picture is the frame buffer's 320x200 bytes as they are, with the
// pixel aspect of a 4:3 monitor recorded (pHYs): each pixel 5 wide to 6 tall,
// that is 6 pixels per unit across and 5 down. The upscale by N is a picture
// for viewers that ignore pHYs: 320N x 240N square pixels, each frame pixel
// N wide and N * 6 / 5 tall (rounded per row, so exact 5x6 blocks for N = 5).

#include <cstdint>
#include <span>
#include <string>

#include "platform/png/indexed_png.h"  // ScaledScreenshotPath
#include "platform/vga_display.h"

namespace platform {

inline constexpr int kMaxScreenshotScale = 16;

// Into the open file `fd`, called `name` in messages. False, with the name
// and the reason in *error, when the file could not be written.
bool WriteScreenshotPng(int fd, const std::string& name,
                        std::span<const std::uint8_t, kFrameBytes> frame,
                        std::span<const std::uint8_t, kDacBytes> dac, std::string* error);

// The upscale by `scale` (1..kMaxScreenshotScale). Memory for it that cannot
// be had is an error like a failed write.
bool WriteScaledScreenshotPng(int fd, const std::string& name, int scale,
                              std::span<const std::uint8_t, kFrameBytes> frame,
                              std::span<const std::uint8_t, kDacBytes> dac, std::string* error);

}  // namespace platform
