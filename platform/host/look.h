#pragma once
// How the screen is drawn on pixel surfaces (the windows, the scaled
// screenshots, the videos, the page): an option of both programs. The look
// itself is platform/crt/crt_look.h.

namespace platform {

enum class Look {
  kSharp,  // square blocks of the screen's pixels, in the right aspect
  kCrt,    // as a VGA monitor showed it: scanlines, mask, bloom
};

}  // namespace platform
