// The form's per-frame work: the decoder on its largest screen, one bar frame,
// and a whole run on the in-memory PC with virtual time.

#include <benchmark/benchmark.h>

#include "appform/art.h"
#include "appform/choreography.h"
#include "appform/crunched.h"
#include "appform/prompt_bars.h"
#include "platform/headless/headless_text.h"
#include "platform/host/dos_file.h"
#include "platform/pc/clock.h"

namespace {

void BM_DecodeLogoScreen(benchmark::State& state) {
  platform::TextMemory video;
  const auto image = appform::LogoScreen();
  for (auto _ : state) {
    appform::DecodeCrunched(video, image, 0);
    benchmark::DoNotOptimize(video.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_DecodeLogoScreen);

struct Pc {
  platform::VirtualClock clock;
  platform::NullTextDisplay display;
  platform::ScriptedKeys keys{clock};
  platform::TextPc pc{clock, display, keys};
  platform::FileService files{"/tmp"};
};

void BM_BarFrames(benchmark::State& state) {
  // Frames of AskQuestion: each iteration answers after 40 frames, one bounce cycle.
  Pc p;
  appform::Appform app(p.pc, p.files);
  appform::DecodeCrunched(p.pc.video, appform::LogoScreen(), 0);
  for (auto _ : state) {
    p.keys.Add(13, p.clock.Now() + 1'919'000);
    benchmark::DoNotOptimize(appform::AskQuestion(app, "Q. What is your handle?"));
  }
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_BarFrames);

void BM_WholeRunVirtualTime(benchmark::State& state) {
  for (auto _ : state) {
    Pc p;
    p.keys.Add("handle\rcoder\r555\rme\ryes\rc\ry\rn\ryes\rboard\r555\ry\r");
    appform::Appform app(p.pc, p.files);
    benchmark::DoNotOptimize(appform::RunAppform(app));
  }
}
BENCHMARK(BM_WholeRunVirtualTime);

}  // namespace
