// The window's software path: the intro's frames scaled into a 960x720
// picture, whole each time (ScalePicture) or kept up to date (PictureScaler),
// over the first 700 frames of a run. Time per frame.
//
// In the running intro every frame finds the picture and the scaler's tables
// cold (it has slept 14 ms since the last one), so the kept-up-to-date case is
// also timed with the caches emptied before each frame (by reading a buffer
// larger than them, outside the timing).

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/intro_frames.h"
#include "platform/sdl/picture_scaler.h"

namespace {

constexpr int kFrames = 700;
constexpr int kWidth = 960;
constexpr int kHeight = 720;

const std::vector<bench::ShownFrame>& Frames() {
  static const std::vector<bench::ShownFrame> frames = bench::IntroFramesUpTo(kFrames);
  return frames;
}

void BM_ScalePictureWhole(benchmark::State& state) {
  const auto& frames = Frames();
  std::vector<std::uint32_t> out(kWidth * kHeight);
  platform::PaletteLookup lookup;
  std::size_t n = 0;
  for (auto _ : state) {
    const bench::ShownFrame& shown = frames[n++ % frames.size()];
    platform::BuildPaletteLookup(shown.dac, lookup);
    platform::ScalePicture(shown.frame, lookup, out.data(), kWidth, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScalePictureWhole)->Name("ScalePictureWhole960x720");

void BM_PictureScalerUpdate(benchmark::State& state) {
  const auto& frames = Frames();
  std::vector<std::uint32_t> out(kWidth * kHeight);
  platform::PaletteLookup lookup;
  platform::PictureScaler scaler;
  scaler.Resize(kWidth, kHeight);
  std::size_t n = 0, rects = 0, rect_pixels = 0;
  for (auto _ : state) {
    const bench::ShownFrame& shown = frames[n++ % frames.size()];
    platform::BuildPaletteLookup(shown.dac, lookup);
    for (const SDL_Rect& r : scaler.Update(shown.frame, lookup, out.data(), kWidth)) {
      ++rects;
      rect_pixels += static_cast<std::size_t>(r.w * r.h);
    }
    benchmark::ClobberMemory();
  }
  state.counters["rects_per_frame"] = static_cast<double>(rects) / static_cast<double>(n);
  state.counters["presented_share"] =
      static_cast<double>(rect_pixels) / static_cast<double>(n) / (kWidth * kHeight);
}
BENCHMARK(BM_PictureScalerUpdate)->Name("PictureScalerUpdate960x720");

void BM_PictureScalerUpdateCold(benchmark::State& state) {
  const auto& frames = Frames();
  std::vector<std::uint32_t> out(kWidth * kHeight);
  std::vector<std::uint64_t> flush(std::size_t{64} << 20 >> 3, 1);
  platform::PaletteLookup lookup;
  platform::PictureScaler scaler;
  scaler.Resize(kWidth, kHeight);
  std::size_t n = 0;
  std::uint64_t sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < flush.size(); i += 8) sum += flush[i];
    benchmark::DoNotOptimize(sum);
    const bench::ShownFrame& shown = frames[n++ % frames.size()];
    platform::BuildPaletteLookup(shown.dac, lookup);
    state.ResumeTiming();
    benchmark::DoNotOptimize(scaler.Update(shown.frame, lookup, out.data(), kWidth).size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PictureScalerUpdateCold)->Name("PictureScalerUpdateCold960x720");

}  // namespace
