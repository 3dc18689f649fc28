/*
 * Runs the intro on an in-process PC and checks what a chosen number of frames leaves behind:
 * palette node, logo phase, wave table, frame buffer, DAC and keyboard buffer. Most tests script a
 * key at a retrace, then call BuildTables, SetUpGraphics and RunFrameLoop in that order on one
 * machine. The key's interrupt raises KeyFlag, which ends the loop, so the retrace chosen sets the
 * number of frames. Other tests take single pieces such as StepNode or FadeOut, run the whole of
 * RunIntro, or make a numbered allocation fail while the tables are built.
 */
#include "intro/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "intro/checkerboard_plane.h"
#include "machine.h"

namespace intro {
namespace {

using platform::KeyEvent;

constexpr KeyEvent kEscPress = platform::kEscapePress;
// A release is the key's scan code with bit 7 set, 0x01 | 0x80. It carries no character, and the
// cases below expect nothing stored for it.
constexpr KeyEvent kEscRelease{0x81, 0};
constexpr KeyEvent kSpacePress{0x39, ' '};

// An intro that has built its data and set up the screen.
std::unique_ptr<test::Machine> ReadyMachine() {
  auto machine = test::MakeMachine();
  BuildTables(machine->intro);
  SetUpGraphics(machine->intro);
  return machine;
}

// Runs the frame loop with a key pressed at retrace `frames`: exactly that
// many frames.
std::unique_ptr<test::Machine> AfterFrames(int frames) {
  auto machine = test::MakeMachine();
  machine->display.script.AtRetrace(static_cast<std::uint64_t>(frames), kEscPress);
  BuildTables(machine->intro);
  SetUpGraphics(machine->intro);
  EXPECT_EQ(RunFrameLoop(machine->intro), static_cast<std::uint64_t>(frames));
  return machine;
}

struct WalkCase {
  int frames;
  int path_index;
  int row, column;  // torus node shown by the last frame
  friend void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.frames << " frames"; }
};

class WalkTest : public ::testing::TestWithParam<WalkCase> {};

// The index after n frames is n + 1, wrapping from 144 to 1. From node (1, 1) the first step up
// wraps to row 16, seven steps reach row 10, and the eighth goes up and right to (9, 2). Index 1,
// also a step up, comes last, at frame 144, and closes the loop at (1, 1).
TEST_P(WalkTest, ShowsTheNodeReachedAlongThePath) {
  const WalkCase& c = GetParam();
  auto machine = AfterFrames(c.frames);
  EXPECT_EQ(machine->intro.PathIndex, c.path_index);
  EXPECT_EQ(machine->intro.CurrentNode, test::NodeAt(machine->intro, c.row, c.column));
}

// In table order: 8 up, 8 up-right, 48 right, 8 down-right, 8 down, 8 down-left,
// 48 left, 8 up-left; the first frame uses index 2.
INSTANTIATE_TEST_SUITE_P(Frames, WalkTest,
                         ::testing::Values(WalkCase{1, 2, 16, 1}, WalkCase{7, 8, 10, 1},
                                           WalkCase{8, 9, 9, 2}, WalkCase{15, 16, 2, 9},
                                           WalkCase{16, 17, 2, 10}, WalkCase{64, 65, 3, 10},
                                           WalkCase{72, 73, 11, 1}, WalkCase{80, 81, 3, 16},
                                           WalkCase{88, 89, 10, 8}, WalkCase{136, 137, 9, 8},
                                           WalkCase{143, 144, 2, 1}, WalkCase{144, 1, 1, 1},
                                           WalkCase{145, 2, 16, 1}, WalkCase{288, 1, 1, 1}));

TEST(StepNodeTest, FollowsTheLinksOfEachCodeAndStaysForOthers) {
  auto machine = ReadyMachine();
  const Intro& intro = machine->intro;
  PaletteNode* from = test::NodeAt(intro, 5, 5);
  struct Step {
    std::uint8_t code;
    int row, column;
  };
  // Codes 1 to 8 go clockwise from straight up; 0 and 9, on either side of that range, must return
  // the node given. Starting at (5, 5) keeps every step clear of the wrap-around.
  for (const Step& s : {Step{0, 5, 5}, Step{1, 4, 5}, Step{2, 4, 6}, Step{3, 5, 6}, Step{4, 6, 6},
                        Step{5, 6, 5}, Step{6, 6, 4}, Step{7, 5, 4}, Step{8, 4, 4}, Step{9, 5, 5}})
    EXPECT_EQ(StepNode(from, s.code), test::NodeAt(intro, s.row, s.column)) << int{s.code};
}

TEST(DriverTest, FirstFrameShowsPlaneLogoAndMessageInTheirColours) {
  auto machine = AfterFrames(1);
  const Intro& intro = machine->intro;
  const platform::VgaPc& pc = machine->pc;

  auto plane = std::make_unique<platform::FrameBuffer>();
  DrawPlane(*plane);
  // Rows 0 to 59 and 140 to 199 lie outside the bands of the logo and the scroller, so there the
  // frame must equal a plane drawn alone.
  EXPECT_TRUE(std::equal(plane->begin(), plane->begin() + 60 * 320, pc.frame().begin()));
  EXPECT_TRUE(std::equal(plane->begin() + 140 * 320, plane->end(), pc.frame().begin() + 140 * 320));

  // Logo at phase 0 under the amplitude-5 table: row 2 moved 8 to the right.
  EXPECT_TRUE(std::equal(intro.LogoBitmap.begin() + 2 * 220, intro.LogoBitmap.begin() + 3 * 220,
                         pc.frame().begin() + 63 * 320 + 58));
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(pc.frame()[(121 + k) * 320 + 319], intro.GlyphStrip[static_cast<std::size_t>(k)]);

  const PaletteNode& shown = *test::NodeAt(intro, 16, 1);
  // Entry d takes its three values from offset 3 * (d - 1), so entry 128 uses 381 to 383. The mask
  // keeps the six bits that a VGA DAC value holds.
  for (int d = 1; d <= 128; ++d)
    for (int n = 0; n < 3; ++n)
      ASSERT_EQ(test::DacEntry(pc, d)[static_cast<std::size_t>(n)],
                shown.colours[static_cast<std::size_t>(3 * (d - 1) + n)] & 0x3F);
  struct Kept {
    int index;
    std::array<std::uint8_t, 3> colour;
  };
  const Kept kept[] = {{186, {0, 3, 23}},   {192, {50, 43, 23}}, {210, {0, 0, 63}},
                       {195, {10, 40, 52}}, {150, {45, 25, 0}},  {151, {51, 31, 0}},
                       {152, {57, 37, 0}},  {153, {63, 43, 0}},  {154, {63, 43, 0}},
                       {155, {57, 37, 0}},  {156, {51, 31, 0}},  {157, {45, 25, 0}}};
  // These lie next to the entries in use or at the ends of the table, where a palette write that
  // ran one entry too far would show.
  for (int d : {0, 129, 149, 158, 185, 187, 191, 193, 194, 196, 209, 211, 255})
    EXPECT_EQ(test::DacEntry(pc, d), (std::array<std::uint8_t, 3>{0, 0, 0})) << "entry " << d;
  for (const Kept& k : kept)
    EXPECT_EQ(test::DacEntry(pc, k.index), k.colour) << "entry " << k.index;
  EXPECT_EQ(intro.LogoPhase, 1);
  EXPECT_EQ(intro.ScrollColumn, 1);
}

struct BobCase {
  int frames;
  std::int16_t phase;
  std::uint8_t direction;
  int ring_node;  // 1..11 in build order
  friend void PrintTo(const BobCase& c, std::ostream* os) { *os << c.frames << " frames"; }
};

class BobTest : public ::testing::TestWithParam<BobCase> {};

// A bob is 60 frames: the phase climbs to 30, turns, and is 0 again at frame 60, when the next
// wave node takes over. The node is 6 + frames / 60, wrapping after 11: frame 360 gives 12, hence
// node 1, and frame 660 is back at 6.
TEST_P(BobTest, ChangesTheWaveTableAfterEveryBob) {
  const BobCase& c = GetParam();
  auto machine = AfterFrames(c.frames);
  const Intro& intro = machine->intro;
  EXPECT_EQ(intro.LogoPhase, c.phase);
  EXPECT_EQ(intro.PhaseDirection, c.direction);
  EXPECT_EQ(intro.CurrentWaveNode, test::WaveNodeAt(intro, c.ring_node));
  EXPECT_EQ(intro.WorkingWave, intro.CurrentWaveNode->table);
}

// Amplitudes by node: 0 1 2 3 4 5 4 3 2 1 0; the first bob uses node 6.
INSTANTIATE_TEST_SUITE_P(Frames, BobTest,
                         ::testing::Values(BobCase{1, 1, 0, 6}, BobCase{30, 30, 0, 6},
                                           BobCase{31, 29, 1, 6}, BobCase{59, 1, 1, 6},
                                           BobCase{60, 0, 0, 7}, BobCase{61, 1, 0, 7},
                                           BobCase{300, 0, 0, 11}, BobCase{360, 0, 0, 1},
                                           BobCase{420, 0, 0, 2}, BobCase{660, 0, 0, 6}));

struct ScheduledKey {
  std::uint64_t retrace;  // 0: at virtual time 0, while the intro starts up
  KeyEvent event;
  int times = 1;
};

struct KeyCase {
  const char* name;
  std::vector<ScheduledKey> keys;
  std::uint8_t stale_key_flag;  // KeyFlag before start-up
  std::uint64_t frames;
  std::size_t keys_stored;  // in the BIOS keyboard buffer afterwards
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class KeyFlagTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyFlagTest, EndsTheLoopAfterThePassThatCountedAnInterrupt) {
  const KeyCase& c = GetParam();
  auto machine = test::MakeMachine();
  for (const ScheduledKey& key : c.keys)
    for (int n = 0; n < key.times; ++n) {
      if (key.retrace == 0)
        machine->display.script.AtTime(0, key.event);
      else
        machine->display.script.AtRetrace(key.retrace, key.event);
    }
  // Set before start-up on purpose: a leftover 9 that nothing cleared would end the loop after its
  // first pass instead of its fourth.
  machine->intro.KeyFlag = c.stale_key_flag;
  BuildTables(machine->intro);
  SetUpGraphics(machine->intro);
  EXPECT_EQ(RunFrameLoop(machine->intro), c.frames);
  EXPECT_EQ(machine->pc.keyboard_buffer().Count(), c.keys_stored);
}

// The Escape at retrace 7 in the burst cases is a way out: had the count wrapped to 0, the run
// would end at 7 and fail instead of looping on. A key during start-up still gives one frame,
// since the flag is tested after a pass. The buffer keeps at most 15 keys, but presses beyond that
// still count as interrupts.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyFlagTest,
    ::testing::Values(KeyCase{"during_start_up", {{0, kEscPress}}, 0, 1, 1},
                      KeyCase{"release_counts_too", {{5, kEscRelease}}, 0, 5, 0},
                      KeyCase{"press_in_frame_3", {{3, kSpacePress}}, 0, 3, 1},
                      KeyCase{"stale_flag_cleared", {{4, kEscPress}}, 9, 4, 1},
                      // Bursts a byte-wide count would wrap on, were they taken at once.
                      KeyCase{"burst_of_256", {{2, kEscRelease, 256}, {7, kEscPress}}, 0, 2, 0},
                      KeyCase{"burst_of_1024",
                              {{2, kEscPress, 512}, {2, kEscRelease, 512}, {7, kEscPress}},
                              0,
                              2,
                              15},
                      KeyCase{"full_buffer_still_counts", {{2, kSpacePress, 20}}, 0, 2, 15}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverTest, TheHandlerCountsInterruptsModulo256) {
  auto machine = ReadyMachine();
  platform::VgaPc& pc = machine->pc;
  for (int n = 0; n < 256; ++n)
    pc.CallInterrupt(pc.GetInterruptVector(platform::kKeyboardInterrupt));
  EXPECT_EQ(machine->intro.KeyFlag, 0);
  pc.CallInterrupt(pc.GetInterruptVector(platform::kKeyboardInterrupt));
  EXPECT_EQ(machine->intro.KeyFlag, 1);
}

TEST(DriverTest, KeyDuringTheLastFrameOfABobLetsTheWaveTableChange) {
  // Frame 60 completes the first bob and is also the frame in which the key arrives, so node 7
  // shows that the loop finishes its pass, table change included, before it stops.
  auto machine = AfterFrames(60);
  EXPECT_EQ(machine->intro.CurrentWaveNode, test::WaveNodeAt(machine->intro, 7));
}

// Keeps the DAC of every retrace presented.
class DacRecorder final : public platform::VgaDisplay {
 public:
  void Present(std::span<const std::uint8_t, platform::kFrameBytes>,
               std::span<const std::uint8_t, platform::kDacBytes> dac) override {
    dacs.emplace_back(dac.begin(), dac.end());
  }
  void TakeKeyEvents(std::deque<KeyEvent>&) override {}
  std::vector<std::vector<std::uint8_t>> dacs;
};

TEST(FadeOutTest, LowersEveryValueByOnePerStepOverTwoRetracesEach) {
  auto machine = AfterFrames(3);
  platform::VgaPc& pc = machine->pc;
  const std::vector<std::uint8_t> before(pc.dac().Entries().begin(), pc.dac().Entries().end());
  const platform::FrameBuffer frame = pc.frame();
  DacRecorder recorder;
  // Connected after the three frames, so the recording holds the fade alone: 64 steps of two
  // retraces, 128 in all.
  pc.ConnectDisplay(recorder);

  FadeOut(machine->intro);

  ASSERT_EQ(recorder.dacs.size(), 128u);
  // Retrace 2s + 1 of the fade shows the DAC after s steps.
  for (int s = 0; s < 64; ++s) {
    for (std::size_t n = 0; n < before.size(); ++n) {
      // Values stop at 0 rather than wrap: one that began at 10 reads 0 from step 10 on.
      const int want = std::max(0, before[n] - s);
      ASSERT_EQ(recorder.dacs[static_cast<std::size_t>(2 * s)][n], want) << "step " << s;
    }
  }
  EXPECT_TRUE(std::all_of(pc.dac().Entries().begin(), pc.dac().Entries().end(),
                          [](std::uint8_t v) { return v == 0; }));
  EXPECT_EQ(*std::max_element(before.begin(), before.end()), 63);
  EXPECT_EQ(pc.frame(), frame);
}

TEST(DriverTest, RunLeavesTheKeyboardVectorAndTextModeAsTheyWere) {
  auto machine = test::MakeMachine();
  const platform::InterruptVector bios = machine->pc.GetInterruptVector(0x09);
  machine->display.script.AtRetrace(2, kEscPress);

  EXPECT_EQ(RunIntro(machine->intro), 0);

  EXPECT_EQ(machine->pc.GetInterruptVector(0x09), bios);
  EXPECT_EQ(machine->pc.video_mode(), 0x03);
  EXPECT_EQ(machine->display.modes_set, (std::vector<std::uint8_t>{0x13, 0x03}));
  EXPECT_EQ(machine->display.presents(), 2u + 128u);
  // Scan code 0x01 in the high byte and character 0x1B in the low one: the intro counts the key's
  // interrupt but does not take the key.
  EXPECT_EQ(machine->pc.keyboard_buffer().Take(), 0x011B);  // left for whoever reads next
}

class AllocationFailureTest : public ::testing::TestWithParam<int> {};

TEST_P(AllocationFailureTest, EndsTheProgramWithExitCode203) {
  // EXPECT_EXIT runs the block in a child process, so the exit leaves the test program alive.
  // Building the machine inside it keeps the whole run in that child.
  EXPECT_EXIT(
      {
        auto machine =
            test::MakeMachine({.failing_allocation = static_cast<std::uint64_t>(GetParam())});
        BuildTables(machine->intro);
      },
      ::testing::ExitedWithCode(203), "");
}

// The first and last torus node, the first and last wave node.
INSTANTIATE_TEST_SUITE_P(Allocations, AllocationFailureTest, ::testing::Values(1, 256, 257, 267));

TEST(AllocationTest, TheBuildersMakeTwoHundredSixtySevenNodes) {
  // 16 * 16 torus nodes and 11 wave nodes make 267. Refusing number 268 has no effect unless a
  // builder allocates once more, and then the test program would end with 203.
  auto machine = test::MakeMachine({.failing_allocation = 268});
  BuildTables(machine->intro);
  EXPECT_EQ(machine->pc.heap().allocations(), 267u);
  EXPECT_EQ(machine->pc.video_mode(), 0x03);
}

}  // namespace
}  // namespace intro
