// The window on a virtual X server (no GPU): what reaches the X server after
// each frame of the intro is exactly the frame scaled into the window, the
// black bars included, although each frame hands over only what changed.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench/intro_frames.h"
#include "platform/sdl/sdl_vga_window.h"
#include "virtual_x.h"

// After gtest: SDL's window-system header brings in Xlib, whose macros (None,
// Bool, Status) would break gtest's headers.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {
namespace {

SDL_Window* TheWindow() {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  return nullptr;
}

// Counts the pixels of X window `window` that differ from `frame` scaled into
// `picture` (and black around it), reading them back from the server.
int WrongPixels(Display* x, Window window, int width, int height, const SDL_Rect& picture,
                const bench::ShownFrame& frame) {
  PaletteLookup lookup;
  BuildPaletteLookup(frame.dac, lookup);
  std::vector<std::uint32_t> want(static_cast<std::size_t>(width * height), 0xFF000000u);
  ScalePicture(frame.frame, lookup,
               want.data() + static_cast<std::ptrdiff_t>(picture.y) * width + picture.x, width,
               picture.w, picture.h);
  XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return width * height;
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width; ++i) {
      const std::uint32_t got = static_cast<std::uint32_t>(XGetPixel(image, i, y)) & 0xFFFFFF;
      wrong += got != (want[static_cast<std::size_t>(y * width + i)] & 0xFFFFFF) ? 1 : 0;
    }
  }
  XDestroyImage(image);
  return wrong;
}

TEST(SdlOnX11, TheServerHoldsTheScaledFrameAfterEveryFrame) {
  test_support::VirtualX server(::testing::TempDir() + "sdl_x11_xvfb.log", "1600x1200x24");
  if (server.name().empty()) GTEST_SKIP() << "needs Xvfb";
  ::setenv("DISPLAY", server.name().c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  std::string error;
  auto display = SdlVgaWindow::Open(&error);
  ASSERT_NE(display, nullptr) << error;
  // No graphics card behind a virtual X server: the window surface path.
  EXPECT_EQ(display->RendererName(), "window surface");
  SDL_Window* window = TheWindow();
  ASSERT_NE(window, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  Display* x = XOpenDisplay(server.name().c_str());
  ASSERT_NE(x, nullptr);
  // A window the server cannot read back fails the comparison, not the
  // process (Xlib's own handler would exit and leave the server behind).
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

  // The intro's frames, then all its colours one level darker (a fade step).
  std::vector<bench::ShownFrame> frames = bench::IntroFramesUpTo(150);
  bench::ShownFrame darker = frames.back();
  for (std::uint8_t& level : darker.dac) level = level > 0 ? level - 1 : 0;
  frames.push_back(darker);

  display->ModeSet(0x13);
  std::deque<KeyEvent> keys;
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{960, 720}, Size{1280, 720}}) {
    // Wholly on the screen, so that the server can read it back.
    SDL_SetWindowSize(window, size.width, size.height);
    SDL_SetWindowPosition(window, 0, 0);
    const SDL_Rect picture = PictureRect(size.width, size.height);
    int wrong_frames = 0;
    for (std::size_t n = 0; n < frames.size(); ++n) {
      display->Present(frames[n].frame, frames[n].dac);
      display->TakeKeyEvents(keys);
      if (n % 10 != 9 && n + 1 != frames.size()) continue;
      const int wrong =
          WrongPixels(x, info.info.x11.window, size.width, size.height, picture, frames[n]);
      if (wrong != 0)
        ADD_FAILURE() << size.width << "x" << size.height << " frame " << n + 1 << ": " << wrong
                      << " pixels wrong";
      wrong_frames += wrong != 0 ? 1 : 0;
    }
    EXPECT_EQ(wrong_frames, 0);
  }
  XCloseDisplay(x);
  display.reset();
}

// --fullscreen with no window manager: the window is the screen's size and
// shows the whole picture 4:3 in it, not a 960x720 picture zoomed and
// cropped to the screen.
TEST(SdlOnX11, FullscreenWithoutAWindowManagerFillsTheScreen) {
  test_support::VirtualX server(::testing::TempDir() + "sdl_x11_full_xvfb.log", "1024x768x24");
  if (server.name().empty()) GTEST_SKIP() << "needs Xvfb";
  ::setenv("DISPLAY", server.name().c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  WindowSettings options;
  options.fullscreen = true;
  std::string error;
  auto display = SdlVgaWindow::Open(options, &error);
  ASSERT_NE(display, nullptr) << error;
  SDL_Window* window = TheWindow();
  ASSERT_NE(window, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
  Display* x = XOpenDisplay(server.name().c_str());
  ASSERT_NE(x, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  display->ModeSet(0x13);
  const std::vector<bench::ShownFrame> frames = bench::IntroFramesUpTo(3);
  std::deque<KeyEvent> keys;
  for (const bench::ShownFrame& frame : frames) {
    display->Present(frame.frame, frame.dac);
    display->TakeKeyEvents(keys);
  }
  XSync(x, False);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(x, info.info.x11.window, &attributes));
  EXPECT_EQ(attributes.width, 1024);
  EXPECT_EQ(attributes.height, 768);
  // Drawn again whole at the size the window really has.
  display->Present(frames.back().frame, frames.back().dac);
  display->TakeKeyEvents(keys);
  display->Present(frames.back().frame, frames.back().dac);
  EXPECT_EQ(WrongPixels(x, info.info.x11.window, 1024, 768, PictureRect(1024, 768), frames.back()),
            0);
  XCloseDisplay(x);
  display.reset();
}

}  // namespace
}  // namespace platform
