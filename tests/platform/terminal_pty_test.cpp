// The terminal backend as a whole, on a pseudo-terminal: a small program
// draws, reads keys, and gives the terminal back however it ends.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <string>

#include "built_files.h"
#include "emulation.h"
#include "pty_process.h"

namespace {

using test_support::ExitStatus;
using test_support::PtyOptions;
using test_support::PtyProcess;
using test_support::VirtualScreen;

PtyOptions Probe(int rows = 25, int columns = 80) {
  PtyOptions options;
  options.argv = {TERMINAL_PROBE};
  options.rows = rows;
  options.columns = columns;
  options.Set("COLORTERM", "truecolor");
  return options;
}

ExitStatus Exited(int code) { return {.exited = true, .code = code}; }

// Everything the probe draws at first, at 80x25 from the top left corner.
// The probe's screen with its top-left cell at (`top`, `left`).
bool ShowsTheProbeAt(const VirtualScreen& screen, int top, int left) {
  return screen.Row(top).substr(left).starts_with("PROBE") &&
         screen.Cell(top + 1, left + 79).glyph == U'E' &&
         screen.Row(top + 24).substr(left).starts_with("BOTTOM");
}

bool ShowsTheProbe(const VirtualScreen& screen) { return ShowsTheProbeAt(screen, 0, 0); }

void ExpectModesAsFound(const PtyProcess& process) {
  const termios modes = process.Modes();
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ISIG);
  EXPECT_TRUE(modes.c_iflag & ICRNL);
}

