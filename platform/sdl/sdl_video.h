#pragma once
// SDL's video, started for either program's window.

#include <string>

namespace platform {

// Starts SDL's video on a display someone can see, for either program's
// window: false, with the reason in *error, when there is none (nothing
// named in DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER, or only a driver
// that shows nothing) or the process has no file descriptors left to reach
// it. Ends with SDL_QuitSubSystem(SDL_INIT_VIDEO) when done.
bool StartVideo(std::string* error);

}  // namespace platform
