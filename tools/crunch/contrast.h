#pragma once
// The readability rule for a screen's text: every letter, digit and mark must
// stand out from its background by a minimum luminance contrast, measured in
// the VGA's text-mode colours.

#include <vector>

#include "platform/pc/vga_text_colours.h"
#include "tools/crunch/screen.h"

namespace crunch {

// The contrast ratio of two colours, (L1 + 0.05) / (L2 + 0.05) of their
// relative luminances (sRGB, the lighter first): 1 for equal colours, 21 for
// white on black.
double ContrastRatio(platform::Rgb a, platform::Rgb b);

// The least ratio text may have. The palette's dimmest pairs that still read
// on the screen, dark grey on black (2.8:1) and red on black (2.7:1), pass;
// light cyan on cyan (2.3:1) and light green on cyan (2.2:1) nearly vanish.
inline constexpr double kMinimumTextContrast = 2.5;

// The text cells (printable ASCII, not the blank, the drawing glyphs or the
// blocks) whose colours are too close, one problem for each run of them in a
// row.
std::vector<Problem> CheckContrast(const Screen& screen);

}  // namespace crunch
