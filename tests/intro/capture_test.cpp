// Recordings of in-process runs on the headless PC: the GIF read back with
// giflib against the frames the display was shown.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "intro/driver.h"
#include "machine.h"
#include "platform/capture/gif_recorder.h"
#include "platform/capture/open_recorder.h"
#include "platform/capture/vga_recording.h"
#include "platform/vga_pc/vga_raster.h"
#include "platform/vga_pc/vga_screenshot.h"

namespace intro {
namespace {

struct Shown {
  std::int64_t retrace;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> palette;  // widened
};

// Keeps a copy of every frame it is handed.
class CollectingRecorder final : public platform::FrameRecorder {
 public:
  void Picture(std::int64_t retrace, std::span<const std::uint8_t> frame,
               std::span<const std::uint8_t, platform::kDacBytes> palette) override {
    frames.push_back({retrace, {frame.begin(), frame.end()}, {palette.begin(), palette.end()}});
  }
  bool Finish(std::string*) override { return true; }
  void Abandon(const std::string&) override {}
  std::vector<Shown> frames;
};

// A whole run of `frames` frames and the fade, every presented frame handed
// to `recorder`.
void RunRecorded(std::uint64_t frames, platform::FrameRecorder& recorder) {
  auto machine = test::MakeMachine();
  machine->display.script.AtRetrace(frames, platform::kEscapePress);
  platform::RecordingVgaDisplay recording(machine->display, recorder, machine->pc.retrace_timer(),
                                          machine->clock);
  machine->pc.ConnectDisplay(recording);
  BuildTables(machine->intro);
  SetUpGraphics(machine->intro);
  RunFrameLoop(machine->intro);
  ShutDown(machine->intro);
}

// Retrace n begins at line 449 n + 412, at 70.086 * 449 lines a second.
std::int64_t Centiseconds(std::int64_t retrace) {
  return std::llround(100.0 * static_cast<double>(retrace * 449 + 412) / (70.086 * 449));
}

bool SameColours(const Shown& shown, const SavedImage& image, const ColorMapObject& map) {
  for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
    const GifColorType& c = map.Colors[image.RasterBits[i]];
    const std::uint8_t* want = shown.palette.data() + std::size_t{shown.pixels[i]} * 3;
    if (c.Red != want[0] || c.Green != want[1] || c.Blue != want[2]) return false;
  }
  return true;
}

struct Gif {
  GifFileType* file = nullptr;
  ~Gif() {
    int code = 0;
    if (file != nullptr) DGifCloseFile(file, &code);
  }
};

int DelayOf(const SavedImage& image) {
  GraphicsControlBlock control{};
  for (int i = 0; i < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& block = image.ExtensionBlocks[i];
    if (block.Function == GRAPHICS_EXT_FUNC_CODE &&
        DGifExtensionToGCB(static_cast<std::size_t>(block.ByteCount), block.Bytes, &control) ==
            GIF_OK)
      return control.DelayTime;
  }
  return -1;
}

// The GIF of a run of 40 frames and the 64-step fade, against the 168 frames
// the display was shown: every second one taken, delays from the PC's clock,
// each frame in its own DAC colours, look-alikes merged.
TEST(GifRecording, EverySecondRetraceInItsOwnColoursWithTrueDelays) {
  CollectingRecorder shown;
  RunRecorded(40, shown);
  ASSERT_EQ(shown.frames.size(), 40u + 2 * kFadeSteps);
  for (std::size_t i = 1; i < shown.frames.size(); ++i)
    ASSERT_EQ(shown.frames[i].retrace, shown.frames[i - 1].retrace + 1);

  const std::string path = ::testing::TempDir() + "capture_test_run.gif";
  std::filesystem::remove(path);
  {
    // The machine's clock starts at 0, and its retrace timer with it.
    const platform::RetraceTimer timer(0);
    std::string error;
    auto gif = platform::OpenRecorder(path, timer, &error);
    ASSERT_NE(gif, nullptr) << error;
    RunRecorded(40, *gif);
    ASSERT_TRUE(gif->Finish(&error)) << error;
  }

  Gif gif;
  int code = 0;
  gif.file = DGifOpenFileName(path.c_str(), &code);
  ASSERT_NE(gif.file, nullptr) << GifErrorString(code);
  ASSERT_EQ(DGifSlurp(gif.file), GIF_OK);
  EXPECT_EQ(gif.file->SWidth, 320);
  EXPECT_EQ(gif.file->SHeight, 200);

  // The frames taken: every second retrace from the first.
  std::vector<const Shown*> taken;
  for (std::size_t i = 0; i < shown.frames.size(); i += 2) taken.push_back(&shown.frames[i]);
  const std::int64_t last_end = Centiseconds(taken.back()->retrace + 2);

  // Each GIF frame stands for one taken frame and the look-alikes after it;
  // its delay is the sum of theirs, each 2 or 3 centiseconds.
  std::size_t next = 0;
  std::int64_t total = 0;
  for (int k = 0; k < gif.file->ImageCount; ++k) {
    const SavedImage& image = gif.file->SavedImages[k];
    ASSERT_EQ(image.ImageDesc.Width, 320);
    ASSERT_EQ(image.ImageDesc.Height, 200);
    ASSERT_NE(image.ImageDesc.ColorMap, nullptr) << "frame " << k;
    ASSERT_EQ(image.ImageDesc.ColorMap->ColorCount, 256);
    ASSERT_LT(next, taken.size());
    const Shown& first = *taken[next];
    EXPECT_TRUE(std::equal(first.pixels.begin(), first.pixels.end(), image.RasterBits))
        << "frame " << k;
    for (int i = 0; i < 256; ++i) {
      const GifColorType& c = image.ImageDesc.ColorMap->Colors[i];
      ASSERT_EQ((std::array<int, 3>{c.Red, c.Green, c.Blue}),
                (std::array<int, 3>{first.palette[3 * i], first.palette[3 * i + 1],
                                    first.palette[3 * i + 2]}))
          << "frame " << k << " colour " << i;
    }
    std::int64_t covered = 0;
    do {
      const std::int64_t start = Centiseconds(taken[next]->retrace);
      const std::int64_t end =
          next + 1 < taken.size() ? Centiseconds(taken[next + 1]->retrace) : last_end;
      EXPECT_TRUE(end - start == 2 || end - start == 3) << end - start;
      covered += end - start;
      ++next;
    } while (next < taken.size() && SameColours(*taken[next], image, *image.ImageDesc.ColorMap));
    EXPECT_EQ(DelayOf(image), covered) << "frame " << k;
    total += DelayOf(image);
  }
  EXPECT_EQ(next, taken.size());
  EXPECT_EQ(total, last_end - Centiseconds(taken.front()->retrace));
}

// Frames that look alike, whatever their indices, become one; odd retraces
// are not taken.
TEST(GifRecording, LookAlikesMergeIntoOneLongerFrame) {
  struct Step {
    std::uint8_t index;  // every pixel
    std::uint8_t red;    // that entry's red level; the others stay black
  };
  // Taken at retraces 0, 2, 4, ...; the odd ones show something else.
  const std::vector<Step> taken = {{1, 63}, {1, 63}, {2, 63}, {1, 20}, {1, 20}, {3, 5}};
  const std::string path = ::testing::TempDir() + "capture_test_merge.gif";
  std::filesystem::remove(path);
  const platform::RetraceTimer timer(0);
  std::string error;
  auto gif = platform::OpenRecorder(path, timer, &error);
  ASSERT_NE(gif, nullptr) << error;
  std::vector<std::uint8_t> pixels(platform::kFrameBytes);
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  for (std::size_t n = 0; n < 2 * taken.size(); ++n) {
    const Step step = n % 2 == 0 ? taken[n / 2] : Step{9, 40};
    std::fill(pixels.begin(), pixels.end(), step.index);
    dac.fill(0);
    dac[3 * step.index] = step.red;
    gif->Frame(static_cast<std::int64_t>(n),
               std::span<const std::uint8_t, platform::kFrameBytes>(pixels.data(), pixels.size()),
               dac);
  }
  ASSERT_TRUE(gif->Finish(&error)) << error;

  Gif read;
  int code = 0;
  read.file = DGifOpenFileName(path.c_str(), &code);
  ASSERT_NE(read.file, nullptr) << GifErrorString(code);
  ASSERT_EQ(DGifSlurp(read.file), GIF_OK);
  struct Expected {
    std::uint8_t index, red;
    std::int64_t from, to;  // retraces
  };
  const std::vector<Expected> expected = {{1, 63, 0, 6}, {1, 20, 6, 10}, {3, 5, 10, 12}};
  ASSERT_EQ(read.file->ImageCount, static_cast<int>(expected.size()));
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const SavedImage& image = read.file->SavedImages[k];
    EXPECT_EQ(image.RasterBits[0], expected[k].index) << k;
    EXPECT_EQ(image.ImageDesc.ColorMap->Colors[expected[k].index].Red,
              platform::WidenDacLevel(expected[k].red))
        << k;
    EXPECT_EQ(DelayOf(image), Centiseconds(expected[k].to) - Centiseconds(expected[k].from)) << k;
  }
}

}  // namespace
}  // namespace intro

