// The real program in a real pseudo-terminal, read through a terminal
// emulator: what the applicant sees, what is left in the file, and the
// terminal as the shell gets it back.

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "built_files.h"
#include "harness.h"
#include "pty_process.h"

namespace appform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::PtyOptions;
using test_support::PtyProcess;

PtyOptions Options(const fs::path& dir, int rows = 25, int columns = 80) {
  PtyOptions o;
  o.argv = {APPFORM_BINARY};
  o.rows = rows;
  o.columns = columns;
  o.directory = dir.string();
  // Glyphs must come out right without any locale, as inside tmux or CI.
  o.Unset("LANG").Unset("LC_ALL").Set("TERM", "xterm-256color").Set("COLORTERM", "truecolor");
  return o;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ExpectRestored(const PtyProcess& p) {
  const termios modes = p.Modes();
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ISIG);
  EXPECT_TRUE(p.screen().cursor_visible());
}

TEST(AppformTerminal, AWholeRunAsTheApplicantSeesIt) {
  testing::TempDir dir;
  PtyProcess p(Options(dir.path()));
  // Typed while the info screen plays: it waits for the first question.
  p.Send("Zed\r");
  ASSERT_TRUE(p.WaitForText("Q. What position R U applying for?")) << p.screen().Text();
  // The logo screen lies under the bars, in its colours.
  EXPECT_TRUE(p.screen().Contains("NuX")) << p.screen().Text();
  EXPECT_FALSE(p.screen().cursor_visible());
  bool grey_frame = false;
  for (int c = 0; c < 80; ++c) {
    const auto cell = p.screen().Cell(0, c);
    grey_frame |= cell.bg == test_support::Colour{0xAA, 0xAA, 0xAA};
  }
  EXPECT_TRUE(grey_frame) << "light grey frame on row 1";
  // The answer bar shows what is typed; an arrow key is not a letter.
  p.Send("co\x1b[Ader");
  ASSERT_TRUE(p.WaitForText("A. coder")) << p.screen().Text();
  p.Send("\r555-0199\rZed\rn\rsure\rnope\r");
  // Typed after the last answer: left for the shell.
  p.Send("ls\r");
  const auto status = p.WaitForExit(5min);
  ASSERT_TRUE(status.has_value()) << p.screen().Text();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);

  ExpectRestored(p);
  EXPECT_EQ(p.screen().cursor_row(), 24);
  EXPECT_EQ(p.screen().cursor_column(), 0);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(p.screen().Row(r), std::string(80, ' ')) << "row " << r;
  EXPECT_EQ(p.PendingInput(), 3);
  // No byte of art ever reached the terminal as a control character other
  // than the escape sequences themselves: no bell rang.
  EXPECT_EQ(p.screen().bells(), 0);

  const std::string file = ReadAll(dir.path() / "NuX.App");
  EXPECT_NE(file.find("\xC4\xCD\xF0 Handle: Zed \xF0\xCD\xC4\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\xC4\xCD\xF0 Position: coder \xF0\xCD\xC4\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\xC4\xCD\xF0 Languages: \xB0\xB1\xB2\xDB N/A"), std::string::npos) << file;
  EXPECT_NE(file.find("\xC4\xCD\xF0 LD Calls: sure \xF0\xCD\xC4\r\n"), std::string::npos) << file;
}

TEST(AppformTerminal, ATerminalThatIsNotUtf8GetsAsciiAndLineDrawing) {
  testing::TempDir dir;
  PtyOptions options = Options(dir.path());
  options.Set("LANG", "C");
  PtyProcess p(options);
  ASSERT_TRUE(p.WaitForText("Q. What is your handle?")) << p.screen().Text();
  // The bars' frames in line drawing, and not one byte beyond ASCII.
  EXPECT_TRUE(p.screen().Contains("\u250c\u2500\u2500")) << p.screen().Text();
  const std::string& output = p.output();
  for (std::size_t i = 0; i < output.size(); ++i)
    ASSERT_LT(static_cast<unsigned char>(output[i]), 0x80) << "at " << i;
  p.Send("\x03");
  EXPECT_TRUE(p.WaitForExit());
  ExpectRestored(p);
}

TEST(AppformTerminal, ATerminalThatGoesAwayIsAHangUpAndWritesNothing) {
  testing::TempDir dir;
  {
    std::ofstream earlier(dir.path() / "NuX.App", std::ios::binary);
    earlier << "an earlier application\r\n";
  }
  // The shell in front ignores SIGHUP and passes none on.
  PtyOptions options = Options(dir.path());
  options.argv = {"/bin/sh", "-c", std::string("trap '' HUP; ") + APPFORM_BINARY + "; exit $?"};
  PtyProcess p(options);
  ASSERT_TRUE(p.WaitForText("Q. What is your handle?")) << p.screen().Text();
  p.HangUp();
  EXPECT_EQ(p.WaitForExit(), (test_support::ExitStatus{.exited = true, .code = 129}));
  EXPECT_EQ(ReadAll(dir.path() / "NuX.App"), "an earlier application\r\n");
}

