// The CRT look is one picture function: the window and the headless
// screenshot's upscale give the same pixels at the same size, byte for byte,
// and the window's picture follows its size.

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/intro_frames.h"
#include "platform/sdl/sdl_vga_window.h"
#include "platform/vga_pc/vga_screenshot.h"
#include "png_file.h"

namespace platform {
namespace {

// The window's surface as red, green, blue bytes: the rectangle given.
std::vector<std::uint8_t> SurfaceRgb(SDL_Surface* surface, const SDL_Rect& rect) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(rect.w) * rect.h * 3);
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = rect.x; x < rect.x + rect.w; ++x) {
      std::uint8_t r, g, b;
      SDL_GetRGB(row[x], surface->format, &r, &g, &b);
      rgb.insert(rgb.end(), {r, g, b});
    }
  }
  return rgb;
}

TEST(CrtSurfaces, WindowAndScreenshotGiveTheSamePixels) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  const bench::ShownFrame shown = bench::IntroFrameAfter(300);

  // The upscale by 5 with the look: 1600x1200.
  const std::string path = ::testing::TempDir() + "crt_surfaces-x5.png";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string error;
  ASSERT_TRUE(WriteScaledScreenshotPng(fd, path, 5, shown.frame, shown.dac, &error, Look::kCrt))
      << error;
  ::close(fd);
  test_support::PngFile png;
  ASSERT_TRUE(test_support::ReadPng(path, png));
  ::unlink(path.c_str());
  ASSERT_EQ(png.width, 1600u);
  ASSERT_EQ(png.height, 1200u);
  ASSERT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);

  // A window whose picture is 1600x1200, between bars.
  WindowSettings options;
  options.width = 1700;
  options.height = 1200;
  options.look = Look::kCrt;
  auto window = SdlVgaWindow::Open(options, &error);
  ASSERT_NE(window, nullptr) << error;
  window->ModeSet(0x13);
  window->Present(shown.frame, shown.dac);
  ASSERT_EQ(window->RendererName(), "window surface");
  SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(1));
  ASSERT_NE(surface, nullptr);
  const SDL_Rect picture = PictureRect(surface->w, surface->h, {});
  ASSERT_EQ(picture.w, 1600);
  ASSERT_EQ(picture.h, 1200);
  const std::vector<std::uint8_t> shown_rgb = SurfaceRgb(surface, picture);
  ASSERT_EQ(shown_rgb.size(), png.pixels.size());
  EXPECT_TRUE(shown_rgb == png.pixels) << "the window's picture differs from the screenshot's";
  // The bars stay black.
  EXPECT_EQ(SurfaceRgb(surface, {0, 0, picture.x, 1200}),
            std::vector<std::uint8_t>(static_cast<std::size_t>(picture.x) * 1200 * 3, 0));
}

}  // namespace
}  // namespace platform
