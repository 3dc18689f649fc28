#pragma once
// Logo wave tables: eleven tables of sideways offsets for the 60 screen rows
// of the logo band, linked into a ring. Followed from WaveRingHead the wobble
// grows from none (amplitude parameter 0) to five waves of eight pixels
// (parameter 5) and shrinks back to none; the last node is flat as well and
// links to the first.

#include <array>
#include <cstddef>
#include <cstdint>

namespace intro {

struct Intro;

inline constexpr std::size_t kWaveEntries = 60;
inline constexpr std::size_t kWaveNodes = 11;

// Entry i (1..60, stored at [i - 1]): offset in pixels of screen row 60 + i,
// negative to the left.
using WaveTable = std::array<std::int16_t, kWaveEntries>;

struct WaveNode {
  WaveTable table{};
  WaveNode* next = nullptr;
};

// The amplitude parameter of the nodes in the order they are built.
inline constexpr std::array<int, kWaveNodes> kWaveAmplitudes{0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0};

// Entry i of the table with amplitude parameter a: Round(sin(a i pi/30) (a + 3)).
std::int16_t WaveOffset(int a, int i);

// Allocates the eleven nodes on the PC's heap, fills them, closes the ring
// and sets WaveRingHead to the first one built.
void BuildWaveRing(Intro& intro);

}  // namespace intro
