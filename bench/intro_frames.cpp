/*
 * Runs the intro headless on a virtual clock and hands back what it drew. Both functions script an
 * Escape press at the wanted retrace, build the tables, set up graphics and then run the frame
 * loop. One copies the machine's frame buffer and DAC after the loop returns; the other gathers
 * each present on the way.
 */
#include "bench/intro_frames.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

#include "intro/driver.h"
#include "platform/headless/headless_vga.h"
#include "platform/vga_pc/vga_pc.h"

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

namespace {

// Keeps a copy of everything it is shown until it has enough.
class CollectingDisplay final : public platform::VgaDisplay {
 public:
  explicit CollectingDisplay(std::size_t wanted) : wanted_(wanted) {}
  void Present(std::span<const std::uint8_t, platform::kFrameBytes> frame,
               std::span<const std::uint8_t, platform::kDacBytes> dac) override {
    // Presents past the wanted count are dropped: with 700 wanted, the 701st leaves the list as it
    // is.
    if (shown.size() == wanted_) return;
    ShownFrame& copy = shown.emplace_back();
    std::copy(frame.begin(), frame.end(), copy.frame.begin());
    std::copy(dac.begin(), dac.end(), copy.dac.begin());
  }
  // Adds no keys; the Escape comes from the script of the display wrapped around this one.
  void TakeKeyEvents(std::deque<platform::KeyEvent>&) override {}

  std::vector<ShownFrame> shown;

 private:
  std::size_t wanted_;
};

}  // namespace

std::vector<ShownFrame> IntroFramesUpTo(int frames) {
  // Zero or less becomes 1; a negative count cast to std::size_t would be a huge limit.
  frames = std::max(frames, 1);
  platform::VirtualClock clock;
  CollectingDisplay collected(static_cast<std::size_t>(frames));
  platform::ScriptedVgaDisplay display(collected, clock);
  auto pc = std::make_unique<platform::VgaPc>(clock, display);
  auto intro = std::make_unique<intro::Intro>(*pc);
  display.script.AtRetrace(static_cast<std::uint64_t>(frames), platform::kEscapePress);
  intro::BuildTables(*intro);
  intro::SetUpGraphics(*intro);
  intro::RunFrameLoop(*intro);
  // A member of a local is not moved implicitly, so without std::move the return would copy every
  // frame.
  return std::move(collected.shown);
}

}  // namespace bench
