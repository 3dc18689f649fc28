// The command-line pieces both programs share: reading options, quoting the
// user's values in messages, wrapping the help, and writing messages that
// cannot kill the program.

#include "platform/host/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_wait.h"
#include "platform/charset/printable.h"

namespace platform {
namespace {

// The columns are the long name, the short letter (0 for none), the value's name in messages
// (empty when the option takes no value) and whether that value may be left out.
constexpr OptionSpec kOptions[] = {{"--colors", 0, "MODE"},
                                   {"--help", 'h', {}},
                                   {"--frames", 0, "N"},
                                   {"--window", 0, "WxH", true}};

// Every argument the reader gives, as "option=value" ("option" when no value
// was given) or "[positional]", then
// "error: ..." when it stopped at one.
std::string Read(std::vector<std::string> words) {
  // The pointers lead into the strings of `words`, which is why it is a by-value copy that
  // outlives the reader. The first entry stands for the program name and must not come back as an
  // argument.
  std::vector<char*> argv = {const_cast<char*>("prog")};
  for (std::string& w : words) argv.push_back(w.data());
  ArgumentReader reader(static_cast<int>(argv.size()), argv.data(), kOptions);
  std::string out;
  while (const auto a = reader.Next()) {
    // `value_given` tells an empty value from an absent one: "--colors=" reads as "--colors= ", a
    // bare "--window" as "--window ".
    if (a->positional)
      out.append("[").append(a->value).append("] ");
    else
      out.append(a->option).append(a->value_given ? "=" : "").append(a->value).append(" ");
  }
  // Next() gives nothing both at the end and at an error, so only error() tells the two apart.
  if (!reader.error().empty()) out += "error: " + reader.error();
  return out;
}

TEST(CommandLine, ReadsOptionsInEveryFormAndStopsAtTheFirstError) {
  // A short form is reported under its long name, and after "--" even "--help" is positional. The
  // "--help" behind "--bogus" must not show up, since reading stops at the error. With "--window",
  // "-5x-5" is taken as the value despite its dash, while "-h" is left to be read as an option.
  const struct {
    std::vector<std::string> argv;
    const char* read;
  } kCases[] = {
      {{}, ""},
      {{"--colors", "16", "-h"}, "--colors=16 --help "},
      {{"--colors=256", "--help"}, "--colors=256 --help "},
      {{"--colors="}, "--colors= "},
      {{"--frames", "-5"}, "--frames=-5 "},  // a value may begin with a dash
      {{"extra", "-"}, "[extra] [-] "},
      {{"--", "--help"}, "[--help] "},
      {{"--bogus", "--help"}, "error: unknown option \"--bogus\""},
      {{"-x"}, "error: unknown option \"-x\""},
      {{"--colors"}, "error: --colors needs a value (MODE)"},
      {{"--help=yes"}, "error: --help takes no value"},
      {{"--bo\x1b[2Jgus"}, "error: unknown option \"--bo\\x1b[2Jgus\""},
      // An optional value: attached, or the next word unless it is an option.
      {{"--window"}, "--window "},
      {{"--window", "800x600", "-h"}, "--window=800x600 --help "},
      {{"--window", "-h"}, "--window --help "},
      {{"--window", "-5x-5"}, "--window=-5x-5 "},
      {{"--window=", "--frames", "2"}, "--window= --frames=2 "},
  };
  for (const auto& c : kCases) {
    std::string joined;
    for (const auto& w : c.argv) joined += w + " ";
    EXPECT_EQ(Read(c.argv), c.read) << joined;
  }
}

TEST(CommandLine, MessagesQuoteValuesWithoutLettingControlsThrough) {
  EXPECT_EQ(NeedsOneOf("--colors", {"direct", "256", "16"}, "x"),
            "--colors needs one of direct, 256, 16, not \"x\"");
  EXPECT_EQ(Needs("--frames", "a whole number of 1 or more", "abc"),
            "--frames needs a whole number of 1 or more, not \"abc\"");
  EXPECT_EQ(Quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(Quoted("\x07\x7f\x9b"), "\"\\x07\\x7f\\x9b\"");
  EXPECT_EQ(Quoted("\xc2\x9b"
                   "[31m"),
            "\"\\xc2\\x9b[31m\"")
      << "C1 control in UTF-8";
  EXPECT_EQ(Quoted("gr\xc3\xbc\xc3\x9f"), "\"gr\xc3\xbc\xc3\x9f\"") << "UTF-8 text kept";
  // These are the first two bytes of the three-byte euro sign, so each is escaped by itself.
  EXPECT_EQ(Quoted("\xe2\x82"), "\"\\xe2\\x82\"") << "cut sequence";
  // The cut comes after 60 characters, and the dots stand inside the closing quote.
  EXPECT_EQ(Quoted(std::string(100000, 'a')), "\"" + std::string(60, 'a') + "...\"");
}

// Library error texts (file names inside) shown without quotes: the same rule
// as Quoted, with no backslash before quotes and nothing cut.
TEST(Printable, KeepsPrintableTextAndWritesEveryOtherByteAsHex) {
  EXPECT_EQ(Printable("/tmp/a \"b\"\\c"), "/tmp/a \"b\"\\c");
  EXPECT_EQ(Printable("\x1b[2J\x7f\xff"), "\\x1b[2J\\x7f\\xff");
  EXPECT_EQ(Printable("gr\xc3\xbc\xc3\x9f \xc2\x9b"), "gr\xc3\xbc\xc3\x9f \\xc2\\x9b");
  EXPECT_EQ(Printable(std::string(100, 'a')), std::string(100, 'a'));
  // The result is the length in bytes of the first character only: 3 for the euro sign, with the
  // "!" not counted. 0 means that no printable character starts there.
  EXPECT_EQ(PrintableCharacterLength("\xe2\x82\xac!"), 3u);
  EXPECT_EQ(PrintableCharacterLength("\xed\xa0\x80"), 0u) << "surrogate";
  // The three bytes decode to U+00AC, which fits in two (C2 AC), so the longer form is refused.
  EXPECT_EQ(PrintableCharacterLength("\xe0\x82\xac"), 0u) << "overlong";
  EXPECT_EQ(PrintableCharacterLength(""), 0u);
}

TEST(CommandLine, WholeNumbersAreOnlyPlainDigitsInRange) {
  const struct {
    const char* text;
    std::optional<long long> value;
  } kCases[] = {
      {"1", 1},
      {"+7", std::nullopt},  // plain digits, as every number of both programs
      {"000123", 123},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
      {" 1", std::nullopt},
      {"abc", std::nullopt},
      {"1000001", std::nullopt},
      {"99999999999999999999", std::nullopt},  // would overflow
  };
  // Both bounds are inclusive, so 1000001 is the first number too large. Leading zeros do not
  // count against a number: "000123" is 123.
  for (const auto& c : kCases) EXPECT_EQ(ParseWholeNumber(c.text, 1, 1000000), c.value) << c.text;
}

// Splits at any white space, so two texts compare equal when they differ only in line breaks and
// indentation, which is all that wrapping may change.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(CommandLine, HelpWrapsAtSpacesAndKeepsOptionColumns) {
  const std::string help =
      "Usage: prog [--colors MODE]\n"
      "\n"
      "A long paragraph that goes on and on about what the program does, well past forty "
      "columns, with one unbreakable-word-that-is-longer-than-the-line-itself in it.\n"
      "  --colors MODE  colour mode of the terminal: direct, 256 or 16, chosen otherwise\n"
      "  --record FILE  a recording; with --screenshot-scale, see --record-scale\n"
      "  -h, --help     print this help\n";
  // At width 20 the descriptions' column, 17, leaves three characters, so the text cannot hang
  // under it: "--screenshot-scale," alone takes 19.
  for (int width : {20, 40, 80}) {
    const std::string wrapped = WrapText(help, width);
    EXPECT_EQ(Words(wrapped), Words(help)) << "no word broken or lost at " << width;
    std::istringstream lines(wrapped);
    for (std::string line; std::getline(lines, line);) {
      // The 52-character word may overrun the width, because the word comparison above forbids
      // breaking it even at its hyphens.
      if (line.find("unbreakable") == std::string::npos) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(width)) << line;
      }
      EXPECT_FALSE(line.ends_with(" ")) << "no trailing space: " << line;
    }
  }
  // The first line is 31 characters long and " the" would make it 35, one over the limit. The rest
  // is indented by 17 to stand under the description.
  EXPECT_EQ(WrapText("  --colors MODE  colour mode of the terminal\n", 34),
            "  --colors MODE  colour mode of\n"
            "                 the terminal\n");
  EXPECT_EQ(WrapText(help, 200), help) << "short lines unchanged";
}

