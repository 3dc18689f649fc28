// The window's options on SDL's dummy video driver: its size and fullscreen
// flag, where the picture goes for each aspect and scale, and a present
// through the thread that keeps in step with the monitor.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_vga_window.h"

namespace platform {
namespace {

constexpr PictureFit kFourByThree{PictureAspect::kFourByThree, false};
constexpr PictureFit kSquare{PictureAspect::kSquarePixels, false};
constexpr PictureFit kWholeFourByThree{PictureAspect::kFourByThree, true};
constexpr PictureFit kWholeSquare{PictureAspect::kSquarePixels, true};

TEST(SdlPictureFit, FitsTheWindowForEachAspectAndScale) {
  struct Case {
    int width, height;
    PictureFit fit;
    SDL_Rect expected;
  };
  const std::vector<Case> cases = {
      {1280, 720, kFourByThree, {160, 0, 960, 720}},
      {960, 720, kSquare, {0, 60, 960, 600}},               // 16:10: bars above and below
      {1920, 1080, kSquare, {96, 0, 1728, 1080}},           // bars left and right
      {1600, 1200, kWholeFourByThree, {0, 0, 1600, 1200}},  // 5x6 blocks, exact 4:3
      {1700, 1300, kWholeFourByThree, {50, 50, 1600, 1200}},
      {960, 720, kWholeFourByThree, {160, 160, 640, 400}},     // 3x4 would be 800 tall
      {1920, 1080, kWholeFourByThree, {320, 40, 1280, 1000}},  // 4x5
      {1920, 1080, kWholeSquare, {160, 40, 1600, 1000}},       // 5x5
      {3840, 2160, kWholeFourByThree, {640, 80, 2560, 2000}},  // 8x10: 9x11 is too tall
      {300, 200, kWholeFourByThree, {16, 0, 267, 200}},        // too small: the plain fit
  };
  for (const Case& c : cases) {
    const SDL_Rect r = PictureRect(c.width, c.height, c.fit);
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                             (c.fit.integer_scale ? " whole" : "") +
                             (c.fit.aspect == PictureAspect::kSquarePixels ? " square" : " 4:3");
    EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}),
              (std::array<int, 4>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
        << what;
  }
}

class WindowSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }

  static std::unique_ptr<SdlVgaWindow> Open(const WindowSettings& options) {
    std::string error;
    auto display = SdlVgaWindow::Open(options, &error);
    EXPECT_NE(display, nullptr) << error;
    return display;
  }
  static SDL_Window* First() {
    for (Uint32 id = 1; id < 64; ++id)
      if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    return nullptr;
  }
};

WindowSettings Options(bool fullscreen, int width, int height, PictureFit fit, bool vsync) {
  WindowSettings options;
  options.fullscreen = fullscreen;
  options.width = width;
  options.height = height;
  options.fit = fit;
  options.vsync = vsync;
  return options;
}

TEST_F(WindowSettingsTest, TheWindowOpensAtTheSizeAskedForOrFullscreen) {
  struct Case {
    const char* name;
    WindowSettings options;
    int width, height;
    bool fullscreen;
  };
  const std::vector<Case> cases = {
      {"default", Options(false, 0, 0, kFourByThree, false), 960, 720, false},
      {"square", Options(false, 0, 0, kSquare, false), 960, 600, false},
      {"sized", Options(false, 1700, 1300, kWholeFourByThree, false), 1700, 1300, false},
      {"fullscreen", Options(true, 0, 0, kFourByThree, false), 0, 0, true},
  };
  for (const Case& c : cases) {
    auto display = Open(c.options);
    ASSERT_NE(display, nullptr) << c.name;
    SDL_Window* window = First();
    ASSERT_NE(window, nullptr) << c.name;
    const Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP,
              c.fullscreen)
        << c.name;
    if (c.width != 0) {
      int width = 0, height = 0;
      SDL_GetWindowSize(window, &width, &height);
      EXPECT_EQ(width, c.width) << c.name;
      EXPECT_EQ(height, c.height) << c.name;
    }
  }
}

std::array<int, 3> PixelAt(SDL_Surface* surface, int x, int y) {
  std::uint8_t r, g, b;
  const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
  SDL_GetRGB(reinterpret_cast<const std::uint32_t*>(row)[x], surface->format, &r, &g, &b);
  return {r, g, b};
}

// A 1700x1300 window with whole multiples: 5x6 blocks, black all round.
TEST_F(WindowSettingsTest, IntegerScaleDrawsExactBlocksBetweenBars) {
  auto display = Open(Options(false, 1700, 1300, kWholeFourByThree, false));
  ASSERT_NE(display, nullptr);
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  frame[0] = 1;                // top-left pixel
  frame[kFrameBytes - 1] = 1;  // bottom-right pixel
  std::array<std::uint8_t, kDacBytes> dac{};
  dac[3] = 63;  // 1: red
  display->ModeSet(0x13);
  display->Present(std::span<const std::uint8_t, kFrameBytes>(frame.data(), kFrameBytes), dac);
  SDL_Surface* surface = SDL_GetWindowSurface(First());
  ASSERT_NE(surface, nullptr);
  const std::array<int, 3> red{255, 0, 0}, black{0, 0, 0};
  int red_pixels = 0;
  for (int y = 0; y < 1300; ++y)
    for (int x = 0; x < 1700; ++x) red_pixels += PixelAt(surface, x, y) == red ? 1 : 0;
  EXPECT_EQ(red_pixels, 2 * 5 * 6);
  EXPECT_EQ(PixelAt(surface, 50, 50), red);
  EXPECT_EQ(PixelAt(surface, 54, 55), red);
  EXPECT_EQ(PixelAt(surface, 55, 50), black);
  EXPECT_EQ(PixelAt(surface, 50, 56), black);
  EXPECT_EQ(PixelAt(surface, 1645, 1244), red);
  EXPECT_EQ(PixelAt(surface, 1649, 1249), red);
}

// With vsync the program runs beside the window: its Present only hands the
// newest frame to the thread that opened the window, which alone calls SDL.
// (The dummy driver's renderer draws in software, named here as a graphics
// card would be picked.)
TEST_F(WindowSettingsTest, VsyncPresentsOnTheWindowsThreadBesideTheProgram) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  auto display = Open(Options(false, 0, 0, kFourByThree, true));
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(display->presents_in_step());
  EXPECT_NE(display->RendererName().find("in step with the monitor"), std::string::npos);
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  std::array<std::uint8_t, kDacBytes> dac{};
  std::thread::id program_thread;
  display->RunBeside([&] {
    program_thread = std::this_thread::get_id();
    display->ModeSet(0x13);
    for (int n = 0; n < 50; ++n)
      display->Present(std::span<const std::uint8_t, kFrameBytes>(frame.data(), kFrameBytes), dac);
  });
  EXPECT_NE(program_thread, std::this_thread::get_id());
  EXPECT_EQ(display->frames_presented(), 50u);
  // The last frame is shown once the program is done, at the latest.
  EXPECT_GE(display->frames_shown(), 1u);
  EXPECT_LE(display->frames_shown(), 50u);
  EXPECT_TRUE(SDL_GetWindowFlags(First()) & SDL_WINDOW_SHOWN);
  // An exception of the program comes out of RunBeside.
  EXPECT_THROW(display->RunBeside([] { throw std::runtime_error("program"); }), std::runtime_error);
  display.reset();
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
}

}  // namespace
}  // namespace platform
