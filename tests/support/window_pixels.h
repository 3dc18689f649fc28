#pragma once
// What an X window shows, for the tests that drive the programs' windows.
// Include after gtest: Xlib's macros (None, Bool, Status) break its headers.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace test_support {

// Whether any pixel of `window` (every second row) has the colour `rgb`.
inline bool WindowShowsColour(Display* x, Window window, unsigned long rgb) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x, window, &attributes)) return false;
  XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool found = false;
  for (int y = 0; y < image->height && !found; y += 2)
    for (int x0 = 0; x0 < image->width && !found; ++x0)
      found = (XGetPixel(image, x0, y) & 0xFFFFFF) == rgb;
  XDestroyImage(image);
  return found;
}

// True once the form's window shows the question bars: their light green
// (55FF55) is on no screen before them.
inline bool ShowsTheQuestionBars(Display* x, Window window) {
  return WindowShowsColour(x, window, 0x55FF55);
}

}  // namespace test_support
