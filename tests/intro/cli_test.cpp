// The real program, run as a user runs it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "built_files.h"
#include "child_wait.h"
#include "intro/driver.h"
#include "machine.h"
#include "platform/vga_pc/vga_raster.h"
#include "platform/vga_pc/vga_screenshot.h"
#include "png_file.h"

namespace intro {
namespace {

struct Outcome {
  int exit_code;
  std::string out, err;
};

// A file that cannot be opened and an empty one both give an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `env` is a list of VAR=value words for env(1); no display is ever named.
Outcome RunIntroBinary(const std::string& args, const std::string& env = "") {
  // Tests run in parallel: one pair of files per test.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // A value-parameterised test is named like ExitsAndReportsAsDocumented/help; left in, the slash
  // would make the path point into a directory that nothing here creates.
  std::replace(name.begin(), name.end(), '/', '_');
  const std::string base = ::testing::TempDir() + "intro_cli_" + name;
  const std::string out = base + ".out";
  const std::string err = base + ".err";
  // `env` comes after SDL_VIDEODRIVER=none because env(1) applies assignments from left to right
  // and the last one wins: that is how a case picks the dummy driver. The arguments reach the
  // shell unquoted, so a case that needs an empty word or odd bytes brings its own quotes.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=none " + env +
                              " " + INTRO_BINARY + " " + args + " >" + out + " 2>" + err;
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

struct CliCase {
  const char* name;
  const char* args;
  const char* env;
  int exit_code;
  const char* out_has;  // "" for an empty stream, nullptr for anything
  const char* err_has;
  friend void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }
};

class CliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliTest, ExitsAndReportsAsDocumented) {
  const CliCase& c = GetParam();
  const Outcome run = RunIntroBinary(c.args, c.env);
  EXPECT_EQ(run.exit_code, c.exit_code);
  auto check = [](const std::string& stream, const char* has, const char* which) {
    if (has == nullptr) return;
    // Every string contains the empty string, so a search for "" would accept any output; an
    // expected empty stream needs its own exact comparison.
    if (*has == '\0')
      EXPECT_EQ(stream, "") << which;
    else
      EXPECT_NE(stream.find(has), std::string::npos) << which << ": " << stream;
  };
  check(run.out, c.out_has, "stdout");
  check(run.err, c.err_has, "stderr");
}

// By the count in driver_test.cpp, 256 torus nodes and then 11 wave nodes are allocated, so
// failing number 260 hits the fourth wave node. The version text is matched with its newline, so
// extra characters after the number are refused. The last argument turns each case's name into the
// test's suffix, which gtest requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, CliTest,
    ::testing::Values(CliCase{"help", "--help", "", 0, "--headless", ""},
                      CliCase{"version", "--version", "", 0, "intro " NUX_VERSION "\n", ""},
                      CliCase{"unknown_option", "--fast", "", 2, "",
                              "intro: unknown option \"--fast\"\nTry 'intro --help'.\n"},
                      CliCase{"stray_argument", "now", "", 2, "", "unexpected argument \"now\""},
                      CliCase{"zero_frames", "--headless --frames 0", "", 2, "", "--frames needs"},
                      CliCase{"headless_frames", "--headless --frames 3", "", 0, "", ""},
                      CliCase{"no_display", "--frames 3", "", 1, "", "--headless"},
                      // SDL would fall back to a driver that shows nothing.
                      CliCase{"no_display_no_driver_named", "--frames 3", "SDL_VIDEODRIVER=", 1, "",
                              "no display"},
                      CliCase{"out_of_memory_before_the_window", "--frames 3",
                              "NUX_FAIL_ALLOCATION=1", 203, "", ""},
                      CliCase{"out_of_memory_in_the_wave_ring", "--headless --frames 3",
                              "NUX_FAIL_ALLOCATION=260", 203, "", ""},
                      CliCase{"unwritable_screenshot",
                              "--headless --frames 2 --screenshot /nonexistent/x.png", "", 1, "",
                              "/nonexistent/x.png"},
                      // Refused before the window opens, not after 100000 frames (24 min).
                      CliCase{"unwritable_screenshot_in_a_window",
                              "--frames 100000 --screenshot /nonexistent/x.png",
                              "SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software", 1, "",
                              "intro: cannot write the screenshot: /nonexistent/x.png: No such "
                              "file or directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A mistake in the command line is one plain line and the way to the help,
// exit 2, before anything runs.
TEST(CliMistakeTest, IsOneLineThenTheTryLine) {
  // Two of the values probe overflow. 99999999999999999999 is beyond 64 bits, and 4294967360 is
  // 2^32 + 64, which cut to 32 bits would become 64, a width inside the permitted range.
  const struct {
    const char* args;
    const char* line;
  } cases[] = {
      {"--frames abc", "--frames needs a whole number from 1 to 1000000000, not \"abc\""},
      {"--frames 99999999999999999999",
       "--frames needs a whole number from 1 to 1000000000, not \"99999999999999999999\""},
      {"--window 4294967360x100",
       "--window needs a size from 64x40 to 16384x16384, such as 1280x960, not "
       "\"4294967360x100\""},
      {"--headless --frames 1 --screenshot ''",
       "--screenshot needs a file name ending in .png, not \"\""},
      {"--headless", "--headless needs --frames N: without a display no key can end the run"},
  };
  for (const auto& c : cases) {
    const Outcome run = RunIntroBinary(c.args);
    EXPECT_EQ(run.exit_code, 2) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_EQ(run.err, std::string("intro: ") + c.line + "\nTry 'intro --help'.\n") << c.args;
  }
}

// The exit code with stdout or stderr a pipe whose reader has gone, or
// /dev/full: a message that cannot be written never changes the exit code,
// and help or version that cannot be written is a failure (1).
int ExitWithBrokenOutput(const std::vector<std::string>& args, int fd, bool full) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::close(ends[0]);
  // With `full` the pipe stays unused; otherwise its write end is the sink. The read end was
  // closed before the fork because a copy inherited by the child would keep the pipe intact, and
  // the write would succeed.
  const int sink = full ? ::open("/dev/full", O_WRONLY) : ends[1];
  std::vector<std::string> words = {INTRO_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, so `words` must not grow or change between here and
  // execv.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  // SIGPIPE goes back to its default since an ignored signal stays ignored across exec. All three
  // standard streams go to /dev/null first and the sink is laid over one of them afterwards; in
  // the other order it would be overwritten. Exit code 127 marks a failed exec, which no case
  // expects.
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    const int none = ::open("/dev/null", O_RDWR);
    ::dup2(none, 0), ::dup2(none, 1), ::dup2(none, 2);
    ::dup2(sink, fd);
    ::setenv("SDL_VIDEODRIVER", "none", 1);
    ::unsetenv("DISPLAY");
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  // Without `full`, sink is ends[1] itself, already closed on the line above; closing it again
  // could hit an unrelated descriptor that had taken the number.
  if (full) ::close(sink);
  const int status = test_support::WaitForChild(pid);
  // Death by SIGPIPE shows as 128 + 13 = 141, so a program killed by its own message cannot pass
  // for one that exited with 1 or 2.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CliMessageTest, AFailedWriteKeepsTheExitCodeAndFailedHelpIsOne) {
  const struct {
    std::vector<std::string> args;
    int fd;
    int exit_code;
  } cases[] = {
      {{"--help"}, 1, 1},
      {{"--version"}, 1, 1},
      {{"--frames", "abc"}, 2, 2},
      {{"--headless", "--frames", "2", "--screenshot", "/nonexistent/x.png"}, 2, 1},
      {{"--frames", "2"}, 2, 1},  // no display
  };
  for (const auto& c : cases) {
    for (bool full : {false, true}) {
      EXPECT_EQ(ExitWithBrokenOutput(c.args, c.fd, full), c.exit_code)
          << c.args[0] << (full ? " to /dev/full" : " to a closed pipe");
    }
  }
}

TEST(CliEchoTest, NeverPassesAControlCharacterToTheTerminal) {
  for (const char* args :
       {"'--\x1b[2J'", "--headless --frames 1 --screenshot '/no/\x1b]0;x\x07.png'"}) {
    const Outcome run = RunIntroBinary(args);
    EXPECT_NE(run.exit_code, 0) << args;
    // Looks for the four visible characters of the escaped spelling, not for the raw byte.
    EXPECT_NE(run.err.find("\\x1b"), std::string::npos) << run.err;
    // Allows newline and 0x20 to 0x7E. A byte of 0x80 or more fails whether char is signed, where
    // it is negative, or unsigned, where it is above the limit.
    for (char c : run.err) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int{c};
  }
}

class ScreenshotTest : public ::testing::TestWithParam<int> {};

// The PNG of a headless run shows what an in-process run holds after as many
// frames: pixels are the frame buffer, the palette the widened DAC.
TEST_P(ScreenshotTest, MatchesTheFrameBufferAndDacOfTheSameRunInProcess) {
  const int frames = GetParam();
  const std::string path = ::testing::TempDir() + "intro_" + std::to_string(frames) + ".png";
  // A picture left by an earlier run must not stand in for one this run failed to write.
  std::remove(path.c_str());
  ASSERT_EQ(
      RunIntroBinary("--headless --frames " + std::to_string(frames) + " --screenshot " + path)
          .exit_code,
      0);
  test_support::PngFile png;
  ASSERT_TRUE(test_support::ReadPng(path, png));
  EXPECT_EQ(png.width, 320u);
  EXPECT_EQ(png.height, 200u);
  EXPECT_EQ(png.bit_depth, 8);
  ASSERT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);

  auto machine = test::MakeMachine();
  // The key at retrace N ends the loop after exactly N frames, the same count that --frames N
  // gives the program. It has to be scripted before RunFrameLoop is called, since that call
  // returns only when the run is over.
  machine->display.script.AtRetrace(static_cast<std::uint64_t>(frames), platform::kEscapePress);
  BuildTables(machine->intro);
  SetUpGraphics(machine->intro);
  RunFrameLoop(machine->intro);

  const auto& frame = machine->pc.frame();
  // The form of std::equal with both ends also fails when the lengths differ, so a short or long
  // picture is caught as well.
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), png.pixels.begin(), png.pixels.end()));
  std::vector<std::uint8_t> palette;
  for (std::uint8_t v : machine->pc.dac().Entries()) palette.push_back(platform::WidenDacLevel(v));
  std::vector<std::uint8_t> written;
  for (const png_color& c : png.palette) written.insert(written.end(), {c.red, c.green, c.blue});
  EXPECT_EQ(written, palette);
}

// The first frame, a bob and a half, and the message wrapping around.
INSTANTIATE_TEST_SUITE_P(Frames, ScreenshotTest, ::testing::Values(1, 95, 1713));

}  // namespace
}  // namespace intro
