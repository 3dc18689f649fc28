#pragma once
// Intro driver: start-up, frame loop and shutdown of intro, with the PC
// operations only it uses (mode set, black palette, fixed colours, keyboard
// hook, fade).
//
//   BuildTables       palette torus, wave ring, glyph strip; still in text mode.
//                     A failed allocation ends the process with exit code 203.
//   SetUpGraphics     mode 13h, keyboard hook, KeyFlag cleared, black palette,
//                     plane, fixed colours, loop state.
//   RunFrameLoop      one frame per pass until a keyboard interrupt was counted.
//   ShutDown          fade, keyboard vector restored, text mode.
// RunIntro does all four and gives the exit code, 0.

#include <array>
#include <cstdint>

#include "intro/intro_state.h"
#include "platform/vga_pc/vga_pc.h"

namespace intro {

inline constexpr std::size_t kPathLength = 144;
inline constexpr int kFadeSteps = 64;

// Direction codes, clockwise from up; any other code stays in place.
enum Direction : std::uint8_t {
  kUp = 1,
  kUpRight = 2,
  kRight = 3,
  kDownRight = 4,
  kDown = 5,
  kDownLeft = 6,
  kLeft = 7,
  kUpLeft = 8,
};

namespace detail {
constexpr std::array<std::uint8_t, kPathLength> MakePathTable() {
  struct Run {
    std::uint8_t code;
    int count;
  };
  constexpr Run kRuns[] = {{kUp, 8},   {kUpRight, 8},  {kRight, 48}, {kDownRight, 8},
                           {kDown, 8}, {kDownLeft, 8}, {kLeft, 48},  {kUpLeft, 8}};
  std::array<std::uint8_t, kPathLength> table{};
  std::size_t n = 0;
  for (const Run& run : kRuns)
    for (int i = 0; i < run.count; ++i) table[n++] = run.code;
  return table;
}
}  // namespace detail

// Codes 1..144 of the walk over the torus, stored at [index - 1]. The steps
// add up to nothing: the walk repeats every 144 frames.
inline constexpr std::array<std::uint8_t, kPathLength> PathTable = detail::MakePathTable();

struct FixedColour {
  std::uint8_t index, red, green, blue;  // raw bytes; the DAC keeps six bits
};

// The logo's four colours and the scroller's eight-row gradient.
inline constexpr std::array<FixedColour, 12> FixedColourTable{{
    {0xBA, 0x00, 0x83, 0xD7},
    {0xC0, 0x32, 0xAB, 0xD7},
    {0xD2, 0x00, 0x00, 0xFF},
    {0xC3, 0x0A, 0x28, 0x34},
    {0x96, 0xED, 0x99, 0x00},
    {0x97, 0xF3, 0x9F, 0x00},
    {0x98, 0xF9, 0xA5, 0x00},
    {0x99, 0xFF, 0xAB, 0x00},
    {0x9A, 0xFF, 0xAB, 0x00},
    {0x9B, 0xF9, 0xA5, 0x00},
    {0x9C, 0xF3, 0x9F, 0x00},
    {0x9D, 0xED, 0x99, 0x00},
}};

// The node one step from `node` in direction `code`.
PaletteNode* StepNode(PaletteNode* node, std::uint8_t code);

// BIOS interrupt 10h, function 00h.
void SetVideoMode(Intro& intro, std::uint8_t mode);
// All 256 DAC entries black, in one burst.
void BlackPalette(Intro& intro);
void LoadFixedColours(Intro& intro);

// Interrupt 09h: chains to the handler found at start-up, then counts.
void KeyboardHandler(platform::VgaPc& pc, void* context);
// Keeps the current interrupt 09h vector in OldKeyboardVector and installs
// `handler` with the intro's state as its data.
void HookKeyboard(Intro& intro, platform::InterruptHandler handler);
void UnhookKeyboard(Intro& intro);

// 64 steps, two retraces each: every DAC value falls by one per step.
void FadeOut(Intro& intro);

void BuildTables(Intro& intro);
void SetUpGraphics(Intro& intro);
// Returns the number of frames shown.
std::uint64_t RunFrameLoop(Intro& intro);
void ShutDown(Intro& intro);
int RunIntro(Intro& intro);

}  // namespace intro
