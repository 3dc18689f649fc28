#pragma once
// The program from entry to exit: three screens slide and bounce over the text
// screen, the questionnaire runs over the logo screen, and the closing screen
// plays before the cursor is left on the bottom line.

#include <cstdint>

#include "appform/appform_state.h"
#include "appform/crunched.h"

namespace appform {

// One run of frames from `first_row` to `last_row` inclusive, each a
// (clear,) decode, park, wait.
struct Segment {
  std::int16_t first_row;
  std::int16_t last_row;
  bool clear;
  std::uint16_t wait_ms;
};

void PlaySegment(Appform& app, CrunchedImage image, const Segment& segment);
// Rise from row 25 and bounce twice against the top: 45 frames, 845 ms.
void SlideIn(Appform& app, CrunchedImage image);
// Fall, faster and faster, until only the first row is on row 25: 28 frames, 281 ms.
void SlideOut(Appform& app, CrunchedImage image);

// The whole choreography. Returns the exit code.
int RunAppform(Appform& app);

}  // namespace appform
