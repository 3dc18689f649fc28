// The real intro drawing into a terminal emulator (libvterm on a
// pseudo-terminal): the picture's colours in their places, the ends by
// --frames, by a key and by Ctrl+C, and the terminal given back each time.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "built_files.h"
#include "pty_process.h"

namespace {

using test_support::Colour;
using test_support::ExitStatus;
using test_support::PtyOptions;
using test_support::PtyProcess;
using test_support::ScreenCell;
using test_support::VirtualScreen;

ExitStatus Exited(int code) { return {.exited = true, .code = code}; }

bool Black(Colour c) { return c.r < 16 && c.g < 16 && c.b < 16; }
bool Orange(Colour c) { return c.r > 180 && c.g > 90 && c.g < 190 && c.b < 60; }
bool Purple(Colour c) { return c.r > c.g + 40 && c.b > c.g + 40; }
bool Green(Colour c) { return c.g > c.r + 40 && c.g > c.b + 40; }
bool BlackCell(const ScreenCell& cell) {
  return Black(cell.bg) && (cell.glyph == U' ' || Black(cell.fg));
}

template <typename Test>
bool AnyCellInRow(const VirtualScreen& screen, int row, Test test) {
  for (int column = 0; column < screen.columns(); ++column) {
    const ScreenCell cell = screen.Cell(row, column);
    if (test(cell.fg) || test(cell.bg)) return true;
  }
  return false;
}

// At 80x25 the picture is 67 columns from column 6, on all 25 rows: the
// checkerboard above and below, the black band across rows 8 to 16 with the
// orange message on row 15 once it has scrolled in.
bool ShowsTheIntro(const VirtualScreen& screen) {
  for (int row = 9; row <= 14; ++row)
    for (int column = 6; column < 10; ++column)
      if (!BlackCell(screen.Cell(row, column))) return false;
  for (int row : {0, 24})
    if (!AnyCellInRow(screen, row, Purple) || !AnyCellInRow(screen, row, Green)) return false;
  return AnyCellInRow(screen, 15, Orange);
}

PtyOptions Intro(std::initializer_list<const char*> arguments) {
  PtyOptions options;
  options.argv = {INTRO_BINARY};
  for (const char* argument : arguments) options.argv.emplace_back(argument);
  return options;
}

void ExpectTerminalGivenBack(const PtyProcess& intro) {
  const termios modes = intro.Modes();
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_iflag & ICRNL);
  // Drawn on the alternate screen, with the cursor hidden; left last, with
  // the cursor shown again.
  const std::string& output = intro.output();
  EXPECT_TRUE(output.starts_with("\x1b[?1049h\x1b[?25l"));
  EXPECT_TRUE(output.ends_with("\x1b[?25h\x1b[?1049l"));
  EXPECT_GT(output.rfind("\x1b[0m"), output.rfind("\x1b[?2026h"));
  EXPECT_TRUE(intro.screen().cursor_visible());
}

TEST(IntroInATerminal, DrawsThePictureAndEndsAfterTheFade) {
  struct Case {
    const char* name;
    PtyOptions options;
  };
  // Without --terminal too: the pseudo-terminal has no display.
  Case cases[] = {
      {"--terminal, 256 colours", Intro({"--terminal", "--frames", "150"})},
      {"no display, direct colour", Intro({"--frames", "150"})},
  };
  cases[1].options.Set("COLORTERM", "truecolor");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProcess intro(c.options);
    ASSERT_TRUE(intro.WaitUntil(ShowsTheIntro)) << intro.screen().Text();
    EXPECT_EQ(intro.WaitForExit(), Exited(0));
    ExpectTerminalGivenBack(intro);
    const bool direct = intro.output().find("\x1b[38;2;") != std::string::npos;
    EXPECT_EQ(direct, c.options.environment.back() == "COLORTERM=truecolor");
  }
}

TEST(IntroInATerminal, GraphicsWhereTheTerminalTakesThem) {
  struct Case {
    const char* variable;
    const char* value;
    const char* picture;  // how each picture begins
  };
  const Case cases[] = {
      {"TERM", "foot", "\x1bP"},               // sixels
      {"KITTY_WINDOW_ID", "1", "\x1b_Ga=T,"},  // kitty graphics
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    PtyOptions options = Intro({"--terminal", "--frames", "20"});
    options.Set(c.variable, c.value);
    PtyProcess intro(options);
    EXPECT_EQ(intro.WaitForExit(), Exited(0));
    ExpectTerminalGivenBack(intro);
    const std::string& output = intro.output();
    EXPECT_NE(output.find(c.picture), std::string::npos);
    EXPECT_EQ(output.find("\x1b[38;"), std::string::npos) << "block symbols drawn";
  }
}

