// appform's window with the CRT look, on SDL's dummy video driver.

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pc/vga_text_colours.h"
#include "platform/sdl/sdl_text_window.h"
#include "platform/text_pc/text_screenshot.h"
#include "png_file.h"

namespace platform {
namespace {

// The CRT look in the window is the headless upscale's picture at the same
// size, byte for byte; drawn again whole when the screen changes.
TEST(CrtTextWindow, IsTheUpscalesPicture) {
  WindowSettings options;
  // The size must equal that of the scale 1 PNG below, 720x540, because pixels are compared at the
  // same x and y.
  options.width = 720;
  options.height = 540;
  options.look = Look::kCrt;
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  VirtualClock clock;
  std::string error;
  auto window = SdlTextWindow::Open(options, clock, 0, &error);
  ASSERT_NE(window, nullptr) << error;
  // The surface belongs to the window, so it is not freed here; the one pointer serves both rounds
  // because the window is never resized.
  SDL_Surface* surface = SDL_GetWindowSurface(window->window());
  ASSERT_NE(surface, nullptr);
  TextMemory memory;
  // The cast wraps at 256, so the 2,000 cells run through every character code; the colours change
  // at cell 1000, halfway along row 12.
  for (int cell = 0; cell < 80 * 25; ++cell)
    memory.FillCells(cell * 2, 1, static_cast<std::uint8_t>(cell), cell < 1000 ? 0x1E : 0x07);
  const TextCursor cursor{3, 7};
  for (int round = 0; round < 2; ++round) {
    // The second round overwrites the top row, so a window still showing the first picture would
    // fail.
    if (round == 1) memory.FillCells(0, 80, 'X', 0x4F);
    window->Show(memory, cursor);
    TextFrame frame;
    DrawTextScreen(memory, cursor, 0, frame);
    const std::string path = ::testing::TempDir() + "crt_text-x1.png";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteScaledTextScreenshotPng(fd, path, 1, frame, &error, Look::kCrt)) << error;
    ::close(fd);
    test_support::PngFile png;
    ASSERT_TRUE(test_support::ReadPng(path, png));
    ::unlink(path.c_str());
    ASSERT_EQ(png.width, 720u);
    ASSERT_EQ(png.height, 540u);
    int wrong = 0;
    for (int y = 0; y < 540; ++y)
      for (int x = 0; x < 720; ++x) {
        Uint32 pixel = 0;
        // Rows are stepped by pitch, which may exceed 720 * 4 bytes.
        std::memcpy(&pixel,
                    static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
        Rgb c{};
        SDL_GetRGB(pixel, surface->format, &c.r, &c.g, &c.b);
        // PNG rows are packed at three bytes a pixel: x 1, y 2 starts at (2 * 720 + 1) * 3 = 4323.
        const std::uint8_t* p = png.pixels.data() + (static_cast<std::size_t>(y) * 720 + x) * 3;
        wrong += c.r != p[0] || c.g != p[1] || c.b != p[2] ? 1 : 0;
      }
    EXPECT_EQ(wrong, 0) << "round " << round;
  }
}

}  // namespace
}  // namespace platform