TEST(TerminalBackend, DrawsAndReadsKeys) {
  PtyProcess probe(Probe());
  ASSERT_TRUE(probe.WaitUntil(ShowsTheProbe)) << probe.screen().Text();
  const VirtualScreen& screen = probe.screen();
  EXPECT_EQ(screen.Cell(0, 0).fg, (test_support::Colour{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(screen.Cell(0, 0).bg, (test_support::Colour{0x00, 0x00, 0xAA}));
  EXPECT_EQ(screen.Row(0).substr(0, 15), "PROBE \u2022\u263a\u2302");
  EXPECT_EQ(screen.Cell(1, 79).glyph, U'E');
  EXPECT_EQ(screen.Row(24).substr(0, 6), "BOTTOM");
  EXPECT_EQ(screen.Cell(24, 0).bg, (test_support::Colour{0xAA, 0xAA, 0xAA}));
  EXPECT_FALSE(screen.cursor_visible());
  EXPECT_EQ(screen.bells(), 0);

  // Keys as a terminal sends them; an Esc on its own is told by its time-out.
  probe.Send("a\x1b[A\xc3\xa9");
  probe.Send("\x1b");
  ASSERT_TRUE(probe.WaitForText("keys: 97 0 72 130 27")) << screen.Text();
  probe.Send("\x1b[24~\t");
  ASSERT_TRUE(probe.WaitForText("keys: 97 0 72 130 27 0 134 9")) << screen.Text();
}

TEST(TerminalBackend, NormalEndLeavesTheCursorOnTheBottomLine) {
  PtyProcess probe(Probe());
  ASSERT_TRUE(probe.WaitUntil(ShowsTheProbe));
  // Keys after the last one the program reads stay for the shell.
  probe.Send("qls\r");
  EXPECT_EQ(probe.WaitForExit(), Exited(0));
  const VirtualScreen& screen = probe.screen();
  for (int row = 0; row < 25; ++row)
    EXPECT_EQ(screen.Row(row), std::string(80, ' ')) << "row " << row;
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 0);
  ExpectModesAsFound(probe);
  EXPECT_EQ(probe.PendingInput(), 3);
}

TEST(TerminalBackend, EndingSignalsGiveTheTerminalBack) {
  struct Case {
    const char* name;
    const char* keys;   // typed, or
    int signal_number;  // sent
    ExitStatus status;
  };
  const Case cases[] = {
      {"Ctrl+C", "\x03", 0, Exited(130)},
      {"Ctrl+\\", "\x1c", 0, Exited(131)},
      {"SIGTERM", "", SIGTERM, Exited(143)},
      {"SIGHUP", "", SIGHUP, Exited(129)},
      {"a crash", "", SIGSEGV, {.signalled = true, .signal_number = SIGSEGV}},
      // Every other signal whose default action ends the process.
      {"SIGUSR1", "", SIGUSR1, {.signalled = true, .signal_number = SIGUSR1}},
      {"SIGUSR2", "", SIGUSR2, {.signalled = true, .signal_number = SIGUSR2}},
      {"SIGALRM", "", SIGALRM, {.signalled = true, .signal_number = SIGALRM}},
      {"SIGVTALRM", "", SIGVTALRM, {.signalled = true, .signal_number = SIGVTALRM}},
      {"SIGPROF", "", SIGPROF, {.signalled = true, .signal_number = SIGPROF}},
      {"SIGXCPU", "", SIGXCPU, {.signalled = true, .signal_number = SIGXCPU}},
      {"SIGPWR", "", SIGPWR, {.signalled = true, .signal_number = SIGPWR}},
      {"SIGSYS", "", SIGSYS, {.signalled = true, .signal_number = SIGSYS}},
      {"SIGTRAP", "", SIGTRAP, {.signalled = true, .signal_number = SIGTRAP}},
      {"SIGRTMIN+3", "", SIGRTMIN + 3, {.signalled = true, .signal_number = SIGRTMIN + 3}},
  };
  // A crash must not leave a core file behind.
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const bool emulated = test_support::RunsEmulated();
  if (emulated)
    std::printf("the runs a signal ends are left out: %s\n", test_support::kEmulatorSaysSignals);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (emulated && c.status.signalled) continue;
    PtyProcess probe(Probe());
    ASSERT_TRUE(probe.WaitUntil(ShowsTheProbe));
    if (c.signal_number != 0)
      probe.Signal(c.signal_number);
    else
      probe.Send(c.keys);
    EXPECT_EQ(probe.WaitForExit(), c.status);
    ExpectModesAsFound(probe);
    // Attributes reset, and the cursor shown below the 25 rows drawn (the
    // terminal's own line ends may add a CR to the LF).
    const std::string& output = probe.output();
    const std::size_t leave = output.rfind("\x1b[?2026l\x1b[0m\x1b[25;1H");
    ASSERT_NE(leave, std::string::npos);
    EXPECT_GT(leave, output.rfind("\x1b[?2026h"));
    EXPECT_TRUE(output.ends_with("\n\x1b[?25h"));
    EXPECT_TRUE(probe.screen().cursor_visible());
    EXPECT_EQ(probe.screen().cursor_row(), 24) << "the screen scrolled by one line";
    EXPECT_EQ(probe.screen().cursor_column(), 0);
    EXPECT_EQ(probe.screen().Row(23).substr(0, 6), "BOTTOM");
  }
}

TEST(TerminalBackend, ATerminalThatStopsReadingCannotHoldTheProgram) {
  struct Case {
    const char* name;
    const char* keys;   // typed, or
    int signal_number;  // sent
    ExitStatus status;
  };
  const Case cases[] = {
      {"Ctrl+C", "\x03", 0, Exited(130)},
      {"SIGTERM", "", SIGTERM, Exited(143)},
      {"SIGHUP", "", SIGHUP, Exited(129)},
      {"SIGUSR1", "", SIGUSR1, {.signalled = true, .signal_number = SIGUSR1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProcess probe(Probe());
    ASSERT_TRUE(probe.WaitForText("PROBE"));
    probe.Stall();
    // The blinking cell keeps the program drawing: it meets the full terminal.
    EXPECT_TRUE(probe.WaitForWriteAfterStall(std::chrono::seconds(30)))
        << "a write hangs in the stalled terminal";
    if (c.signal_number != 0)
      probe.Signal(c.signal_number);
    else
      probe.Send(c.keys);
    EXPECT_EQ(probe.WaitForExit(std::chrono::seconds(30)), c.status);
    ExpectModesAsFound(probe);
  }
}

TEST(TerminalBackend, ATerminalThatGoesAwayIsAHangUp) {
  // The shell in front ignores SIGHUP and passes none on: the program only
  // sees its terminal end.
  PtyOptions options = Probe();
  options.argv = {"/bin/sh", "-c", std::string("trap '' HUP; ") + TERMINAL_PROBE + "; exit $?"};
  PtyProcess shell(options);
  ASSERT_TRUE(shell.WaitForText("PROBE"));
  shell.HangUp();
  EXPECT_EQ(shell.WaitForExit(std::chrono::seconds(30)), Exited(129))
      << "the end of the terminal read as keys";
}

TEST(TerminalBackend, SuspendsToTheShellAndComesBack) {
  // An interactive shell does the job control.
  PtyOptions options = Probe();
  options.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  options.Set("PS1", "shell$ ");
  PtyProcess shell(options);
  ASSERT_TRUE(shell.WaitForText("shell$ "));
  shell.Send(std::string(TERMINAL_PROBE) + "\r");
  ASSERT_TRUE(shell.WaitUntil(ShowsTheProbe)) << shell.screen().Text();
  shell.Send("a");
  ASSERT_TRUE(shell.WaitForText("keys: 97"));

  shell.Send("\x1a");  // Ctrl+Z
  ASSERT_TRUE(shell.WaitForText("Stopped")) << shell.screen().Text();
  ASSERT_TRUE(shell.WaitForText("shell$ "));
  EXPECT_TRUE(shell.screen().cursor_visible());
  EXPECT_GE(shell.screen().cursor_row(), 23) << "the shell carries on below the screen";

  shell.Send("fg\r");
  // Redrawn from scratch, and reading keys one by one again (raw mode).
  ASSERT_TRUE(shell.WaitUntil([](const VirtualScreen& s) {
    return s.Row(0).starts_with("PROBE") && s.Row(2).starts_with("keys: 97 ") &&
           !s.Contains("shell$");
  })) << shell.screen().Text();
  shell.Send("b");
  ASSERT_TRUE(shell.WaitForText("keys: 97 98")) << shell.screen().Text();
  EXPECT_FALSE(shell.screen().cursor_visible());

  shell.Send("q");
  ASSERT_TRUE(shell.WaitForText("shell$ "));
  shell.Send("exit\r");
  EXPECT_EQ(shell.WaitForExit(), Exited(0));
}

// Sets the line modes a shell puts back under the running program.
void PutBackTheShellsModes(PtyProcess& probe) {
  termios cooked = probe.Modes();
  cooked.c_lflag |= ICANON | ECHO;
  cooked.c_iflag |= ICRNL;
  probe.SetModes(cooked);
}

TEST(TerminalBackend, TakesItsModesAgainWhenContinued) {
  // A shell puts its own modes back when it sees the job stop, even when the
  // program was continued before it could give the terminal back itself.
  PtyProcess probe(Probe());
  ASSERT_TRUE(probe.WaitUntil(ShowsTheProbe)) << probe.screen().Text();
  PutBackTheShellsModes(probe);
  probe.Signal(SIGCONT);
  ASSERT_TRUE(probe.WaitUntil([&](const VirtualScreen& s) {
    return (probe.Modes().c_lflag & (ICANON | ECHO)) == 0 && ShowsTheProbe(s);
  })) << "the modes stayed as the shell left them";
  probe.Send("x");  // without Enter: read one by one only in raw mode
  ASSERT_TRUE(probe.WaitForText("keys: 120")) << probe.screen().Text();
  probe.Send("q");
  EXPECT_EQ(probe.WaitForExit(), Exited(0));
}

TEST(TerminalBackend, AReadThatFindsNothingIsNotAHangUp) {
  // Keys that poll() saw can be gone by the time they are read: Ctrl+C and
  // Ctrl+Z empty the terminal's input queue, and in a line mode a shell left
  // behind an end of file reads as nothing. The terminal is still there, so
  // the program goes on reading. (The end of file shows it without a race.)
  PtyProcess probe(Probe());
  ASSERT_TRUE(probe.WaitUntil(ShowsTheProbe)) << probe.screen().Text();
  PutBackTheShellsModes(probe);
  probe.Send("\x04x\r");  // an end of file, then a line
  ASSERT_TRUE(probe.WaitForText("keys: 120 13")) << probe.screen().Text();
  probe.Send("q\r");
  EXPECT_EQ(probe.WaitForExit(), Exited(0));
}

// Counts the times `text` occurs in `output`.
int Occurrences(const std::string& output, std::string_view text) {
  int count = 0;
  for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
    ++count;
  return count;
}

TEST(TerminalBackend, SuspendsAgainAndAgainUnderAParentInTheSameJob) {
  // The program's parent is in the same process group, as under `make run`:
  // Ctrl+Z stops the parent at once and the shell takes the terminal back
  // while the program is still giving it back; `fg` follows at once.
  PtyOptions options = Probe();
  options.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  options.Set("PS1", "shell$ ");
  PtyProcess shell(options);
  ASSERT_TRUE(shell.WaitForText("shell$ "));
  // sh stays the program's parent (a command follows it), and says how the
  // program ended, in words that the command line itself does not hold.
  shell.Send(std::string("sh -c '") + TERMINAL_PROBE + "; printf \"probe %s: %d\\n\" ended $?'\r");
  ASSERT_TRUE(shell.WaitForText("PROBE")) << shell.screen().Text();
  // Whenever the shell reports the job stopped, the whole job is stopped,
  // and `fg` brings the program back. A `fg` that lands in the instant in
  // which the program asks for its stop may be followed by the job being
  // reported stopped once more (the stop goes to the whole job, so the
  // shell always knows): then `fg` again.
  int stops = 0;
  for (int round = 1; round <= 25; ++round) {
    SCOPED_TRACE(round);
    shell.Send("\x1a");  // Ctrl+Z
    ASSERT_TRUE(shell.WaitUntil([&](const VirtualScreen& s) {
      return Occurrences(shell.output(), "Stopped") > stops && s.Contains("shell$ ");
    })) << shell.screen().Text();
    bool back = false;
    for (int again = 0; again < 3 && !back; ++again) {
      stops = Occurrences(shell.output(), "Stopped");
      shell.Send("fg\r");
      ASSERT_TRUE(shell.WaitUntil([&](const VirtualScreen& s) {
        back = s.Row(0).starts_with("PROBE") && !s.Contains("shell$");
        return back || Occurrences(shell.output(), "Stopped") > stops || s.Contains("probe ended:");
      })) << "the program stayed stopped\n"
          << shell.screen().Text() << shell.Processes();
    }
    ASSERT_TRUE(back) << shell.screen().Text() << shell.Processes();
  }
  shell.Send("q");
  ASSERT_TRUE(shell.WaitForText("shell$ ")) << shell.Processes();
  shell.Send("exit\r");
  EXPECT_EQ(shell.WaitForExit(), Exited(0));
}

TEST(TerminalBackend, DrawsNothingInTheBackground) {
  PtyOptions options = Probe();
  options.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  options.Set("PS1", "shell$ ");
  PtyProcess shell(options);
  ASSERT_TRUE(shell.WaitForText("shell$ "));
  shell.Send(std::string(TERMINAL_PROBE) + "\r");
  ASSERT_TRUE(shell.WaitForText("PROBE")) << shell.screen().Text();
  shell.Send("\x1a");
  ASSERT_TRUE(shell.WaitForText("Stopped")) << shell.screen().Text();
  ASSERT_TRUE(shell.WaitForText("shell$ "));
  shell.Send("bg\r");
  // The blinking cell would be drawn twice a second; the shell works on
  // below, untouched, for longer than that.
  const std::size_t before = shell.output().size();
  shell.Send("sleep 1.2; echo do''ne\r");
  ASSERT_TRUE(shell.WaitForText("done")) << shell.screen().Text();
  const std::string meanwhile = shell.output().substr(before);
  EXPECT_EQ(meanwhile.find("\x1b[?2026h"), std::string::npos) << "drawn over the shell";
  EXPECT_FALSE(shell.screen().Contains("PROBE")) << shell.screen().Text();

  shell.Send("fg\r");
  ASSERT_TRUE(shell.WaitUntil([](const VirtualScreen& s) {
    return s.Row(0).starts_with("PROBE") && !s.Contains("shell$");
  })) << shell.screen().Text();
  shell.Send("b");
  ASSERT_TRUE(shell.WaitForText("keys: 98")) << shell.screen().Text();
  shell.Send("q");
  ASSERT_TRUE(shell.WaitForText("shell$ "));
  shell.Send("exit\r");
  EXPECT_EQ(shell.WaitForExit(), Exited(0));
}

TEST(TerminalBackend, ResizedTerminalIsRedrawnClippedOrCentred) {
  PtyProcess probe(Probe());
  ASSERT_TRUE(probe.WaitUntil(ShowsTheProbe)) << probe.screen().Text();
  const VirtualScreen& screen = probe.screen();

  // Smaller: the top left 60x20 of the screen, the last column cut off.
  const std::size_t before = probe.output().size();
  probe.Resize(20, 60);
  ASSERT_TRUE(probe.WaitUntil([&](const VirtualScreen&) {
    return probe.output().find("\x1b[2J", before) != std::string::npos;
  }));
  probe.Send("x");
  auto clipped = [](const VirtualScreen& s) {
    return s.Row(0).starts_with("PROBE") && s.Row(2).starts_with("keys: 120") &&
           s.Row(1) == std::string(60, ' ');
  };
  ASSERT_TRUE(probe.WaitUntil(clipped)) << screen.Text();
  EXPECT_EQ(screen.Row(0).substr(0, 5), "PROBE");
  EXPECT_EQ(screen.Cell(2, 0).glyph, U'k') << "no line wrapped";
  EXPECT_EQ(screen.Row(1), std::string(60, ' ')) << "the last column is cut off, not wrapped";

  // Larger: the whole screen again in the middle, black around it.
  probe.Resize(30, 100);
  auto blank_around = [](const VirtualScreen& s) {
    for (int row = 0; row < 30; ++row)
      for (int column = 0; column < 100; ++column)
        if ((row < 2 || row >= 27 || column < 10 || column >= 90) &&
            (s.Cell(row, column).glyph != U' ' ||
             s.Cell(row, column).bg != test_support::Colour{0, 0, 0}))
          return false;
    return true;
  };
  ASSERT_TRUE(probe.WaitUntil([&](const VirtualScreen& s) {
    return ShowsTheProbeAt(s, 2, 10) && s.Row(4).substr(10).starts_with("keys: 120") &&
           blank_around(s);
  })) << screen.Text();
  probe.Send("q");
  EXPECT_EQ(probe.WaitForExit(), Exited(0));
}

TEST(TerminalBackend, SmallTerminalIsRefusedUntouched) {
  PtyProcess probe(Probe(24, 80));
  EXPECT_EQ(probe.WaitForExit(), Exited(2));
  EXPECT_NE(probe.output().find("80x25"), std::string::npos) << probe.output();
  EXPECT_EQ(probe.output().find('\x1b'), std::string::npos) << "nothing drawn";
  ExpectModesAsFound(probe);
}

}  // namespace
