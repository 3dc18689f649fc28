#pragma once
// The CRT look (platform/crt/crt_look.h) in a window: the whole picture drawn
// into the window's surface, or a texture for a renderer, at the size of the
// picture's rectangle, by this thread and one beside it.
//
// The look never slows the PC. Each picture's drawing is timed, and when 32
// pictures in a row took more than half the time between two retraces on
// average, the look is given up for the rest of the run: one line on stderr
// says so ("intro: the CRT look is too slow here at 1920x1440: drawn sharp
// from now on") and the window draws sharp.

#include <SDL2/SDL_rect.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/crt/crt_look.h"

struct SDL_Surface;

namespace platform {

class CrtPresenter {
 public:
  explicit CrtPresenter(std::string_view program) : program_(program) {}

  // False once the look is given up (or for a surface of a layout it cannot
  // draw into): draw sharp instead.
  bool active() const { return active_; }

  // Draws `screen` into `rect` of a 32-bit surface whose pixels are locked.
  // False when it did not (the look is no longer active).
  bool DrawIntoSurface(const CrtScreen& screen, SDL_Surface* surface, const SDL_Rect& rect);
  // Draws `screen` at `width` x `height` into 32-bit ARGB pixels, `pitch`
  // pixels a row (a locked texture's).
  void DrawPixels(const CrtScreen& screen, std::uint32_t* pixels, int pitch, int width, int height,
                  const CrtPixelFormat& format = kCrtArgb);

  // The most a picture may take on average: half the time between retraces.
  static constexpr std::chrono::microseconds kBudget{7'135};
  static constexpr int kTimedPictures = 32;

 private:
  void GiveUp(const std::string& why);

  std::string program_;
  CrtLook look_{2};
  bool active_ = true;
  int timed_ = 0;
  std::chrono::steady_clock::duration spent_{};
};

}  // namespace platform
