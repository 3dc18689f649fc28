// The real program, fed from a file and writing to no terminal: it must run
// to the end, waits included, and leave the exact file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "harness.h"

namespace appform {
namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code = -1;
  std::string stderr_text;
  std::string stdout_text;
};

// Runs appform in `dir` with `input` as standard input and files as output.
Result RunAppform(const fs::path& dir, const std::string& input,
                  const std::vector<std::string>& args = {}) {
  std::ofstream(dir / "in.txt", std::ios::binary) << input;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(100);
    int in = open("in.txt", O_RDONLY);
    int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    std::vector<char*> argv = {const_cast<char*>(APPFORM_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(APPFORM_BINARY, argv.data());
    _exit(101);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Result r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  r.stderr_text = slurp(dir / "err.txt");
  r.stdout_text = slurp(dir / "out.txt");
  return r;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AppformBinary, PipedAnswersWriteTheExactFile) {
  testing::TempDir dir;
  // UTF-8 in, code page 437 out; CR LF and LF both end an answer; a DEL
  // erases; the input ends before the last questions, which get empty answers.
  const std::string input =
      "Zed\r\nco\x7F"
      "oder\n555-0199\nZed\nyes\nasm, c\ny\nsometimes\nyup\nThe Lair \xC3\xA9\n";
  const Result r = RunAppform(dir.path(), input);
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_EQ(r.stderr_text, "");
  EXPECT_EQ(r.stdout_text, "") << "nothing is drawn when output is not a terminal";
  const std::string file = ReadAll(dir.path() / "NuX.App");
  EXPECT_NE(file.find("\xC4\xCD\xF0 Position: coder \xF0\xCD\xC4\r\n"), std::string::npos);
  EXPECT_NE(file.find("\xC4\xCD\xF0 Languages: asm, c \xF0\xCD\xC4\r\n"), std::string::npos);
  EXPECT_NE(file.find("\xC4\xCD\xF0 Board Name: The Lair \x82 \xF0\xCD\xC4\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("\xC4\xCD\xF0 Board Number & NUP:  \xF0\xCD\xC4\r\n"), std::string::npos);
  EXPECT_NE(file.find("\xC4\xCD\xF0 NuX Site:  \xF0\xCD\xC4\r\n"), std::string::npos);
  EXPECT_EQ(file.substr(file.size() - 25), "    NO COMMENT INCLUDED\r\n");
}

TEST(AppformBinary, AFileThatCannotBeWrittenIsReportedAfterTheRun) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "NuX.App");
  const Result r = RunAppform(dir.path(), "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_text.find("NuX.App"), std::string::npos) << r.stderr_text;
  EXPECT_NE(r.stderr_text.find("Is a directory"), std::string::npos) << r.stderr_text;
  EXPECT_EQ(std::count(r.stderr_text.begin(), r.stderr_text.end(), '\n'), 1);
}

TEST(AppformBinary, CommandLine) {
  testing::TempDir dir;
  const Result help = RunAppform(dir.path(), "", {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.stdout_text.find("--colors"), std::string::npos);
  const Result version = RunAppform(dir.path(), "", {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.stdout_text.find("appform"), std::string::npos);
  for (const auto& bad :
       std::vector<std::vector<std::string>>{{"--bogus"}, {"extra"}, {"--colors", "rainbow"}}) {
    const Result r = RunAppform(dir.path(), "", bad);
    EXPECT_EQ(r.exit_code, 2) << bad[0];
    EXPECT_NE(r.stderr_text.find("--colors"), std::string::npos) << "usage on stderr";
    EXPECT_FALSE(fs::exists(dir.path() / "NuX.App"));
  }
}

}  // namespace
}  // namespace appform
