/*
 * Animates the screens by redrawing a whole image at one row after another. RunAppform fixes the
 * order of the show, SlideIn and SlideOut feed their tables to PlaySegment, and each frame takes
 * its place from the shared SlideRow and SlideColumn, which must be set before a slide starts.
 */
#include "appform/choreography.h"

#include <array>

#include "appform/art.h"
#include "appform/questionnaire.h"
#include "appform/text_screen.h"

namespace appform {
namespace {

// Both ends of a segment are drawn, so a turning row appears twice: row 12 waits 30 ms, then 20
// ms.
constexpr std::array<Segment, 7> kSlideIn = {{
    {25, 12, false, 30},
    {12, 6, false, 20},
    {6, 1, true, 10},
    {1, 6, true, 20},
    {6, 1, true, 10},
    {1, 3, true, 10},
    {3, 1, true, 5},
}};

constexpr std::array<Segment, 4> kSlideOut = {{
    {1, 5, true, 30},
    {5, 10, true, 15},
    {10, 15, true, 5},
    {15, 25, true, 1},
}};

void DrawFrame(Appform& app, CrunchedImage image, const Segment& segment) {
  if (segment.clear) ClearScreen(app);
  DecodeCrunched(app.pc.video, image, CellOffset(app.SlideRow, app.SlideColumn));
  ParkCursor(app, 80, 25);
  app.pc.Delay(segment.wait_ms);
}

void Rest(Appform& app, std::uint16_t ms) {
  ParkCursor(app, 80, 25);
  app.pc.Delay(ms);
}

}  // namespace

void PlaySegment(Appform& app, CrunchedImage image, const Segment& segment) {
  const int step = segment.last_row >= segment.first_row ? 1 : -1;
  for (app.SlideRow = segment.first_row;;
       app.SlideRow = static_cast<std::int16_t>(app.SlideRow + step)) {
    DrawFrame(app, image, segment);
    // Tested after drawing, so the last row gets its frame and a segment with equal ends still
    // shows one. SlideRow stays on that row afterwards.
    if (app.SlideRow == segment.last_row) break;
  }
}

void SlideIn(Appform& app, CrunchedImage image) {
  for (const Segment& s : kSlideIn) PlaySegment(app, image, s);
}

void SlideOut(Appform& app, CrunchedImage image) {
  for (const Segment& s : kSlideOut) PlaySegment(app, image, s);
}

int RunAppform(Appform& app) {
  app.SlideColumn = 1;
  app.SlideRow = 1;
  SetupTextScreen(app);

  SlideIn(app, InfoScreen());
  Rest(app, 5000);
  SlideOut(app, InfoScreen());

  SlideIn(app, LogoScreen());
  Rest(app, 50);
  RunQuestionnaire(app);
  app.pc.Delay(100);
  // The logo screen is wiped at once rather than slid out.
  ClearScreen(app);

  SlideIn(app, ClosingScreen());
  Rest(app, 5000);
  SlideOut(app, ClosingScreen());

  ParkCursor(app, 0, 24);
  // A reason kept in app.FileError does not change this code; the caller looks at it separately.
  return 0;
}

}  // namespace appform
