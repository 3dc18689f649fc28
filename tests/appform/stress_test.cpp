// Answer files of random text, control bytes and escape sequences, fed as
// standard input to the whole program: on the in-memory PC with virtual time
// (a hundred of them) and to the real binary (three, side by side). Every run
// must end as a finished form does and leave the file that a separate model
// of the rules predicts.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "appform/appform_state.h"
#include "appform/choreography.h"
#include "built_files.h"
#include "child_wait.h"
#include "form_model.h"
#include "harness.h"
#include "platform/headless/headless_text.h"
#include "platform/host/dos_file.h"
#include "platform/pc/clock.h"
#include "platform/pipe/pipe_keys.h"
#include "platform/text_pc/text_pc.h"

namespace appform {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 100;

// Answer file number `n`: the same bytes on every run.
std::string AnswerFile(unsigned n) {
  // The standard fixes the output of mt19937, but not that of the distributions, hence the plain
  // remainder in pick: it gives 0 to count - 1, and count must not be 0. Each pick moves the
  // generator on, so one call added or removed changes everything after it in the file.
  std::mt19937 random(0x4E75580u + n);
  auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  // Characters code page 437 lacks, and well-formed ones it has only in look-alikes.
  static const char32_t kForeign[] = {U'\u20AC', U'\u0101', U'\u4E2D', U'\U0001F600',
                                      U'\uFFFD', U'\u263A', U'\u2302', U'\u0085',
                                      U'\u03B2', U'\u03BC', U'\u2126'};
  // Malformed UTF-8: stray continuation bytes, overlong forms, a surrogate, values past U+10FFFF
  // and sequences cut short. Atoms are joined without a gap, so a cut one can be completed by what
  // follows: \xC3 and then \x80 make one valid character.
  static const char* const kBroken[] = {"\x80",
                                        "\xBF",
                                        "\xC0\xAF",
                                        "\xC1",
                                        "\xF5",
                                        "\xFF",
                                        "\xC3",
                                        "\xE2\x82",
                                        "\xF0\x9F\x98",
                                        "\xED\xA0\x80",
                                        "\xF4\x90\x80\x80",
                                        "\xE0\x80\xAF"};
  // The lone escape likewise merges with its successor: a '[' drawn next turns it into the start
  // of a sequence.
  static const char* const kSequences[] = {"\x1b[A",       "\x1b[1;5C", "\x1bOP",  "\x1b[200~",
                                           "\x1b]0;x\x07", "\x1b",      "\x1b\x1b"};
  static const char* const kLineEnds[] = {"\n", "\r\n", "\r", "\r\r\n", "\n\r"};
  static const char* const kYes[] = {"y", "Y", "yes", "nope", "no", "maybe"};

  std::string text;
  // 0 to 15 lines, so that input can be empty, run out in the middle of the form or go on after
  // its last question.
  const std::size_t lines = pick(16);
  for (std::size_t line = 0; line < lines; ++line) {
    if (pick(3) == 0) text += kYes[pick(std::size(kYes))];
    // One line in four is long plain text, to meet the length limit.
    const bool plain = pick(4) == 0;
    // A plain line has 30 to 59 atoms of one character each, on both sides of the limit of 34; the
    // others have at most 11.
    const std::size_t atoms = plain ? 30 + pick(30) : pick(12);
    for (std::size_t a = 0; a < atoms; ++a) {
      // Plain lines draw only cases 0 to 3, printable ASCII three times in four and otherwise the
      // upper half of the code page. Other lines draw 0 to 9, where 9 falls to the default.
      switch (plain ? pick(4) : pick(10)) {
        case 0:
        case 1:
        case 2:
          text += static_cast<char>(0x20 + pick(95));
          break;
        case 3:
          model::AppendUtf8(text, model::UnicodeOf(static_cast<std::uint8_t>(0x80 + pick(128))));
          break;
        case 4:
          model::AppendUtf8(text, kForeign[pick(std::size(kForeign))]);
          break;
        case 5:
          // Appending a char keeps a NUL, which a C string would lose. CR and LF are in this range
          // too, so one line here can become several answers.
          text += static_cast<char>(pick(32));
          break;
        case 6:
          text += pick(2) ? '\x08' : '\x7F';
          break;
        case 7:
          text += kBroken[pick(std::size(kBroken))];
          break;
        case 8:
          text += kSequences[pick(std::size(kSequences))];
          break;
        default:
          text += static_cast<char>(pick(2) ? 'y' : 'Y');
          break;
      }
    }
    // The last line goes without an ending half the time, so that input also stops inside an
    // answer.
    if (line + 1 < lines || pick(2)) text += kLineEnds[pick(std::size(kLineEnds))];
  }
  return text;
}

// A missing file reads as an empty string, so it shows up as a failed comparison and not as an
// exception.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AppformStress, RandomAnswerFilesWriteTheModelsFileOnTheInMemoryPc) {
  int asked_follow_ups = 0, cut_answers = 0;
  std::size_t bytes = 0, keys_used = 0;
  for (unsigned n = 0; n < kFiles; ++n) {
    const std::string input = AnswerFile(n);
    const model::Answers expected = model::AnswersOf(model::PipedKeys(input));
    bytes += input.size();
    keys_used += model::PipedKeys(input).size();
    asked_follow_ups += expected.languages != model::kNotApplicable;
    asked_follow_ups += expected.board_name != model::kNotApplicable;
    for (const std::string* s :
         {&expected.handle, &expected.position, &expected.phone, &expected.name,
          &expected.programming, &expected.ld_calls, &expected.sysop})
      cut_answers += s->size() == model::kAnswerLimit;

    platform::VirtualClock clock;
    platform::NullTextDisplay display;
    platform::TextKeys keys(input);
    platform::TextPc pc(clock, display, keys);
    testing::TempDir dir;
    platform::FileService files(dir.path().string());
    Appform app(pc, files);
    EXPECT_EQ(RunAppform(app), 0) << "file " << n;
    EXPECT_EQ(app.FileError, "") << "file " << n;
    const std::string file = ReadAll(dir.path() / "NuX.App");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 23) << "file " << n;
    ASSERT_EQ(file, model::FileOf(expected)) << "answer file " << n;
  }
  // The files reach both branches and the length limit, not just empty answers.
  EXPECT_GT(asked_follow_ups, kFiles / 3);
  EXPECT_GT(cut_answers, 5);
  std::printf("%d files, %zu bytes, %zu keys; %d follow-up groups asked, %d answers cut at 34\n",
              kFiles, bytes, keys_used, asked_follow_ups, cut_answers);
}

