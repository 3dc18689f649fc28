#include "platform/sdl/sdl_video.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#if NUX_WITH_X11
#include <X11/Xlib.h>
#include <errno.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/charset/printable.h"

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

// The exit code of a process whose window is lost, read by Xlib's handlers,
// which take no argument of ours.
std::atomic<int> g_lost_exit_code{1};

#if NUX_WITH_X11
// Ends the process with one line of ours: Xlib's own handlers print several
// and exit with 1 whatever happened to the program's files.
[[noreturn]] void WindowLost(const char* how) {
  const std::string line =
      std::string(program_invocation_short_name) + ": the window is gone (" + how + ")\n";
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nowhere left to say it.
  }
  std::exit(g_lost_exit_code.load());
}
#endif

}  // namespace

void SetLostWindowExitCode(int code) { g_lost_exit_code.store(code); }

// Any request the X server refuses is about the window (a client destroyed
// it); the connection closing is the server gone.
void CatchLostWindow(SDL_Window* window) {
#if NUX_WITH_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSetErrorHandler([](Display*, XErrorEvent*) -> int { WindowLost("the X server refused it"); });
  XSetIOErrorHandler([](Display*) -> int { WindowLost("the X server closed the connection"); });
#else
  (void)window;
#endif
}

std::string SdlFailure(const std::string& what) {
  const std::string reason = SDL_GetError();
#ifdef _WIN32
  if (reason.starts_with("Couldn't create window")) return what;
#endif
  return reason.empty() ? what : what + ": " + reason;
}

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
  // Only X11 is named (DISPLAY without WAYLAND_DISPLAY): SDL is held to
  // it, so that a display out of reach is said in one line of ours, not
  // after the Wayland library's own line about its runtime directory.
#if !defined(_WIN32) && !defined(__APPLE__)
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const bool x11_only =
      !driver_named && x11 != nullptr && *x11 != '\0' && (wayland == nullptr || *wayland == '\0');
#else
  const char* x11 = "";
  const bool x11_only = false;  // the system's own windows, whatever DISPLAY says
#endif
  if (x11_only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (x11_only)
      return no_display("cannot reach the X display \"" + Printable(x11) + "\" named in DISPLAY");
    return no_display(std::string("no display for the window: ") + SDL_GetError());
  }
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
