#pragma once
// An intro on a headless mode 13h PC with a virtual clock, and ways into its
// heap structures by torus position and ring position.

#include <array>
#include <cstdint>
#include <memory>

#include "intro/intro_state.h"
#include "platform/headless/headless_vga.h"
#include "platform/pc/clock.h"
#include "platform/vga_pc/vga_pc.h"

namespace intro::test {

struct Machine {
  explicit Machine(platform::VgaPcOptions options = {})
      : display(clock), pc(clock, display, options), intro(pc) {}
  platform::VirtualClock clock;
  platform::HeadlessVgaDisplay display;
  platform::VgaPc pc;
  Intro intro;
};

inline std::unique_ptr<Machine> MakeMachine(platform::VgaPcOptions options = {}) {
  return std::make_unique<Machine>(options);
}

// Node (i, j), both 1..16, reached from TorusOrigin along `down` and `right`.
inline PaletteNode* NodeAt(const Intro& intro, int i, int j) {
  PaletteNode* node = intro.TorusOrigin;
  for (int n = 1; n < i; ++n) node = node->down;
  for (int n = 1; n < j; ++n) node = node->right;
  return node;
}

// The k-th wave node built (1..11).
inline WaveNode* WaveNodeAt(const Intro& intro, int k) {
  WaveNode* node = intro.WaveRingHead;
  for (int n = 1; n < k; ++n) node = node->next;
  return node;
}

// DAC entry `index` as the PC holds it (six bits each).
inline std::array<std::uint8_t, 3> DacEntry(const platform::VgaPc& pc, int index) {
  auto entries = pc.dac().Entries();
  const std::size_t at = static_cast<std::size_t>(index) * 3;
  return {entries[at], entries[at + 1], entries[at + 2]};
}

}  // namespace intro::test