TEST(AppformStress, RandomAnswerFilesWriteTheModelsFileThroughTheRealProgram) {
  struct Run {
    testing::TempDir dir;
    std::string input;
    pid_t pid = -1;
    int status = 0;
  };
  std::vector<Run> runs(3);
  for (unsigned n = 0; n < runs.size(); ++n) {
    Run& run = runs[n];
    run.input = AnswerFile(n);
    std::ofstream(run.dir.path() / "answers", std::ios::binary) << run.input;
    run.pid = fork();
    if (run.pid == 0) {
      if (chdir(run.dir.path().c_str()) != 0) _exit(100);
      const int in = open("answers", O_RDONLY);
      const int out = open("/dev/null", O_WRONLY);
      const int err = open("errors", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0), dup2(out, 1), dup2(err, 2);
      // On the virtual clock: the same reading of the answers and the same
      // file as a piped run, without its waits.
      execl(APPFORM_BINARY, APPFORM_BINARY, "--headless", nullptr);
      _exit(101);
    }
  }
  for (Run& run : runs) run.status = test_support::WaitForChild(run.pid);
  for (unsigned n = 0; n < runs.size(); ++n) {
    const Run& run = runs[n];
    ASSERT_TRUE(WIFEXITED(run.status)) << "answer file " << n;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << "answer file " << n;
    EXPECT_EQ(ReadAll(run.dir.path() / "errors"), "");
    EXPECT_EQ(ReadAll(run.dir.path() / "NuX.App"),
              model::FileOf(model::AnswersOf(model::PipedKeys(run.input))))
        << "answer file " << n;
  }
}

}  // namespace
}  // namespace appform