TEST(CommandLine, TheWidthComesFromColumnsElseEighty) {
  // /dev/null is no terminal and has no window size to ask for, so the answer does not depend on
  // where the test runs.
  const int null_fd = open("/dev/null", O_WRONLY);
  setenv("COLUMNS", "50", 1);
  EXPECT_EQ(TextWidth(null_fd), 50);
  setenv("COLUMNS", "5", 1);  // too narrow to be meant
  EXPECT_EQ(TextWidth(null_fd), 80);
  setenv("COLUMNS", "wide", 1);
  EXPECT_EQ(TextWidth(null_fd), 80);
  unsetenv("COLUMNS");
  EXPECT_EQ(TextWidth(null_fd), 80);
  close(null_fd);
}

TEST(CommandLine, TheProgramNameIsTheLastPartOfArgvZero) {
  const struct {
    const char* argv0;
    const char* name;
  } kCases[] = {{"build/appform/appform", "appform"},
                {"/usr/bin/form", "form"},
                {"appform", "appform"},
                {"", "fallback"},
                {"dir/\x1b]0;x\x07", "fallback"},
                {nullptr, "fallback"}};
  for (const auto& c : kCases) {
    // A null argv0 becomes an argument count of 0 with an empty, null-ended list, which is how a
    // program can be started without even its own name. A name with control characters also gives
    // way to the fallback.
    char* argv[] = {const_cast<char*>(c.argv0), nullptr};
    EXPECT_EQ(CommandLine(c.argv0 ? 1 : 0, argv, "fallback").program(), c.name);
  }
}

