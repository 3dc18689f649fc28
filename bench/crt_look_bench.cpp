// The monitor's look (platform/crt/crt_look.h): a whole picture a frame, the
// intro's frames over its first 700 (the DAC changes every frame, so the
// colour table is built every time) and the form's text screen, at the sizes
// the windows and videos use. Time per frame, on one thread unless named.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/intro_frames.h"
#include "platform/crt/crt_look.h"
#include "platform/font/text_font.h"
#include "platform/pc/vga_text_colours.h"
#include "platform/text_pc/text_raster.h"
#include "platform/vga_pc/vga_raster.h"

namespace {

constexpr int kFrames = 700;

const std::vector<bench::ShownFrame>& Frames() {
  static const std::vector<bench::ShownFrame> frames = bench::IntroFramesUpTo(kFrames);
  return frames;
}

// Arguments: width, height, threads.
void BM_CrtIntro(benchmark::State& state) {
  const auto& frames = Frames();
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  platform::CrtLook look(static_cast<int>(state.range(2)));
  look.Resize(width, height);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
  std::size_t n = 0;
  for (auto _ : state) {
    const bench::ShownFrame& shown = frames[n++ % frames.size()];
    const platform::VgaPalette palette = platform::DacPalette(shown.dac);
    look.Draw({shown.frame.data(), platform::kVgaWidth, platform::kVgaHeight, palette}, out.data(),
              width);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrtIntro)
    ->Name("CrtIntro")
    ->ArgNames({"w", "h", "threads"})
    ->Args({960, 720, 1})
    ->Args({1600, 1200, 1})
    ->Args({1920, 1440, 1})
    ->Args({1920, 1440, 2})
    ->Unit(benchmark::kMillisecond);

void BM_CrtText(benchmark::State& state) {
  // Every character in the form's colours.
  platform::TextMemory memory;
  for (int cell = 0; cell < platform::kTextRows * platform::kTextColumns; ++cell)
    memory.FillCells(cell * 2, 1, static_cast<std::uint8_t>(cell), cell < 1000 ? 0x1E : 0x07);
  platform::TextFrame frame{};
  platform::RasterizeText(memory, {platform::kTextRows, 0}, {}, platform::TextFont8x16(), frame);
  std::vector<std::array<std::uint8_t, 3>> colours;
  for (const platform::Rgb& c : platform::kVgaTextColours) colours.push_back({c.r, c.g, c.b});
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  platform::CrtLook look(1);
  look.Resize(width, height);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
  for (auto _ : state) {
    look.Draw({frame.data(), platform::kTextFrameWidth, platform::kTextFrameHeight, colours},
              out.data(), width);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrtText)
    ->Name("CrtText")
    ->ArgNames({"w", "h"})
    ->Args({720, 540})
    ->Args({1600, 1200})
    ->Unit(benchmark::kMillisecond);

}  // namespace
