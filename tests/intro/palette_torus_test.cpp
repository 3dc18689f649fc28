/*
 * Checks the 16 by 16 grid of palette nodes that BuildPaletteTorus links into rings, both its
 * links and its colours. The fixture makes a fresh machine and builds the grid before each test,
 * and the tests reach nodes through NodeAt with i and j counted from 1. Links are checked by
 * walking them. Colours are checked against letter strings written out for a few nodes, then
 * against one rule for the whole grid.
 */
#include "intro/palette_torus.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "machine.h"

namespace intro {
namespace {

using test::NodeAt;

class PaletteTorusTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildPaletteTorus(machine->intro); }
  const Intro& intro() const { return machine->intro; }
  std::unique_ptr<test::Machine> machine = test::MakeMachine();
};

// The 128 entries of a node as a string of 'A' and 'B'.
std::string ColourLetters(const PaletteNode& node) {
  std::string letters;
  for (std::size_t n = 0; n < kPlaneColours; ++n) {
    const RawColour colour{node.colours[3 * n], node.colours[3 * n + 1], node.colours[3 * n + 2]};
    letters += colour == TorusColourA ? 'A' : colour == TorusColourB ? 'B' : '?';
  }
  return letters;
}

std::string Swapped(std::string letters) {
  // Whatever is not 'A' becomes 'A', so the input must hold only the two letters; a '?' from
  // ColourLetters would be lost here.
  for (char& c : letters) c = c == 'A' ? 'B' : 'A';
  return letters;
}

std::string Repeat(const std::string& group, int times) {
  std::string out;
  for (int n = 0; n < times; ++n) out += group;
  return out;
}

TEST_F(PaletteTorusTest, EveryLinkHasItsInverseAndEveryRingIsSixteenLong) {
  std::set<const PaletteNode*> nodes;
  for (int i = 1; i <= 16; ++i) {
    for (int j = 1; j <= 16; ++j) {
      PaletteNode* node = NodeAt(intro(), i, j);
      nodes.insert(node);
      EXPECT_EQ(node->right->left, node);
      EXPECT_EQ(node->left->right, node);
      EXPECT_EQ(node->down->up, node);
      EXPECT_EQ(node->up->down, node);
      for (PaletteNode* PaletteNode::*link :
           {&PaletteNode::up, &PaletteNode::down, &PaletteNode::left, &PaletteNode::right}) {
        const PaletteNode* walk = node;
        // Fifteen steps must stay off the start and the sixteenth must land on it. Checking only
        // the sixteenth would let a ring of 8 pass.
        for (int n = 1; n < 16; ++n) {
          walk = walk->*link;
          ASSERT_NE(walk, node) << "ring shorter than 16 at (" << i << ", " << j << ")";
        }
        EXPECT_EQ(walk->*link, node);
      }
    }
  }
  // 256 different addresses: no two positions share a node.
  EXPECT_EQ(nodes.size(), 256u);
  EXPECT_EQ(intro().TorusOrigin->up, NodeAt(intro(), 16, 1));
  EXPECT_EQ(intro().TorusOrigin->left, NodeAt(intro(), 1, 16));
  EXPECT_EQ(machine->pc.heap().allocations(), 256u);
}

struct NodeColoursCase {
  int i, j;
  std::string letters;  // entries 1..128
  // gtest finds this by argument type and names a failing case by its node.
  friend void PrintTo(const NodeColoursCase& c, std::ostream* os) {
    *os << "node (" << c.i << ", " << c.j << ")";
  }
};

class NodeColoursTest : public PaletteTorusTest,
                        public ::testing::WithParamInterface<NodeColoursCase> {};

const std::string kOriginGroup = "BAAAAAAAABBBBBBB";  // node (1, 1), groups 0..6
// Must follow kOriginGroup, as both are built at start-up in order of definition. The last group
// is swapped because g + i = 7 + 1 reaches 8, the other half.
const std::string kOrigin = Repeat(kOriginGroup, 7) + Swapped(kOriginGroup);

TEST_P(NodeColoursTest, HoldsTheListedColours) {
  const NodeColoursCase& c = GetParam();
  EXPECT_EQ(ColourLetters(*NodeAt(intro(), c.i, c.j)), c.letters);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, NodeColoursTest,
    ::testing::Values(
        NodeColoursCase{1, 1, kOrigin},
        NodeColoursCase{2, 1, Repeat(kOriginGroup, 6) + Repeat(Swapped(kOriginGroup), 2)},
        NodeColoursCase{16, 16, Repeat("AAAAAAAABBBBBBBB", 8)},
        NodeColoursCase{1, 2, Repeat("BBAAAAAAAABBBBBB", 7) + Swapped("BBAAAAAAAABBBBBB")},
        NodeColoursCase{9, 9, kOrigin}, NodeColoursCase{9, 1, Swapped(kOrigin)},
        NodeColoursCase{1, 9, Swapped(kOrigin)}));

// half(x): 0 when x mod 16, taken in 0..15, is below 8.
int Half(int x) { return ((x % 16) + 16) % 16 < 8 ? 0 : 1; }

TEST_F(PaletteTorusTest, EveryNodeFollowsTheCheckerboardRule) {
  for (int i = 1; i <= 16; ++i) {
    for (int j = 1; j <= 16; ++j) {
      const PaletteNode& node = *NodeAt(intro(), i, j);
      for (int g = 0; g < 8; ++g) {
        for (int p = 0; p < 16; ++p) {
          // For node (1, 1) and g = 0, Half(1) is 0. At p = 0, Half(-1) wraps to 15 and gives 1,
          // so B; at p = 1, Half(0) gives 0, so A.
          const RawColour& want = Half(g + i) == Half(p - j) ? TorusColourA : TorusColourB;
          const std::size_t at = static_cast<std::size_t>(16 * g + p) * 3;
          ASSERT_EQ((RawColour{node.colours[at], node.colours[at + 1], node.colours[at + 2]}), want)
              << "node (" << i << ", " << j << "), entry " << 16 * g + p + 1;
        }
      }
    }
  }
}

}  // namespace
}  // namespace intro
