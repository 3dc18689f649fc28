// The intro's builders, its one-off plane, its per-frame work and the cost of
// presenting a frame to a display that keeps it, all on a virtual clock.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/intro_frames.h"
#include "intro/checkerboard_plane.h"
#include "intro/driver.h"
#include "intro/frame_composer.h"
#include "intro/glyph_strip.h"
#include "intro/palette_torus.h"
#include "intro/wave_ring.h"
#include "platform/headless/headless_vga.h"
#include "platform/vga_pc/vga_pc.h"

namespace {

struct Machine {
  explicit Machine(bool keep_last_frame = false)
      : display(clock, keep_last_frame), pc(clock, display), intro(pc) {}
  platform::VirtualClock clock;
  platform::HeadlessVgaDisplay display;
  platform::VgaPc pc;
  intro::Intro intro;
};

// A fresh PC for every build, so that the heap starts empty each time.
template <void (*Build)(intro::Intro&)>
void BM_Builder(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto machine = std::make_unique<Machine>();
    state.ResumeTiming();
    Build(machine->intro);
    benchmark::DoNotOptimize(machine->intro.TorusOrigin);
    benchmark::DoNotOptimize(machine->intro.WaveRingHead);
    state.PauseTiming();
    machine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Builder<intro::BuildPaletteTorus>)->Name("BuildPaletteTorus");
BENCHMARK(BM_Builder<intro::BuildWaveRing>)->Name("BuildWaveRing");

void BM_BuildGlyphStrip(benchmark::State& state) {
  auto machine = std::make_unique<Machine>();
  for (auto _ : state) {
    intro::BuildGlyphStrip(machine->intro);
    benchmark::DoNotOptimize(machine->intro.GlyphStrip.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildGlyphStrip)->Name("BuildGlyphStrip");

void BM_DrawPlane(benchmark::State& state) {
  auto screen = std::make_unique<platform::FrameBuffer>();
  for (auto _ : state) {
    intro::DrawPlane(*screen);
    benchmark::DoNotOptimize(screen->data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawPlane)->Name("DrawPlane");

// One frame: retrace wait (virtual), palette upload, logo, scroller, phase.
void BM_ComposeFrame(benchmark::State& state) {
  auto machine = std::make_unique<Machine>();
  intro::BuildTables(machine->intro);
  intro::SetUpGraphics(machine->intro);
  intro::Intro& intro = machine->intro;
  for (auto _ : state) {
    intro::ComposeFrame(intro, *intro.CurrentNode);
    if (intro.LogoPhase == 0) intro.PhaseDirection = 0;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComposeFrame)->Name("ComposeFrame");

// Whole passes of the frame loop on a headless display, 1,000 per run;
// argument 1 has the display copy every frame and DAC presented.
void BM_HeadlessFrameLoop(benchmark::State& state) {
  auto machine = std::make_unique<Machine>(state.range(0) != 0);
  intro::BuildTables(machine->intro);
  intro::SetUpGraphics(machine->intro);
  constexpr int kFrames = 1000;
  for (auto _ : state) {
    machine->display.script.AtRetrace(machine->display.presents() + kFrames,
                                      platform::kEscapePress);
    machine->intro.KeyFlag = 0;
    benchmark::DoNotOptimize(intro::RunFrameLoop(machine->intro));
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_HeadlessFrameLoop)->Name("HeadlessFrameLoop")->Arg(0)->Arg(1);

// Presenting alone: one retrace wait per iteration, nothing drawn.
void BM_PresentHeadless(benchmark::State& state) {
  auto machine = std::make_unique<Machine>(state.range(0) != 0);
  for (auto _ : state) intro::WaitRetraceEnd(machine->pc);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentHeadless)->Name("PresentHeadless")->Arg(0)->Arg(1);

// For display benchmarks: a representative frame is ready to hand.
void BM_IntroFrameAfter(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::IntroFrameAfter(100));
}
BENCHMARK(BM_IntroFrameAfter)->Name("IntroFrameAfter100")->Unit(benchmark::kMillisecond);

}  // namespace