TEST(IntroInATerminal, AKeyEndsItAndEveryKeyStaysForTheShell) {
  PtyProcess intro(Intro({"--terminal"}));
  ASSERT_TRUE(intro.WaitUntil(ShowsTheIntro)) << intro.screen().Text();
  intro.Send("xy");
  EXPECT_EQ(intro.WaitForExit(), Exited(0));
  ExpectTerminalGivenBack(intro);
  // The key that ended it too: none was read.
  EXPECT_EQ(intro.PendingInput(), 2);
}

TEST(IntroInATerminal, CtrlCGivesTheTerminalBack) {
  PtyProcess intro(Intro({"--terminal"}));
  ASSERT_TRUE(intro.WaitUntil(ShowsTheIntro)) << intro.screen().Text();
  intro.Send("\x03");
  EXPECT_EQ(intro.WaitForExit(), Exited(130));
  ExpectTerminalGivenBack(intro);
}

// The terminal gone (its window closed) under a shell that ignores SIGHUP
// and passes none on: the end of the terminal is no key, and the run ends
// as a hang-up ends it.
TEST(IntroInATerminal, TheTerminalGoneIsAHangUpNotAKey) {
  PtyOptions options = Intro({});
  options.argv = {"/bin/sh", "-c",
                  std::string("trap '' HUP; ") + INTRO_BINARY + " --terminal; exit $?"};
  PtyProcess shell(options);
  ASSERT_TRUE(shell.WaitUntil(ShowsTheIntro)) << shell.screen().Text();
  shell.HangUp();
  EXPECT_EQ(shell.WaitForExit(), Exited(129)) << "the end of the terminal read as a key";
}

TEST(IntroInATerminal, ATerminalThatStopsReadingCannotHoldIt) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    PtyProcess intro(Intro({"--terminal"}));
    ASSERT_TRUE(intro.WaitUntil(ShowsTheIntro)) << intro.screen().Text();
    // The picture waits for the terminal to take more; the bytes that give
    // the terminal back meet the full terminal.
    intro.Stall();
    intro.Signal(signal_number);
    EXPECT_EQ(intro.WaitForExit(std::chrono::seconds(30)), Exited(128 + signal_number));
    const termios modes = intro.Modes();
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_lflag & ICANON);
  }
}

TEST(IntroInATerminal, SuspendsToTheShellAndComesBack) {
  // An interactive shell does the job control.
  PtyOptions options = Intro({});
  options.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  options.Set("PS1", "shell$ ");
  PtyProcess shell(options);
  ASSERT_TRUE(shell.WaitForText("shell$ "));
  shell.Send(std::string(INTRO_BINARY) + " --terminal\r");
  ASSERT_TRUE(shell.WaitUntil(ShowsTheIntro)) << shell.screen().Text();

  shell.Send("\x1a");  // Ctrl+Z
  ASSERT_TRUE(shell.WaitForText("Stopped")) << shell.screen().Text();
  const std::size_t stopped = shell.output().size();
  // The shell's screen back, the cursor shown, the modes as found.
  const std::string& output = shell.output();
  EXPECT_NE(output.rfind("\x1b[?25h\x1b[?1049l"), std::string::npos);
  EXPECT_GT(output.rfind("\x1b[?1049l"), output.rfind("\x1b[?1049h"));

  shell.Send("fg\r");
  // On the alternate screen again, with the picture drawn from scratch.
  ASSERT_TRUE(shell.WaitUntil([&](const VirtualScreen& screen) {
    return shell.output().find("\x1b[?1049h\x1b[?25l", stopped) != std::string::npos &&
           ShowsTheIntro(screen);
  })) << shell.screen().Text();
  shell.Send("q");
  ASSERT_TRUE(shell.WaitUntil([&](const VirtualScreen&) {
    return shell.output().rfind("\x1b[?1049l") > shell.output().rfind("\x1b[?1049h");
  }));
  // The key that ended the intro is the shell's: it shows at the prompt.
  ASSERT_TRUE(shell.WaitForText("shell$ q")) << shell.screen().Text();
  shell.Send("\025echo status $?\r");  // Ctrl+U (025 octal) first: the line emptied
  EXPECT_TRUE(shell.WaitForText("status 0")) << shell.screen().Text();
}

TEST(IntroInATerminal, RefusesAnOutputThatIsNotATerminal) {
  const std::string errors = ::testing::TempDir() + "intro_terminal_errors.txt";
  const std::string command =
      std::string("'") + INTRO_BINARY + "' --terminal --frames 1 > /dev/null 2> '" + errors + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream file(errors);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "intro: --terminal draws on a terminal, and standard output is not one\n");
  std::remove(errors.c_str());
}

}  // namespace
