// Faults the intro must survive: the heap running out at any allocation of
// its builders (the real program, before any window), and a burst of a
// thousand keyboard events (on the headless PC).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "built_files.h"
#include "child_wait.h"
#include "intro/driver.h"
#include "machine.h"

namespace intro {
namespace {

struct Outcome {
  int exit_code = -1;
  std::string err;
};

// The real program with no display at all and no --headless: it would have to
// open a window, and fails with 1 when it tries.
Outcome RunWithoutDisplay(const std::string& failing_allocation) {
  const std::string err_path = ::testing::TempDir() + "intro_fault_" + failing_allocation + ".err";
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
                                  "NUX_FAIL_ALLOCATION=" + failing_allocation};
  // A sanitizer build's settings (leak suppressions, say) reach the program too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(INTRO_BINARY), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = open("/dev/null", O_RDWR);
    dup2(none, 0), dup2(none, 1), dup2(err, 2);
    execve(INTRO_BINARY, argv, envp.data());
    _exit(127);
  }
  const int status = test_support::WaitForChild(pid);
  std::ifstream in(err_path);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
}

// 256 torus nodes, then 11 wave nodes: allocations 1..267.
struct AllocationCase {
  const char* name;
  const char* failing;
  int exit_code;
};

TEST(IntroFaults, RunningOutOfMemoryInTheBuildersEndsWith203BeforeAnyWindow) {
  const AllocationCase cases[] = {
      {"first_torus_node", "1", 203},
      {"middle_torus_node", "128", 203},
      {"last_torus_node", "256", 203},
      {"first_wave_node", "257", 203},
      {"middle_wave_node", "262", 203},
      {"last_wave_node", "267", 203},
      // Past the last allocation: the builders finish and the window is tried.
      {"none_of_them", "268", 1},
  };
  for (const AllocationCase& c : cases) {
    const Outcome run = RunWithoutDisplay(c.failing);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    if (c.exit_code == 203) {
      EXPECT_EQ(run.err, "") << c.name << ": nothing said, no window tried";
    }
  }
}

constexpr platform::KeyEvent kAPress{0x1E, 'a'};
constexpr platform::KeyEvent kARelease{0x9E, 0};

struct BurstCase {
  const char* name;
  bool one_per_retrace;  // else all at retrace 3
  bool with_releases;
  std::uint64_t presents;    // frames, then 128 retraces of the fade
  std::uint64_t interrupts;  // the events that came before the fade ended
};

TEST(IntroFaults, AThousandKeyEventsEndTheRunWithTheFadeAndTheVectorBack) {
  const BurstCase cases[] = {
      {"presses_at_one_retrace", false, false, 3 + 128, 1000},
      {"presses_and_releases_at_one_retrace", false, true, 3 + 128, 2000},
      // The loop ends after the first; those due during the fade still come.
      {"one_press_a_retrace", true, false, 3 + 128, 129},
  };
  for (const BurstCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto machine = test::MakeMachine();
    const platform::InterruptVector bios = machine->pc.GetInterruptVector(0x09);
    for (std::uint64_t k = 0; k < 1000; ++k) {
      const std::uint64_t retrace = c.one_per_retrace ? 3 + k : 3;
      machine->display.script.AtRetrace(retrace, kAPress);
      if (c.with_releases) machine->display.script.AtRetrace(retrace, kARelease);
    }

    EXPECT_EQ(RunIntro(machine->intro), 0);

    EXPECT_EQ(machine->display.presents(), c.presents);
    EXPECT_EQ(machine->pc.keyboard_interrupts(), c.interrupts);
    EXPECT_EQ(machine->pc.GetInterruptVector(0x09), bios);
    EXPECT_EQ(machine->pc.video_mode(), 0x03);
    // The BIOS kept the first fifteen presses and dropped the rest.
    platform::BiosKeyboardBuffer& buffer = machine->pc.keyboard_buffer();
    EXPECT_EQ(buffer.Count(), 15u);
    for (int n = 0; n < 15; ++n) EXPECT_EQ(buffer.Take(), 0x1E61);
    EXPECT_FALSE(buffer.Take().has_value());
  }
}

}  // namespace
}  // namespace intro
