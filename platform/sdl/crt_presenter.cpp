/*
 * Draws the CRT look into 32-bit pixels and switches it off for good when the layout is unknown or
 * the drawing too slow. DrawIntoSurface works out the pointer, pitch and format from an SDL
 * surface for DrawPixels, which draws and keeps the time.
 */
#include "platform/sdl/crt_presenter.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace platform {

bool CrtPresenter::DrawIntoSurface(const CrtScreen& screen, SDL_Surface* surface,
                                   const SDL_Rect& rect) {
  if (!active_) return false;
  // The layouts of 32-bit surfaces: red high (xRGB, SDL's usual) or low (xBGR).
  CrtPixelFormat format;
  switch (surface->format->format) {
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_RGB888:
      format = kCrtArgb;
      break;
    case SDL_PIXELFORMAT_ABGR8888:
    case SDL_PIXELFORMAT_BGR888:
      format = kCrtRgbaBytes;
      break;
    default:
      GiveUp("the window's pixels have a layout it does not draw");
      return false;
  }
  // SDL's pitch is in bytes, DrawPixels' in pixels.
  const int pitch = surface->pitch / 4;
  auto* top_left = static_cast<std::uint32_t*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(rect.y) * pitch + rect.x;
  DrawPixels(screen, top_left, pitch, rect.w, rect.h, format);
  return true;
}

void CrtPresenter::DrawPixels(const CrtScreen& screen, std::uint32_t* pixels, int pitch, int width,
                              int height, const CrtPixelFormat& format) {
  // Times taken at another size would distort the average, so the count starts afresh.
  if (width != look_.width() || height != look_.height()) {
    look_.Resize(width, height);
    timed_ = 0;
    spent_ = {};
  }
  const auto start = std::chrono::steady_clock::now();
  look_.Draw(screen, pixels, pitch, format);
  spent_ += std::chrono::steady_clock::now() - start;
  if (++timed_ < kTimedPictures) return;
  // The limit for 32 pictures is 32 x 7,135 = 228,320 microseconds. The picture that exceeds it is
  // already drawn, so DrawIntoSurface still returns true for it and false from the next.
  if (spent_ > kBudget * kTimedPictures)
    GiveUp("is too slow here at " + std::to_string(width) + "x" + std::to_string(height));
  timed_ = 0;
  spent_ = {};
}

void CrtPresenter::GiveUp(const std::string& why) {
  if (!active_) return;
  active_ = false;
  std::fprintf(stderr, "%s: the CRT look %s: drawn sharp from now on\n", program_.c_str(),
               why.c_str());
}

}  // namespace platform
