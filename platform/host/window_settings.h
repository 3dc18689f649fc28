#pragma once
// The settings of a program's window, as the window options ask for them:
// the host's, apart from any window system (platform/sdl/sdl_vga_window.h
// shows the intro with them, sdl_text_window.h the form). The programs take
// the window options in every build, also in one without a window.

#include "platform/host/look.h"

namespace platform {

inline constexpr int kWindowWidth = 960;
inline constexpr int kWindowHeight = 720;

enum class PictureAspect {
  kFourByThree,   // as a VGA monitor shows mode 13h: pixels 1.2 times as tall as wide
  kSquarePixels,  // 320x200 as it is, 16:10
};

// How the picture fills the output.
struct PictureFit {
  PictureAspect aspect = PictureAspect::kFourByThree;
  // Only whole multiples: each frame pixel a x b output pixels, a the largest
  // that fits, b = a for square pixels and round(1.2 a) at 4:3.
  bool integer_scale = false;
};

struct WindowSettings {
  bool fullscreen = false;  // desktop fullscreen
  // The window's size; 0: 960x720 at 4:3, 960x600 with square pixels.
  int width = 0;
  int height = 0;
  PictureFit fit;
  bool vsync = false;
  Look look = Look::kSharp;
};

// The size a window opens at: the one asked for, else 960 pixels wide and as
// tall as the picture wants, 720 at 4:3 and the frame's own shape with square
// pixels (960x600 for the 320x200 screen).
struct WindowSize {
  int width = 0;
  int height = 0;
};
constexpr WindowSize InitialWindowSize(const WindowSettings& options, int frame_width,
                                       int frame_height) {
  if (options.width > 0 && options.height > 0) return {options.width, options.height};
  return {kWindowWidth, options.fit.aspect == PictureAspect::kSquarePixels
                            ? kWindowWidth * frame_height / frame_width
                            : kWindowHeight};
}

}  // namespace platform
