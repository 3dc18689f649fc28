/*
 * Checks one ComposeFrame call at a time on the headless PC, by reading back the frame buffer, the
 * DAC, the intro's counters and the virtual clock. The fixture loads the logo, glyph strip and
 * palette node with recognisable patterns, so a wrong source index shows up as a wrong byte. The
 * parameterised test compares the entire screen for chosen phases; the others follow the wobble,
 * the message scroll and the retrace timing, some over two calls because phase and scroll column
 * carry over.
 */
#include "intro/frame_composer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "intro/wave_ring.h"
#include "machine.h"

namespace intro {
namespace {

constexpr std::uint8_t kMarker = 0xEE;
constexpr std::uint8_t kOldColour = 42;

// WaveOffset counts its entries from 1 to 60 while the table is indexed from 0, hence the i - 1.
WaveTable Table(int a) {
  WaveTable t{};
  for (int i = 1; i <= 60; ++i) t[static_cast<std::size_t>(i - 1)] = WaveOffset(a, i);
  return t;
}

// Every logo byte tells its row and column apart; every strip byte its place.
class ComposerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int r = 0; r < kLogoRows; ++r)
      for (int c = 0; c < kLogoWidth; ++c) logo[r * kLogoWidth + c] = Logo(r, c);
    intro().LogoBitmap = logo;
    for (std::size_t n = 0; n < intro().GlyphStrip.size(); ++n)
      intro().GlyphStrip[n] = static_cast<std::uint8_t>(1 + n % 251);
    for (std::size_t n = 0; n < node.colours.size(); ++n)
      node.colours[n] = static_cast<std::uint8_t>(n);
    // Old colours in every DAC entry.
    pc().Out(platform::kDacWriteIndexPort, 0);
    // The VGA moves to the next entry after three data bytes, so setting the write index once is
    // enough.
    for (std::size_t n = 0; n < platform::kDacBytes; ++n)
      pc().Out(platform::kDacDataPort, kOldColour);
  }
  static std::uint8_t Logo(int r, int c) {
    return static_cast<std::uint8_t>(1 + (r * 37 + c) % 200);
  }
  // The strip is stored column by column, eight bytes from top to bottom, so column 5 starts at
  // byte 40.
  std::uint8_t Strip(int column, int k) const {
    return intro().GlyphStrip[static_cast<std::size_t>(8 * column + k)];
  }
  Intro& intro() { return machine->intro; }
  const Intro& intro() const { return machine->intro; }
  platform::VgaPc& pc() { return machine->pc; }
  std::uint8_t At(int x, int y) const { return machine->pc.frame()[320 * y + x]; }

  std::unique_ptr<test::Machine> machine = test::MakeMachine();
  std::array<std::uint8_t, kLogoBytes> logo{};
  PaletteNode node;
};

struct PhaseCase {
  const char* name;
  std::int16_t phase;
  std::uint8_t direction;
  int amplitude;  // of the working wave table
  std::int16_t phase_after;
  std::uint8_t direction_after;
  friend void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }
};

class ComposerPhaseTest : public ComposerTest, public ::testing::WithParamInterface<PhaseCase> {};

