/*
 * Builds the wave ring on a test machine, then walks it once round from its head, comparing each
 * node's table with one repeated from a hand-listed period and checking that the ring closes.
 */
#include "intro/wave_ring.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "machine.h"

namespace intro {
namespace {

// One period of each table, as the logo's designer listed them.
const std::vector<std::vector<int>> kPeriods = {
    {0},
    {0,  1,  1,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  4,  4,  4,  4,  4,  3,
     3,  3,  3,  2,  2,  2,  1,  1,  0,  0,  0,  -1, -1, -2, -2, -2, -3, -3, -3, -3,
     -4, -4, -4, -4, -4, -4, -4, -4, -4, -3, -3, -3, -3, -2, -2, -2, -1, -1, 0,  0},
    {1,  2,  3,  4,  4,  5,  5,  5,  5,  4,  4,  3,  2,  1,  0,
     -1, -2, -3, -4, -4, -5, -5, -5, -5, -4, -4, -3, -2, -1, 0},
    {2, 4, 5, 6, 6, 6, 5, 4, 2, 0, -2, -4, -5, -6, -6, -6, -5, -4, -2, 0},
    {3, 5, 7, 7, 6, 4, 1, -1, -4, -6, -7, -7, -5, -3, 0},
    {4, 7, 8, 7, 4, 0, -4, -7, -8, -7, -4, 0},
};

// `a` picks the period and must be 0 to 5. The period repeats to fill the table and may be cut off
// at its end: for a = 5 it has 12 values, so index 13 takes period[1], which is 7.
WaveTable Expected(int a) {
  WaveTable table{};
  const std::vector<int>& period = kPeriods[static_cast<std::size_t>(a)];
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = static_cast<std::int16_t>(period[i % period.size()]);
  return table;
}

TEST(WaveRingTest, ElevenNodesInBuildOrderHoldTheListedTables) {
  auto machine = test::MakeMachine();
  BuildWaveRing(machine->intro);
  const WaveNode* head = machine->intro.WaveRingHead;
  ASSERT_NE(head, nullptr);
  std::set<const WaveNode*> seen;
  const WaveNode* node = head;
  for (int k = 0; k < 11; ++k) {
    const int a = kWaveAmplitudes[static_cast<std::size_t>(k)];
    EXPECT_EQ(node->table, Expected(a)) << "node " << k + 1 << ", a = " << a;
    seen.insert(node);
    node = node->next;
  }
  EXPECT_EQ(node, head);
  // Eleven steps also lead back to the head in a ring of one node; eleven different addresses rule
  // that out.
  EXPECT_EQ(seen.size(), 11u);
  EXPECT_EQ(machine->pc.heap().allocations(), 11u);
}

}  // namespace
}  // namespace intro
