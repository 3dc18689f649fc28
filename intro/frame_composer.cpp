#include "intro/frame_composer.h"

#include <algorithm>

#include "intro/intro_state.h"
#include "intro/palette_torus.h"

namespace intro {
namespace {

constexpr int kWidth = platform::kVgaWidth;

std::size_t Offset(int y, int x) { return static_cast<std::size_t>(kWidth * y + x); }

}  // namespace

void WaitRetraceEnd(platform::VgaPc& pc) {
  while ((pc.In(platform::kInputStatusPort) & platform::kRetraceBit) == 0) {
  }
  while ((pc.In(platform::kInputStatusPort) & platform::kRetraceBit) != 0) {
  }
}

void ComposeFrame(Intro& intro, const PaletteNode& node) {
  platform::VgaPc& pc = intro.pc;
  platform::FrameBuffer& screen = pc.frame();
  const int p = intro.LogoPhase;

  // 1. Start just after a retrace has ended.
  WaitRetraceEnd(pc);

  // 2. The node's 128 colours into DAC entries 1..128.
  pc.Out(platform::kDacWriteIndexPort, 1);
  pc.OutBurst(platform::kDacDataPort, node.colours);

  // 3. Clear from one row above the logo to one row above its last row.
  std::fill_n(screen.begin() + Offset(kLogoBandTop + p, 0), kLogoRows * kWidth, 0);

  // 4. The logo, each screen row shifted by its own wave entry.
  for (int r = 0; r < kLogoRows; ++r) {
    const int w = intro.WorkingWave[static_cast<std::size_t>(p + r)];  // entry p + r + 1
    std::copy_n(intro.LogoBitmap.begin() + r * kLogoWidth, kLogoWidth,
                screen.begin() + Offset(kLogoBandTop + 1 + p + r, kLogoLeft + w));
  }

  // 5. The scroller band one pixel to the left.
  for (int y = kScrollerTop; y < kScrollerTop + kScrollerRows; ++y)
    std::copy_n(screen.begin() + Offset(y, 1), kWidth - 1, screen.begin() + Offset(y, 0));

  // 6. The next strip column into x = 319.
  const std::int16_t c = intro.ScrollColumn;
  intro.ScrollColumn = c + 1 > kScrollColumns - 1 ? 0 : c + 1;
  for (int k = 0; k < kScrollerRows; ++k)
    screen[Offset(kScrollerTop + k, kWidth - 1)] = intro.GlyphStrip[std::size_t{8} * c + k];

  // 7. The bob turns at the bottom; the driver turns it at the top.
  if (intro.LogoPhase == kMaxLogoPhase) intro.PhaseDirection += 1;
  if (intro.PhaseDirection == 1)
    intro.LogoPhase -= 1;
  else
    intro.LogoPhase += 1;
}

}  // namespace intro