namespace intro {
namespace {

// A process stopped for 30 s and continued (SIGCONT) does not record the 30 s:
// the first frame after it follows the last one before it, retrace after
// retrace. Nor does a slow host: each frame presented is the next retrace
// the PC saw, so a windowed recording has the frames of a headless one.
TEST(RecordingDisplay, LeavesOutTheTimeTheProcessWasStoppedOrTheHostFellBehind) {
  auto machine = test::MakeMachine();
  CollectingRecorder recorder;
  platform::RecordingVgaDisplay recording(machine->display, recorder, machine->pc.retrace_timer(),
                                          machine->clock);
  static const std::array<std::uint8_t, platform::kFrameBytes> pixels{};
  static const std::array<std::uint8_t, platform::kDacBytes> colours{};
  const platform::RetraceTimer& timer = machine->pc.retrace_timer();
  // Just after the start of retrace n.
  auto present_at = [&](std::int64_t n) {
    machine->clock.Advance(timer.EdgeTime(2 * n) + 10 - machine->clock.Now());
    recording.Present(pixels, colours);
  };
  present_at(1);
  present_at(2);
  // What a continue after a stop delivers (the stop itself would stop the test).
  ASSERT_EQ(::kill(::getpid(), SIGCONT), 0);
  present_at(2 + 30 * 70);  // 30 s later
  present_at(3 + 30 * 70);
  present_at(10 + 30 * 70);  // a slow host, no stop: 7 retraces later
  std::vector<std::int64_t> numbers;
  for (const Shown& shown : recorder.frames) numbers.push_back(shown.retrace);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace intro
