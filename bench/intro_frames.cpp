#include "bench/intro_frames.h"

#include <algorithm>
#include <memory>

#include "intro/driver.h"
#include "platform/headless/headless_vga.h"
#include "platform/vga/pc.h"

namespace bench {

ShownFrame IntroFrameAfter(int frames) {
  platform::VirtualClock clock;
  platform::HeadlessVgaDisplay display(clock);
  auto pc = std::make_unique<platform::VgaPc>(clock, display);
  auto intro = std::make_unique<intro::Intro>(*pc);
  display.script.AtRetrace(static_cast<std::uint64_t>(std::max(frames, 1)), platform::kEscapePress);
  intro::BuildTables(*intro);
  intro::SetUpGraphics(*intro);
  intro::RunFrameLoop(*intro);
  ShownFrame shown;
  shown.frame = pc->frame();
  std::copy(pc->dac().Entries().begin(), pc->dac().Entries().end(), shown.dac.begin());
  return shown;
}

}  // namespace bench
