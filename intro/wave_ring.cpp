/*
 * Samples a sine into each table and chains the tables into a ring, which can be followed without
 * an end test.
 */
#include "intro/wave_ring.h"

#include <cmath>

#include "intro/intro_state.h"

namespace intro {
namespace {

constexpr double kPiOver30 = 0.104719755120;  // six degrees

}  // namespace

std::int16_t WaveOffset(int a, int i) {
  // The parameter sets both wave count and height: a = 1, i = 15 gives pi/2, so offset 4.
  const double angle = static_cast<double>(a * i) * kPiOver30;
  return static_cast<std::int16_t>(std::round(std::sin(angle) * static_cast<double>(a + 3)));
}

void BuildWaveRing(Intro& intro) {
  intro.WaveRingHead = nullptr;
  WaveNode* previous = nullptr;
  for (int a : kWaveAmplitudes) {
    WaveNode* node = intro.pc.heap().New<WaveNode>();
    if (intro.WaveRingHead == nullptr)
      intro.WaveRingHead = node;
    else
      previous->next = node;
    for (int i = 1; i <= static_cast<int>(kWaveEntries); ++i) node->table[i - 1] = WaveOffset(a, i);
    previous = node;
  }
  // Until here the last node's link is null.
  previous->next = intro.WaveRingHead;
}

}  // namespace intro
