#include "platform/sdl/sdl_video.h"

#include <SDL2/SDL.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

// True when the process cannot open one more descriptor, or has fewer than
// a window needs (a connection to the display, its shared memory, a few
// more) below its limit.
bool ShortOfDescriptors() {
#ifdef _WIN32
  return false;  // Windows has no such limit on a process's handles
#else
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe < 0) return errno == EMFILE || errno == ENFILE;
  ::close(probe);
  rlimit limit{};
  return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
         static_cast<rlim_t>(probe) + 8 > limit.rlim_cur;
#endif
}

}  // namespace

bool StartVideo(std::string* error) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool driver_named = asked != nullptr && *asked != '\0';
#if !defined(_WIN32) && !defined(__APPLE__)
  // X11 and Wayland: without either variable there is no display to open.
  if (!driver_named && SDL_getenv("DISPLAY") == nullptr &&
      SDL_getenv("WAYLAND_DISPLAY") == nullptr) {
    if (error != nullptr)
      *error = "no display for the window (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
#endif
  // SDL says only that no video device is there, or falls back to a driver
  // that shows nothing: a display out of reach for want of descriptors is
  // said as such.
  const auto no_display = [error](const std::string& what) {
    if (error != nullptr) {
      *error = ShortOfDescriptors()
                   ? std::string(std::strerror(EMFILE)) +
                         " (the limit on open file descriptors leaves none for the display)"
                   : what;
    }
    return false;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return no_display(std::string("no display for the window: ") + SDL_GetError());
  // Without a display SDL falls back to drivers that show nothing. A window
  // nobody can see is no window, unless such a driver was asked for by name.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !driver_named) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return no_display("no display for the window");
  }
  return true;
}

}  // namespace platform
