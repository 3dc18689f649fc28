#pragma once
// SDL's video, started for either program's window.

#include <string>

struct SDL_Window;

namespace platform {

// Starts SDL's video on a display someone can see, for either program's
// window: false, with the reason in *error, when there is none (nothing
// named in DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER, or only a driver
// that shows nothing) or the process has no file descriptors left to reach
// it. Ends with SDL_QuitSubSystem(SDL_INIT_VIDEO) when done.
bool StartVideo(std::string* error);

// A window lost other than by its close button (destroyed by another
// client, the X server gone) ends the process with one line of ours on
// stderr ("<program>: the window is gone (...)") and the exit code last set
// by SetLostWindowExitCode (1 until then), instead of Xlib's own lines and
// exit code 1. exit() still runs the program's cleanup at exit.
void CatchLostWindow(SDL_Window* window);
void SetLostWindowExitCode(int code);

// "<what>: <SDL's reason>" for a window that could not be made. On Windows
// SDL's "Couldn't create window" carries whatever system error was left
// over from before (under wine with no display, "Environment variable not
// found"): there only "<what>" is said.
std::string SdlFailure(const std::string& what);

}  // namespace platform
