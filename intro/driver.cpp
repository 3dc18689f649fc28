/*
 * Runs the intro from table building to the return to text mode, with the shared Intro object as
 * its only state. SetUpGraphics starts from the ring and torus that BuildTables prepares.
 * RunFrameLoop then moves through the torus and draws until KeyboardHandler, called as an
 * interrupt, has raised KeyFlag. ShutDown undoes the set-up.
 */
#include "intro/driver.h"

#include <algorithm>

#include "intro/checkerboard_plane.h"
#include "intro/frame_composer.h"
#include "intro/glyph_strip.h"
#include "intro/palette_torus.h"
#include "intro/wave_ring.h"

namespace intro {

PaletteNode* StepNode(PaletteNode* node, std::uint8_t code) {
  switch (code) {
    case kUp:
      return node->up;
    case kUpRight:
      return node->up->right;
    case kRight:
      return node->right;
    case kDownRight:
      return node->down->right;
    case kDown:
      return node->down;
    case kDownLeft:
      return node->down->left;
    case kLeft:
      return node->left;
    case kUpLeft:
      return node->up->left;
    default:
      return node;
  }
}

void SetVideoMode(Intro& intro, std::uint8_t mode) { intro.pc.SetVideoMode(mode); }

void BlackPalette(Intro& intro) {
  static constexpr std::array<std::uint8_t, platform::kDacBytes> kBlack{};
  intro.pc.Out(platform::kDacWriteIndexPort, 0);
  intro.pc.OutBurst(platform::kDacDataPort, kBlack);
}

void LoadFixedColours(Intro& intro) {
  for (const FixedColour& colour : FixedColourTable) {
    intro.pc.Out(platform::kDacWriteIndexPort, colour.index);
    intro.pc.Out(platform::kDacDataPort, colour.red);
    intro.pc.Out(platform::kDacDataPort, colour.green);
    intro.pc.Out(platform::kDacDataPort, colour.blue);
  }
}

void KeyboardHandler(platform::VgaPc& pc, void* context) {
  Intro& intro = *static_cast<Intro*>(context);
  pc.CallInterrupt(intro.OldKeyboardVector);  // the BIOS stores the key
  intro.KeyFlag += 1;
}

void HookKeyboard(Intro& intro, platform::InterruptHandler handler) {
  intro.OldKeyboardVector = intro.pc.GetInterruptVector(platform::kKeyboardInterrupt);
  // The vector holds a pointer to `intro`, which must outlive the hook. Hooking twice without
  // unhooking would save KeyboardHandler as the old vector, and it would then call itself without
  // end.
  intro.pc.SetInterruptVector(platform::kKeyboardInterrupt, {handler, &intro});
}

void UnhookKeyboard(Intro& intro) {
  intro.pc.SetInterruptVector(platform::kKeyboardInterrupt, intro.OldKeyboardVector);
}

void FadeOut(Intro& intro) {
  platform::VgaPc& pc = intro.pc;
  // DAC values have six bits, at most 63, so 64 steps bring any colour to 0. The test for 0 below
  // stops a dark value from wrapping to 255.
  for (int step = 0; step < kFadeSteps; ++step) {
    WaitRetraceEnd(pc);
    pc.Out(platform::kDacReadIndexPort, 0);
    pc.InBurst(platform::kDacDataPort, intro.FadeBuffer);
    for (std::uint8_t& value : intro.FadeBuffer)
      if (value != 0) value -= 1;
    WaitRetraceEnd(pc);
    pc.Out(platform::kDacWriteIndexPort, 0);
    pc.OutBurst(platform::kDacDataPort, intro.FadeBuffer);
  }
}

void BuildTables(Intro& intro) {
  BuildPaletteTorus(intro);
  BuildWaveRing(intro);
  BuildGlyphStrip(intro);
}

void SetUpGraphics(Intro& intro) {
  SetVideoMode(intro, platform::kMode13h);
  HookKeyboard(intro, &KeyboardHandler);
  intro.KeyFlag = 0;
  // Black before the plane is drawn, so its drawing is not seen. The fixed colours come
  // afterwards, as this would erase them; their indices start at 0x96 = 150, above the plane's
  // 1..128, which stays black.
  BlackPalette(intro);
  DrawPlane(intro.pc.frame());
  LoadFixedColours(intro);
  intro.ScrollColumn = 0;
  intro.CurrentWaveNode = intro.WaveRingHead;
  for (int i = 0; i < 5; ++i) intro.CurrentWaveNode = intro.CurrentWaveNode->next;
  intro.WorkingWave = intro.CurrentWaveNode->table;
  intro.PhaseDirection = 0;
  intro.LogoPhase = 0;
  intro.PathIndex = 1;
  intro.CurrentNode = intro.TorusOrigin;
}

std::uint64_t RunFrameLoop(Intro& intro) {
  std::uint64_t frames = 0;
  do {
    // Advanced before use: the first frame takes code 2 of the path, and code 1 comes in frame
    // 144, after the wrap. The loop tests KeyFlag last, so at least one frame is shown.
    intro.PathIndex = intro.PathIndex + 1;
    if (intro.PathIndex > static_cast<std::int16_t>(kPathLength)) intro.PathIndex = 1;
    intro.CurrentNode = StepNode(intro.CurrentNode, PathTable[intro.PathIndex - 1]);
    ComposeFrame(intro, *intro.CurrentNode);
    ++frames;
    // The wave is changed only when ComposeFrame leaves LogoPhase at 0; the new table is first
    // used in the next frame.
    if (intro.LogoPhase == 0) {
      intro.PhaseDirection = 0;
      intro.CurrentWaveNode = intro.CurrentWaveNode->next;
      intro.WorkingWave = intro.CurrentWaveNode->table;
    }
  } while (intro.KeyFlag == 0);
  return frames;
}

void ShutDown(Intro& intro) {
  // The fade needs the graphics palette still in place, so it runs before the mode change.
  FadeOut(intro);
  UnhookKeyboard(intro);
  SetVideoMode(intro, platform::kTextMode03h);
}

int RunIntro(Intro& intro) {
  BuildTables(intro);
  SetUpGraphics(intro);
  RunFrameLoop(intro);
  ShutDown(intro);
  return 0;
}

}  // namespace intro
