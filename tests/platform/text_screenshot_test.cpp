// Pictures of the text screen: the screen kept at a moment of the clock, and
// the PNG files read back.

#include "platform/text_pc/text_screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/font/text_font.h"
#include "platform/headless/headless_text.h"
#include "platform/pc/vga_text_colours.h"
#include "platform/png/indexed_png.h"
#include "png_file.h"

namespace platform {
namespace {

// Screens A, B and C shown at 0, 100 ms and 200 ms; each is its character in
// the top-left cell, blinking, and beside it steady.
struct ShowRun {
  VirtualClock clock{5'000'000};  // the origin need not be 0
  NullTextDisplay inner;
  const Micros origin = 5'000'000;
  TextMemory Screen(char c) {
    TextMemory memory;
    memory.Write(0, static_cast<std::uint8_t>(c));
    memory.Write(1, 0x8F);
    memory.Write(2, static_cast<std::uint8_t>(c));
    memory.Write(3, 0x0F);
    return memory;
  }
  TextFrame Expected(char c, Micros since_origin) {
    TextFrame frame{};
    DrawTextScreen(Screen(c), TextCursor{25, 80}, since_origin, frame);
    return frame;
  }
  const TextFrame* SnapshotAt(Micros at) {
    display = std::make_unique<SnapshotTextDisplay>(inner, clock, origin, origin + at);
    clock = VirtualClock(origin);
    const char screens[] = {'A', 'B', 'C'};
    for (int i = 0; i < 3; ++i) {
      clock.SleepUntil(origin + i * 100'000);
      display->Show(Screen(screens[i]), TextCursor{25, 80});
    }
    return display->Snapshot();
  }
  std::unique_ptr<SnapshotTextDisplay> display;
};

TEST(SnapshotTextDisplay, KeepsTheScreenThatStoodAtTheMoment) {
  struct Case {
    Micros at;
    char screen;
  };
  // A blinking character is seen from frame 0 to 15 (0 to 228 ms), hidden
  // from frame 16 to 31.
  const Case cases[] = {{0, 'A'},       {99'999, 'A'},  {100'000, 'B'}, {150'000, 'B'},
                        {200'000, 'C'}, {228'000, 'C'}, {229'000, 'C'}, {10'000'000, 'C'}};
  for (const Case& c : cases) {
    ShowRun run;
    const TextFrame* frame = run.SnapshotAt(c.at);
    ASSERT_NE(frame, nullptr) << c.at;
    EXPECT_EQ(*frame, run.Expected(c.screen, c.at)) << c.at;
    EXPECT_NE(*frame, run.Expected(c.screen == 'A' ? 'B' : 'A', c.at)) << c.at;
  }
  ShowRun run;
  const TextFrame* hidden = run.SnapshotAt(229'000);
  TextFrame steady_only{};
  TextMemory memory = run.Screen('C');
  memory.Write(0, ' ');
  DrawTextScreen(memory, TextCursor{25, 80}, 0, steady_only);
  EXPECT_EQ(*hidden, steady_only) << "the blinking character in its off phase";
}

class PngFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("text_png_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(PngFiles, TheFrameAndItsUpscaleReadBack) {
  // Every colour once: row r of the frame is colour r % 16.
  TextFrame frame{};
  for (int y = 0; y < kTextFrameHeight; ++y)
    for (int x = 0; x < kTextFrameWidth; ++x) frame[y * kTextFrameWidth + x] = y % 16;
  std::string error;
  const std::string raw = (dir_ / "raw.png").string();
  const std::string scaled = (dir_ / "raw-x2.png").string();
  ASSERT_TRUE(WriteTextScreenshotPng(raw, frame, &error)) << error;
  ASSERT_TRUE(WriteScaledTextScreenshotPng(scaled, 2, frame, &error)) << error;
  EXPECT_EQ(ScaledScreenshotPath(raw, 2), scaled);

  test_support::PngFile png;
  ASSERT_TRUE(test_support::ReadPng(raw, png));
  EXPECT_EQ(png.width, 720u);
  EXPECT_EQ(png.height, 400u);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.per_unit_x, 27u) << "a pixel of 720x400 shown 4:3 is 27 tall to 20 wide";
  EXPECT_EQ(png.per_unit_y, 20u);
  ASSERT_EQ(png.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(png.palette[i].red, kVgaTextColours[i].r) << i;
    EXPECT_EQ(png.palette[i].green, kVgaTextColours[i].g) << i;
    EXPECT_EQ(png.palette[i].blue, kVgaTextColours[i].b) << i;
  }
  EXPECT_EQ(png.palette[6].green, 0x55) << "brown, not dark yellow";
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), png.pixels.begin(), png.pixels.end()));

  test_support::PngFile up;
  ASSERT_TRUE(test_support::ReadPng(scaled, up));
  EXPECT_EQ(up.width, 1440u);
  EXPECT_EQ(up.height, 1080u);
  EXPECT_EQ(up.per_unit_x, up.per_unit_y);
  // Each frame row becomes 2.7 rows on average: 540 rows for 200 frame rows,
  // every one of them at least 2 rows, in order.
  std::vector<int> rows_of(400, 0);
  int last = 0;
  for (std::uint32_t y = 0; y < up.height; ++y) {
    const std::uint8_t colour = up.pixels[y * up.width];
    for (std::uint32_t x = 0; x < up.width; ++x) ASSERT_EQ(up.pixels[y * up.width + x], colour);
    // The row's source: the first frame row at or after `last` with this colour.
    while (last % 16 != colour) ++last;
    ASSERT_LT(last, 400);
    ++rows_of[last];
  }
  for (int r = 0; r < 400; ++r) {
    EXPECT_GE(rows_of[r], 2) << r;
    EXPECT_LE(rows_of[r], 3) << r;
  }
}

}  // namespace
}  // namespace platform
