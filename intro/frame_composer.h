#pragma once
// Frame composer: one displayed frame. Waits for the end of a vertical
// retrace, loads a palette node into DAC entries 1..128, redraws the logo at
// its phase with each row shifted by its wave offset, scrolls the message band
// one pixel left and feeds in the next glyph column, and steps the bob.
//
// Screen layout, rows and columns from 0:
//   0-59     checkerboard plane (drawn once)
//   60-120   logo band: 0 except the logo's 30 rows on rows 61 + p .. 90 + p
//   121-128  scroller band
//   129-139  never written
//   140-199  the plane's mirror (drawn once)

#include <cstddef>
#include <cstdint>

#include "platform/vga_pc/vga_pc.h"

namespace intro {

struct Intro;
struct PaletteNode;

inline constexpr int kLogoWidth = 220;
inline constexpr int kLogoRows = 30;
inline constexpr std::size_t kLogoBytes = kLogoWidth * kLogoRows;
inline constexpr int kLogoLeft = 50;  // column of logo column 0 with no wave offset
inline constexpr int kLogoBandTop = 60;
inline constexpr int kScrollerTop = 121;
inline constexpr int kScrollerRows = 8;
inline constexpr std::int16_t kMaxLogoPhase = 30;
inline constexpr std::int16_t kScrollColumns = 1712;  // 214 characters of 8 columns

// Reads port 3DAh until bit 3 is 1, then until it is 0.
void WaitRetraceEnd(platform::VgaPc& pc);

void ComposeFrame(Intro& intro, const PaletteNode& node);

}  // namespace intro