TEST(AppformTerminal, ATerminalTooSmallWaitsUntilItIsLargeEnough) {
  testing::TempDir dir;
  PtyProcess p(Options(dir.path(), 20, 60));
  ASSERT_TRUE(p.WaitForText("needs at least 80x25")) << p.screen().Text();
  EXPECT_TRUE(p.screen().Contains("This terminal is 60x20.")) << p.screen().Text();
  EXPECT_NE(p.output().find("\x1b[8;25;80t"), std::string::npos) << "the terminal asked to grow";
  // Still too small in one direction: the message follows.
  p.Resize(30, 70);
  ASSERT_TRUE(p.WaitForText("This terminal is 70x30.")) << p.screen().Text();
  p.Resize(25, 80);
  ASSERT_TRUE(p.WaitForText("Q. What is your handle?")) << p.screen().Text();
  EXPECT_FALSE(p.screen().Contains("needs at least")) << p.screen().Text();
  p.Send("\x03");
  EXPECT_EQ(p.WaitForExit(), (test_support::ExitStatus{.exited = true, .code = 130}));
  ExpectRestored(p);
}

TEST(AppformTerminal, CtrlCLeavesTheWaitForALargerTerminal) {
  testing::TempDir dir;
  PtyProcess p(Options(dir.path(), 24, 80));
  ASSERT_TRUE(p.WaitForText("needs at least 80x25")) << p.screen().Text();
  p.Send("\x03");
  EXPECT_EQ(p.WaitForExit(), (test_support::ExitStatus{.exited = true, .code = 130}));
  ExpectRestored(p);
  EXPECT_FALSE(fs::exists(dir.path() / "NuX.App"));
}

TEST(AppformTerminal, ATerminalTooSmallIsRefusedUntouchedWhenTheAnswersArePiped) {
  testing::TempDir dir;
  PtyOptions options = Options(dir.path(), 24, 80);
  options.argv = {"/bin/sh", "-c", std::string("echo Zed | exec ") + APPFORM_BINARY};
  PtyProcess p(options);
  const auto status = p.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 2);
  // One line on stderr (which is the terminal here), and no escape sequence.
  EXPECT_EQ(p.output().find('\x1b'), std::string::npos) << p.output();
  EXPECT_NE(p.output().find("80"), std::string::npos) << p.output();
  EXPECT_FALSE(fs::exists(dir.path() / "NuX.App"));
}

// A terminal that takes no cursor movement or colour (an editor's shell
// buffer) is refused untouched, in one line that names the other ways.
TEST(AppformTerminal, ADumbTerminalIsRefusedUntouched) {
  testing::TempDir dir;
  PtyOptions options = Options(dir.path());
  options.Set("TERM", "dumb");
  PtyProcess p(options);
  const auto status = p.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 2);
  EXPECT_EQ(p.output().find('\x1b'), std::string::npos) << p.output();
  EXPECT_NE(p.output().find("--headless"), std::string::npos) << p.output();
  EXPECT_EQ(std::count(p.output().begin(), p.output().end(), '\n'), 1) << p.output();
  EXPECT_FALSE(fs::exists(dir.path() / "NuX.App"));
}

// An endless line piped in is refused before the opening screens, in one
// line on a terminal left as it was.
TEST(AppformTerminal, AnEndlessLineIsRefusedBeforeAnythingIsShown) {
  testing::TempDir dir;
  PtyOptions options = Options(dir.path());
  options.argv = {"/bin/sh", "-c", std::string("exec ") + APPFORM_BINARY + " </dev/zero"};
  PtyProcess p(options);
  const auto status = p.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 2);
  EXPECT_EQ(p.output().find('\x1b'), std::string::npos) << p.output();
  EXPECT_NE(p.output().find("longer than 1 MiB"), std::string::npos) << p.output();
  EXPECT_EQ(std::count(p.output().begin(), p.output().end(), '\n'), 1) << p.output();
  EXPECT_FALSE(fs::exists(dir.path() / "NuX.App"));
}

TEST(AppformTerminal, CtrlCRestoresTheTerminalAndLeavesNoFile) {
  testing::TempDir dir;
  PtyProcess p(Options(dir.path()));
  ASSERT_TRUE(p.WaitForText("NuX"));
  p.Send("\x03");
  const auto status = p.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 130);
  ExpectRestored(p);
  EXPECT_FALSE(fs::exists(dir.path() / "NuX.App"));
}

}  // namespace
}  // namespace appform