// The whole frame buffer and DAC after one call, against a screen of markers.
TEST_P(ComposerPhaseTest, WritesOnlyTheBandsAndStepsThePhase) {
  const PhaseCase& c = GetParam();
  pc().frame().fill(kMarker);
  intro().LogoPhase = c.phase;
  intro().PhaseDirection = c.direction;
  intro().WorkingWave = Table(c.amplitude);
  intro().ScrollColumn = 5;

  ComposeFrame(intro(), node);

  std::vector<std::uint8_t> want(platform::kFrameBytes, kMarker);
  const int p = c.phase;
  // The cleared band is one row higher than the logo: at phase 0 it covers rows 60 to 89 and the
  // logo rows 61 to 90. The last logo row therefore keeps markers on both sides.
  std::fill_n(want.begin() + 320 * (60 + p), 30 * 320, 0);
  for (int r = 0; r < 30; ++r) {
    // The wobble belongs to the screen row, not the logo row, so the index includes the phase. At
    // phase 30 the last row reads entry 59, the end of the table.
    const int w = intro().WorkingWave[static_cast<std::size_t>(p + r)];
    for (int x = 0; x < kLogoWidth; ++x) want[320 * (61 + p + r) + 50 + w + x] = Logo(r, x);
  }
  // Scrolling moves markers onto markers, so one call changes only column 319 of these rows.
  for (int k = 0; k < 8; ++k) want[320 * (121 + k) + 319] = Strip(5, k);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(At(x, y), want[320 * y + x]) << "x " << x << ", y " << y;

  for (int d = 0; d < 256; ++d) {
    const auto entry = test::DacEntry(pc(), d);
    for (int n = 0; n < 3; ++n) {
      // The DAC keeps six bits: entry 23 starts with node byte 66, which reads back as 2. Entry 0
      // and those above 128 must keep the old colour.
      const int want_colour = d >= 1 && d <= 128 ? (3 * (d - 1) + n) & 0x3F : kOldColour;
      ASSERT_EQ(entry[static_cast<std::size_t>(n)], want_colour) << "DAC entry " << d;
    }
  }
  EXPECT_EQ(intro().LogoPhase, c.phase_after);
  EXPECT_EQ(intro().PhaseDirection, c.direction_after);
  EXPECT_EQ(intro().ScrollColumn, 6);
}

INSTANTIATE_TEST_SUITE_P(Phases, ComposerPhaseTest,
                         ::testing::Values(PhaseCase{"top", 0, 0, 0, 1, 0},
                                           PhaseCase{"top_wobbling", 0, 0, 5, 1, 0},
                                           PhaseCase{"bottom_turns", 30, 0, 3, 29, 1},
                                           PhaseCase{"last_before_top", 1, 1, 2, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerTest, WobbleShiftsEachScreenRowByItsEntry) {
  intro().WorkingWave = Table(5);
  ComposeFrame(intro(), node);
  struct Row {
    int logo_row, screen_row, first_column;
  };
  // First columns are 50 plus the wave entry: 58 means +8, 42 means -8. Column 219 is the logo's
  // last, so the whole row must have shifted.
  for (const Row& row : {Row{2, 63, 58}, Row{8, 69, 42}, Row{0, 61, 54}, Row{29, 90, 50}}) {
    EXPECT_EQ(At(row.first_column, row.screen_row), Logo(row.logo_row, 0));
    EXPECT_EQ(At(row.first_column + 219, row.screen_row), Logo(row.logo_row, 219));
  }
}

TEST_F(ComposerTest, MessageEntersFromTheRightOneColumnPerFrame) {
  ComposeFrame(intro(), node);
  ComposeFrame(intro(), node);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(At(318, 121 + k), Strip(0, k));
    EXPECT_EQ(At(319, 121 + k), Strip(1, k));
    for (int x = 0; x < 318; ++x) ASSERT_EQ(At(x, 121 + k), 0);
  }
}

TEST_F(ComposerTest, ScrollColumnWrapsAfterTheLastColumnOfTheMessage) {
  // The message has 214 characters of eight columns, so 1711 is its last column.
  intro().ScrollColumn = 1711;
  ComposeFrame(intro(), node);
  EXPECT_EQ(intro().ScrollColumn, 0);
  ComposeFrame(intro(), node);
  EXPECT_EQ(intro().ScrollColumn, 1);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(At(318, 121 + k), Strip(1711, k));
    EXPECT_EQ(At(319, 121 + k), Strip(0, k));
  }
}

TEST_F(ComposerTest, StartsJustAfterARetraceHasEnded) {
  ComposeFrame(intro(), node);
  EXPECT_EQ(machine->clock.Now(), pc().retrace_timer().EdgeTime(1));
  ComposeFrame(intro(), node);
  // The second call begins exactly at a retrace end and must still wait for the next one, two
  // edges later, so two frames never share a retrace.
  EXPECT_EQ(machine->clock.Now(), pc().retrace_timer().EdgeTime(3));
  EXPECT_EQ(machine->display.presents(), 2u);
}

}  // namespace
}  // namespace intro
