// The bytes the terminal screen writer sends per frame, in each colour mode,
// for a first frame, an unchanged screen, the whole screen slid by a row and
// two bars redrawn (reported as the counter bytes_per_frame), and the time it
// takes to make them.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc/text_display.h"
#include "platform/terminal/colour_mode.h"
#include "platform/terminal/screen_writer.h"

namespace {

using platform::ColourMode;
using platform::ScreenWriter;
using platform::TextMemory;

constexpr platform::TextCursor kParked{25, 80};

void Put(TextMemory& memory, int row, int column, std::uint8_t character, std::uint8_t attribute) {
  memory.Write(row * platform::kTextRowBytes + column * 2, character);
  memory.Write(row * platform::kTextRowBytes + column * 2 + 1, attribute);
}

// A screen like the form's: a background of the group tag in alternating
// colours, a framed block-graphics logo in the middle.
void DrawArt(TextMemory& memory, int first_row) {
  for (int row = 0; row < platform::kTextRows; ++row) {
    const int art = row + first_row;
    for (int column = 0; column < platform::kTextColumns; ++column) {
      std::uint8_t character = static_cast<std::uint8_t>("NuX "[column % 4]);
      std::uint8_t attribute = ((column / 4 + art) % 2) ? 0x5D : 0x4C;
      if (art == 0 || art == 24) {
        character = 0xCD;
        attribute = 0x78;
      } else if (art >= 6 && art <= 18 && column >= 10 && column < 70) {
        const int pattern = (art * 3 + column / 2) % 7;
        character = static_cast<std::uint8_t>("\xdb\xdb\xdf\xdc  \xb1"[pattern]);
        attribute = pattern < 2 ? 0x0F : (pattern < 4 ? 0x07 : 0x08);
      }
      Put(memory, row, column, character, attribute);
    }
  }
}

// Two 45x3 bars like the question and answer bars.
void DrawBars(TextMemory& memory) {
  for (int bar_row : {1, 21})
    for (int row = bar_row; row < bar_row + 3; ++row)
      for (int column = 19; column < 64; ++column) {
        const bool field = row == bar_row + 1 && column >= 23 && column < 60;
        Put(memory, row, column, field ? (column % 2 ? 0xF9 : 0xFA) : 0xC4, field ? 0x0A : 0x78);
      }
}

enum Scene : int { kFirst, kUnchanged, kSlide, kBars };

// Each iteration renders one frame of the scene: the screens it goes between
// alternate, so every frame is the same change.
void BM_ScreenWriterFrame(benchmark::State& state) {
  const auto mode = static_cast<ColourMode>(state.range(0));
  const auto scene = static_cast<Scene>(state.range(1));
  std::array<TextMemory, 2> screens;
  DrawArt(screens[0], scene == kSlide ? 1 : 0);
  DrawArt(screens[1], 0);
  if (scene == kBars) DrawBars(screens[1]);
  if (scene == kFirst || scene == kUnchanged) screens[1] = screens[0];
  ScreenWriter writer(mode, 80, 25);
  std::string out;
  writer.Render(screens[1], kParked, 0, out);
  std::size_t bytes = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    if (scene == kFirst) writer = ScreenWriter(mode, 80, 25);
    out.clear();
    writer.Render(screens[next], kParked, 0, out);
    bytes = out.size();
    next ^= 1;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ScreenWriterFrame)
    ->ArgNames({"mode", "scene"})
    ->ArgsProduct({{static_cast<int>(ColourMode::kDirect), static_cast<int>(ColourMode::k256),
                    static_cast<int>(ColourMode::k16)},
                   {kFirst, kUnchanged, kSlide, kBars}});

}  // namespace