// Runs `body` in a child whose fd `fd` is the write end of a pipe already
// closed at the read end; returns the child's wait status.
template <typename Body>
int InChildWithBrokenPipe(int fd, Body body) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  // With no reader left, a write to the pipe raises SIGPIPE and, if the process survives that,
  // fails with EPIPE.
  close(p[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    // An ignored SIGPIPE is inherited through fork and would hide the very death the callers look
    // for, so the default action is put back.
    signal(SIGPIPE, SIG_DFL);
    dup2(p[1], fd);
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(body());
  }
  close(p[1]);
  return test_support::WaitForChild(pid);
}

TEST(CommandLine, AMessageThatCannotBeWrittenNeverChangesTheExitCode) {
  char name[] = "prog";
  char* argv[] = {name, nullptr};
  const CommandLine cli(1, argv, "prog");
  // The two kinds of message differ. A lost error message leaves the code the program was going to
  // exit with, while help and version are the output asked for, so losing them is itself a failure
  // with code 1.
  const struct {
    const char* what;
    int fd;
    std::function<int()> body;
    int exit_code;
  } kCases[] = {
      {"usage error, stderr a closed pipe", STDERR_FILENO, [&] { return cli.UsageError("bad"); },
       kUsageExit},
      {"runtime error, stderr a closed pipe", STDERR_FILENO,
       [&] {
         cli.Error("NuX.App: cannot create");
         return 1;
       },
       1},
      {"help, stdout a closed pipe", STDOUT_FILENO, [&] { return cli.PrintHelp("help\n"); }, 1},
      {"version, stdout a closed pipe", STDOUT_FILENO, [&] { return cli.PrintVersion("1.0"); }, 1},
  };
  for (const auto& c : kCases) {
    const int status = InChildWithBrokenPipe(c.fd, c.body);
    ASSERT_TRUE(WIFEXITED(status)) << c.what << ": killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.what;
  }
}

TEST(CommandLine, HelpAndVersionOnAFullDiskExitOne) {
  char name[] = "prog";
  char* argv[] = {name, nullptr};
  const CommandLine cli(1, argv, "prog");
  for (const auto& print : std::vector<std::function<int()>>{
           [&] { return cli.PrintHelp("help\n"); }, [&] { return cli.PrintVersion("1.0"); }}) {
    const pid_t pid = fork();
    if (pid == 0) {
      // /dev/full opens normally but fails each write with ENOSPC and raises no signal, so this
      // failure shows only in the write's or flush's result. Stderr goes to /dev/null to keep
      // complaints out of the test's output.
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, STDERR_FILENO);
      _exit(print());
    }
    const int status = test_support::WaitForChild(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
}

TEST(CommandLine, AWriteToABrokenPipeLeavesNoSignalPending) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  // This write runs in the test process itself, not in a child, so a SIGPIPE with its default
  // action would end the whole test program.
  EXPECT_FALSE(WriteAll(p[1], "lost"));
  // errno must still hold the write's own error on return, whatever WriteAll does about the signal
  // afterwards.
  EXPECT_EQ(errno, EPIPE);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE that was only blocked would stay pending and strike later, once unblocked, far from
  // the write that caused it.
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  close(p[1]);
}

}  // namespace
}  // namespace platform
