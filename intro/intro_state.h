#pragma once
// Everything intro keeps while it runs, in one plain struct that the program
// owns and hands to every procedure. The heap structures (palette torus, wave
// ring) live on the PC's heap and are reached through the links held here.

#include <array>
#include <cstdint>
#include <span>

#include "intro/frame_composer.h"
#include "intro/glyph_strip.h"
#include "intro/palette_torus.h"
#include "intro/wave_ring.h"
#include "platform/vga_pc/vga_pc.h"

namespace intro {

using LogoImage = std::span<const std::uint8_t, kLogoBytes>;

struct Intro {
  // The shipped logo and message; tests may put others in their place.
  explicit Intro(platform::VgaPc& pc_);

  platform::VgaPc& pc;

  // Constant data: 30 rows of 220 colour indices; 214 characters and a 0.
  LogoImage LogoBitmap;
  MessageText ScrollMessage;

  // Palette torus and wave ring, once built.
  PaletteNode* TorusOrigin = nullptr;
  WaveNode* WaveRingHead = nullptr;

  // The pre-rendered message.
  GlyphStripImage GlyphStrip{};

  // What the frame composer steps.
  WaveTable WorkingWave{};
  std::int16_t LogoPhase = 0;       // 0..30 rows below the highest position
  std::uint8_t PhaseDirection = 0;  // 0 while LogoPhase rises, 1 while it falls
  std::int16_t ScrollColumn = 0;    // 0..1711: the strip column that enters next

  // The driver's own.
  PaletteNode* CurrentNode = nullptr;
  std::int16_t PathIndex = 1;  // 1..144
  WaveNode* CurrentWaveNode = nullptr;
  // Keyboard interrupts since it was cleared, modulo 256. Written by
  // KeyboardHandler, which the PC calls on this same thread.
  std::uint8_t KeyFlag = 0;
  platform::InterruptVector OldKeyboardVector{};
  std::array<std::uint8_t, platform::kDacBytes> FadeBuffer{};
};

}  // namespace intro
