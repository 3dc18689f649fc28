#pragma once
// The bare presenter: the least a client can do to show the intro's frames in
// a 960x720 window through X shared memory, for intro_window_bench to measure
// beside the intro in the same minutes.
//
// The cache lines of the picture that change from one frame to the next, and
// the bands of rows they lie in, are worked out from the intro's own frames
// before the window opens. Then each frame it writes exactly those lines
// whole, with plain stores, hands the bands to the X server (XShmPutImage),
// waits for it to take them (XSync), looks for events once and sleeps to the
// next retrace at 70.086 Hz, as the intro's window does; it does nothing
// else: no change detection, no colours looked up, no toolkit. What the intro
// costs beyond it is what its own way of finding and drawing the changes
// costs; what the bare presenter costs is what any client that writes the
// changed pixels and hands them over pays on this machine at this moment.

namespace bench {

// Runs on $DISPLAY for `frames` frames and then for the 128 frames of the
// intro's fade, and returns the exit status (0, or 1 with a message when the
// window or the shared memory cannot be had).
int RunBarePresenter(int frames);

}  // namespace bench
