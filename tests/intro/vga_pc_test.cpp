/*
 * Checks the emulated VGA PC as a program sees it: port reads and writes, retrace timing, keyboard
 * interrupts, mode sets and heap failures, all on virtual time. Tests of the whole machine build a
 * fresh Rig, which joins a counting clock, a headless display and the PC. Time moves when a test
 * advances the clock or when a poll of the input status port sleeps to the next retrace edge.
 * Those polls drive the rest: one that sees a retrace start presents a frame, and scripted key
 * events come in as retraces pass. The heap, environment and colour-widening checks at the end
 * mostly run without a Rig.
 */
#include "platform/vga_pc/vga_pc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/headless/headless_vga.h"
#include "platform/vga_pc/vga_raster.h"
#include "platform/vga_pc/vga_screenshot.h"

#ifdef _WIN32
namespace {
// The C library's environment, changed as setenv and unsetenv change it
// elsewhere (an empty value removes the name there).
int setenv(const char* name, const char* value, int) { return ::_putenv_s(name, value); }
int unsetenv(const char* name) { return ::_putenv_s(name, ""); }
}  // namespace
#endif

namespace platform {
namespace {

// A virtual clock that counts how it is used.
class CountingClock final : public Clock {
 public:
  Micros Now() override {
    ++reads;
    return clock.Now();
  }
  void SleepUntil(Micros deadline) override {
    ++sleeps;
    clock.SleepUntil(deadline);
  }
  // Public so that a test can move time through it directly, which leaves `reads` and `sleeps` to
  // count just the calls made through the Clock interface.
  VirtualClock clock;
  int reads = 0;
  int sleeps = 0;
};

// Members are built in the order they are declared, and the constructor relies on it: the clock
// must exist before the display, and both before the PC that is given them.
struct Rig {
  explicit Rig(VgaPcOptions options = {}) : display(clock), pc(clock, display, options) {}
  CountingClock clock;
  HeadlessVgaDisplay display;
  VgaPc pc;
};

// --- DAC ports ---

struct PortOp {
  enum Kind { kOut, kIn } kind;
  std::uint16_t port;
  std::uint8_t value;  // written, or expected from a read
};

struct DacCase {
  const char* name;
  std::vector<PortOp> ops;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
  // instead of a dump of the struct's bytes.
  friend void PrintTo(const DacCase& c, std::ostream* os) { *os << c.name; }
};

class DacTest : public ::testing::TestWithParam<DacCase> {};

// Runs one sequence on a fresh PC, so no DAC state carries over between cases. Writes are only
// performed; the checks are in the reads, and `n` tells which step of the sequence failed.
TEST_P(DacTest, PortsBehaveAsTheHardware) {
  Rig rig;
  int n = 0;
  for (const PortOp& op : GetParam().ops) {
    if (op.kind == PortOp::kOut)
      rig.pc.Out(op.port, op.value);
    else
      EXPECT_EQ(rig.pc.In(op.port), op.value) << "operation " << n;
    ++n;
  }
}

constexpr auto O = PortOp::kOut;
constexpr auto I = PortOp::kIn;

// Port 0x3C8 sets the entry to write, 0x3C7 the entry to read, and 0x3C9 passes red, green and
// blue in turn. After entry 7 and six writes, two whole triples are stored and 0x3C8 reads back 9.
// Values keep their low six bits: 0xD7 is 215, and 215 - 192 gives 23. In the case about blue,
// setting the read index between green and blue does not disturb the pending write, so 52 still
// completes entry 3. Reading 0x3C7 gives 3 after a read index was set and 0 after a write index.
INSTANTIATE_TEST_SUITE_P(Sequences, DacTest,
                         ::testing::Values(DacCase{"write_then_read_back_two_entries",
                                                   {{O, 0x3C8, 7},
                                                    {O, 0x3C9, 1},
                                                    {O, 0x3C9, 2},
                                                    {O, 0x3C9, 3},
                                                    {O, 0x3C9, 4},
                                                    {O, 0x3C9, 5},
                                                    {O, 0x3C9, 6},
                                                    {I, 0x3C8, 9},
                                                    {O, 0x3C7, 7},
                                                    {I, 0x3C9, 1},
                                                    {I, 0x3C9, 2},
                                                    {I, 0x3C9, 3},
                                                    {I, 0x3C9, 4},
                                                    {I, 0x3C9, 5},
                                                    {I, 0x3C9, 6}}},
                                           DacCase{"six_bits_kept",
                                                   {{O, 0x3C8, 0},
                                                    {O, 0x3C9, 0xFF},
                                                    {O, 0x3C9, 0xD7},
                                                    {O, 0x3C9, 0x40},
                                                    {O, 0x3C7, 0},
                                                    {I, 0x3C9, 63},
                                                    {I, 0x3C9, 23},
                                                    {I, 0x3C9, 0}}},
                                           DacCase{"indices_wrap_after_255",
                                                   {{O, 0x3C8, 255},
                                                    {O, 0x3C9, 10},
                                                    {O, 0x3C9, 11},
                                                    {O, 0x3C9, 12},
                                                    {O, 0x3C9, 20},
                                                    {O, 0x3C9, 21},
                                                    {O, 0x3C9, 22},
                                                    {O, 0x3C7, 255},
                                                    {I, 0x3C9, 10},
                                                    {I, 0x3C9, 11},
                                                    {I, 0x3C9, 12},
                                                    {I, 0x3C9, 20},
                                                    {I, 0x3C9, 21},
                                                    {I, 0x3C9, 22}}},
                                           DacCase{"read_and_write_positions_are_separate",
                                                   {{O, 0x3C8, 1},
                                                    {O, 0x3C9, 30},
                                                    {O, 0x3C9, 31},
                                                    {O, 0x3C9, 32},
                                                    {O, 0x3C7, 1},
                                                    {I, 0x3C9, 30},
                                                    {O, 0x3C8, 2},
                                                    {O, 0x3C9, 40},
                                                    {I, 0x3C9, 31},
                                                    {O, 0x3C9, 41},
                                                    {O, 0x3C9, 42},
                                                    {I, 0x3C9, 32},
                                                    {I, 0x3C9, 40},
                                                    {I, 0x3C9, 41},
                                                    {I, 0x3C9, 42}}},
                                           DacCase{"a_triple_lands_when_blue_is_written",
                                                   {{O, 0x3C8, 3},
                                                    {O, 0x3C9, 50},
                                                    {O, 0x3C9, 51},
                                                    {O, 0x3C7, 3},
                                                    {I, 0x3C9, 0},
                                                    {O, 0x3C9, 52},
                                                    {O, 0x3C7, 3},
                                                    {I, 0x3C9, 50},
                                                    {I, 0x3C9, 51},
                                                    {I, 0x3C9, 52}}},
                                           DacCase{"state_register",
                                                   {{I, 0x3C7, 0x00},
                                                    {O, 0x3C7, 4},
                                                    {I, 0x3C7, 0x03},
                                                    {O, 0x3C8, 4},
                                                    {I, 0x3C7, 0x00}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Retrace ---

TEST(RetraceTest, RetracesStartAt70Point086HertzAndLastTwoLines) {
  Rig rig;
  std::vector<Micros> starts, ends;
  // Both ends are included, so this runs 70,087 times, and the last start minus the first spans
  // 70,086 whole periods. The empty loops finish because a poll that would repeat the last value
  // moves the virtual clock to the next edge.
  for (int frame = 0; frame <= 70086; ++frame) {
    while ((rig.pc.In(kInputStatusPort) & kRetraceBit) == 0) {
    }
    starts.push_back(rig.clock.Now());
    while ((rig.pc.In(kInputStatusPort) & kRetraceBit) != 0) {
    }
    ends.push_back(rig.clock.Now());
  }
  // Retrace 70,086 starts exactly 1,000 seconds after retrace 0.
  const Micros period = 1'000'000'000 / 70086;  // 14,268 and a fraction
  // Exact equality shows that rounding to whole microseconds does not add up. 70,086 gaps of
  // 14,268 come to 999,987,048, so 12,952 of the gaps must be one microsecond longer.
  EXPECT_EQ(starts.back() - starts.front(), 1'000'000'000);
  for (std::size_t n = 0; n < starts.size(); ++n) {
    // Start and end are each whole microseconds, so a length that is not whole comes out as one of
    // two neighbouring values.
    ASSERT_TRUE(ends[n] - starts[n] == 63 || ends[n] - starts[n] == 64) << n;
    if (n > 0) {
      const Micros gap = starts[n] - starts[n - 1];
      ASSERT_TRUE(gap == period || gap == period + 1) << n;
    }
  }
  EXPECT_EQ(rig.display.presents(), 70087u);
}

TEST(RetraceTest, AWaitLoopSleepsOncePerEdgeAndNeverSpins) {
  Rig rig;
  rig.pc.In(kInputStatusPort);  // the first read only looks
  for (int frame = 0; frame < 10; ++frame) {
    const int reads_before = rig.clock.reads;
    const int sleeps_before = rig.clock.sleeps;
    int polls = 0;
    while ((rig.pc.In(kInputStatusPort) & kRetraceBit) == 0) ++polls;
    while ((rig.pc.In(kInputStatusPort) & kRetraceBit) != 0) ++polls;
    EXPECT_EQ(polls, 0);  // each loop's first read already gives the new value
    // One sleep up to the start of the retrace and one up to its end. A poll that returned the old
    // value without sleeping would show up in `polls` instead.
    EXPECT_EQ(rig.clock.sleeps - sleeps_before, 2);
    EXPECT_LE(rig.clock.reads - reads_before, 6);
  }
}

TEST(RetraceTest, AReadThatSeesAChangeReturnsAtOnce) {
  Rig rig;
  EXPECT_EQ(rig.pc.In(kInputStatusPort), 0);
  // Goes to the inner clock, so this jump is not counted and `sleeps` can prove that the next poll
  // did not wait. Edge 0 is the start of the first retrace.
  rig.clock.clock.SleepUntil(rig.pc.retrace_timer().EdgeTime(0));  // busy elsewhere into a retrace
  EXPECT_EQ(rig.pc.In(kInputStatusPort), kRetraceBit);
  EXPECT_EQ(rig.clock.sleeps, 0);
  EXPECT_EQ(rig.display.presents(), 1u);
}

TEST(RetraceTest, OnlyRetraceStartsThatAPollSeesArePresented) {
  Rig rig;
  rig.clock.clock.Advance(5 * 14'269);  // retraces before the first look
  rig.pc.In(kInputStatusPort);
  EXPECT_EQ(rig.display.presents(), 0u);
  // Ten retraces begin during this jump, but the display gets a single frame, for the one start
  // that the next poll reports.
  rig.clock.clock.Advance(10 * 14'269);  // ten frames of work without a poll
  EXPECT_EQ(rig.pc.In(kInputStatusPort), kRetraceBit);
  EXPECT_EQ(rig.display.presents(), 1u);
  // The last poll saw the bit set and the next one sees it clear. That is the end of a retrace and
  // not a start, so nothing is presented although others began in between.
  rig.clock.clock.Advance(3 * 14'269);  // busy again, from inside a retrace
  EXPECT_EQ(rig.pc.In(kInputStatusPort), 0);
  EXPECT_EQ(rig.display.presents(), 1u);
}

// --- Keyboard ---

TEST(KeyboardTest, BiosHandlerStoresPressesUpToFifteenAndIgnoresReleases) {
  Rig rig;
  for (int n = 0; n < 17; ++n) {
    // Seventeen presses, each followed by its release, which is the same scan code with the top
    // bit set: 0x10 and 0x90 for the first key. Both raise an interrupt, hence 34 in all.
    rig.display.script.AtRetrace(1, KeyEvent{static_cast<std::uint8_t>(0x10 + n), 'a'});
    rig.display.script.AtRetrace(1, KeyEvent{static_cast<std::uint8_t>(0x90 + n), 0});
  }
  // 34 bytes at once come in at the keyboard's pace: 16, 16, then 2.
  for (const std::uint64_t raised : {16u, 32u, 34u, 34u}) {
    while ((rig.pc.In(kInputStatusPort) & kRetraceBit) == 0) {
    }
    while ((rig.pc.In(kInputStatusPort) & kRetraceBit) != 0) {
    }
    EXPECT_EQ(rig.pc.keyboard_interrupts(), raised);
  }
  EXPECT_EQ(rig.pc.keyboard_buffer().Count(), 15u);
  // Each entry has the scan code in the high byte and the character in the low one, so the first
  // is 0x1061. The oldest 15 presses are kept in order; the last two found the buffer full and
  // were dropped.
  for (int n = 0; n < 15; ++n) EXPECT_EQ(rig.pc.keyboard_buffer().Take(), (0x10 + n) << 8 | 'a');
  EXPECT_EQ(rig.pc.keyboard_buffer().Take(), std::nullopt);
}

struct Counter {
  InterruptVector previous;
  int count = 0;
};

// Calls the previous handler before counting, so the key is still stored in the keyboard buffer.
// Without that call the Take at the end of the chaining test would find nothing.
void CountingHandler(VgaPc& pc, void* context) {
  auto& counter = *static_cast<Counter*>(context);
  pc.CallInterrupt(counter.previous);
  ++counter.count;
}

TEST(KeyboardTest, AChainedHandlerSeesEveryEventAtTheRetraceItArrives) {
  Rig rig;
  // The old vector must be saved before the new one is set; read afterwards, it would be this
  // handler itself, which would then call itself without end.
  Counter counter{rig.pc.GetInterruptVector(kKeyboardInterrupt)};
  const InterruptVector mine{&CountingHandler, &counter};
  rig.pc.SetInterruptVector(kKeyboardInterrupt, mine);
  EXPECT_EQ(rig.pc.GetInterruptVector(kKeyboardInterrupt), mine);
  EXPECT_NE(counter.previous, mine);

  // The script counts retraces from 1: the first wait must deliver nothing and the second both the
  // press and the release.
  rig.display.script.AtRetrace(2, KeyEvent{0x1E, 'a'});
  rig.display.script.AtRetrace(2, KeyEvent{0x9E, 0});
  auto wait_retrace = [&] {
    while ((rig.pc.In(kInputStatusPort) & kRetraceBit) == 0) {
    }
    while ((rig.pc.In(kInputStatusPort) & kRetraceBit) != 0) {
    }
  };
  wait_retrace();
  EXPECT_EQ(counter.count, 0);
  wait_retrace();
  EXPECT_EQ(counter.count, 2);
  EXPECT_EQ(rig.pc.keyboard_buffer().Take(), 0x1E00 | 'a');
}

// --- Mode set, heap ---

TEST(VgaPcTest, Mode13hClearsTheFrameBufferAndTellsTheDisplay) {
  Rig rig;
  // A non-zero fill first, since otherwise the comparison with a zeroed buffer could not show that
  // the mode set cleared anything.
  rig.pc.frame().fill(7);
  rig.pc.SetVideoMode(kMode13h);
  EXPECT_EQ(rig.pc.frame(), FrameBuffer{});
  rig.pc.SetVideoMode(kTextMode03h);
  EXPECT_EQ(rig.display.modes_set, (std::vector<std::uint8_t>{0x13, 0x03}));
  EXPECT_EQ(rig.pc.video_mode(), 0x03);
}

TEST(HeapTest, TheChosenAllocationEndsTheProcessWith203) {
  // Allocations count from 1, so the first two succeed, giving separate zeroed integers, and the
  // third ends the process.
  Rig rig({.failing_allocation = 3});
  int* a = rig.pc.heap().New<int>();
  int* b = rig.pc.heap().New<int>();
  EXPECT_NE(a, b);
  EXPECT_EQ(*a, 0);
  // EXPECT_EXIT runs the statement in a child process, so the exit is observed there and the test
  // program itself goes on.
  EXPECT_EXIT(rig.pc.heap().New<int>(), ::testing::ExitedWithCode(203), "");
}

// The host's own allocator giving up (std::bad_alloc) is the same overflow.
struct NoMemory {
  // Throwing from the constructor makes the exception arise inside New, without having to use up
  // the host's memory.
  NoMemory() { throw std::bad_alloc(); }
};

TEST(HeapTest, TheHostRunningOutOfMemoryEndsTheProcessWith203) {
  platform::Heap heap;
  EXPECT_EXIT(heap.New<NoMemory>(), ::testing::ExitedWithCode(203), "");
}

TEST(HeapTest, FailingAllocationComesFromTheEnvironment) {
  struct Case {
    // Null stands for a variable that is not set at all.
    const char* value;
    std::uint64_t n;
  };
  // Only text that is a number to its end counts: "12x" gives 0, not 12, the same result as an
  // unset variable.
  for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{"abc", 0}, Case{"12x", 0}, Case{"0", 0},
                        Case{"257", 257}}) {
    if (c.value)
      setenv("NUX_FAIL_ALLOCATION", c.value, 1);
    else
      unsetenv("NUX_FAIL_ALLOCATION");
    EXPECT_EQ(FailingAllocationFromEnvironment(), c.n) << (c.value ? c.value : "unset");
  }
  // The environment belongs to the whole process, so the last case's 257 must not remain for tests
  // that run later.
  unsetenv("NUX_FAIL_ALLOCATION");
}

TEST(ScreenshotTest, SixBitValuesWidenToTheFullRange) {
  // The expected values equal six * 4 + six / 16 in whole numbers: 16 gives 64 + 1 = 65, and 63
  // gives 252 + 3 = 255. Multiplying by 4 alone would leave full brightness at 252.
  for (auto [six, eight] : {std::pair{0, 0}, {1, 4}, {15, 60}, {16, 65}, {32, 130}, {63, 255}})
    EXPECT_EQ(WidenDacLevel(static_cast<std::uint8_t>(six)), eight) << six;
}

}  // namespace
}  // namespace platform
