#include "appform/application_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "appform/questionnaire.h"
#include "harness.h"

namespace appform {
namespace {

namespace fs = std::filesystem;
using testing::Harness;

std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

ApplicationRecord FullRecord() {
  ApplicationRecord r;
  r.handle = "Zed";
  r.position = "coder";
  r.phone = "555-0199";
  r.contactName = "Zed";
  r.programming = "yes";
  r.languages = "asm, pascal, c";
  r.vgaProgramming = "y";
  r.sysOp = "yup";
  r.boardName = "The Lair \x82";  // é, a code page 437 byte above 127
  r.longDistanceCalls = "sometimes";
  r.boardNumber = "555-0100 / 14k4";
  r.site = "sure";
  return r;
}

const char kFullFile[] =
    "                   \xFA\xF9\xFE NuX Application \xFE\xF9\xFA\r\n"
    "\r\n"
    "\xC4\xCD\xF0 Handle: Zed \xF0\xCD\xC4\r\n"
    "\xC4\xCD\xF0 Position: coder \xF0\xCD\xC4\r\n"
    "\xC4\xCD\xF0 Phone: 555-0199 \xF0\xCD\xC4\r\n"
    "\xC4\xCD\xF0 Name: Zed \xF0\xCD\xC4\r\n"
    "\xC4\xCD\xF0 LD Calls: sometimes \xF0\xCD\xC4\r\n"
    "\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9"
    "\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9"
    "\xFA\xF9.\xF9\xFA\xF9.\xF9\r\n"
    "\xC4\xCD\xF0 Programming: yes \xF0\xCD\xC4\r\n"
    "\xC4\xCD\xF0 Languages: asm, pascal, c \xF0\xCD\xC4\r\n"
    "\xC4\xCD\xF0 VGA Programming: y \xF0\xCD\xC4\r\n"
    "\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9"
    "\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9"
    "\xFA\xF9.\xF9\xFA\xF9.\xF9\r\n"
    "\xC4\xCD\xF0 SysOp: yup \xF0\xCD\xC4\r\n"
    "\xC4\xCD\xF0 Board Name: The Lair \x82 \xF0\xCD\xC4\r\n"
    "\xC4\xCD\xF0 Board Number & NUP: 555-0100 / 14k4 \xF0\xCD\xC4\r\n"
    "\xC4\xCD\xF0 NuX Site: sure \xF0\xCD\xC4\r\n"
    "\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9"
    "\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9\xFA\xF9.\xF9"
    "\xFA\xF9.\xF9\xFA\xF9.\xF9\r\n"
    "\r\n"
    "NOTE:  If you are applying for NuX membership, make sure to\r\n"
    "       include some samples of your work.  Any furthur comments\r\n"
    "       can be appended below:\r\n"
    "\r\n"
    "    NO COMMENT INCLUDED\r\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  EXPECT_EQ(at, text.size()) << "bytes after the last CR LF";
  return lines;
}

TEST(ApplicationFile, WritesTheRecordByteForByte) {
  Harness h;
  h.app.Record = FullRecord();
  WriteApplicationFile(h.app);
  EXPECT_EQ(AsString(h.ReadFile("NuX.App")), std::string(kFullFile));
  EXPECT_TRUE(h.app.FileError.empty());
  const auto lines = Lines(kFullFile);
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0].size(), 42u);
  EXPECT_EQ(lines[7].size(), 64u);
}

TEST(ApplicationFile, EmptyAnswersAndNotApplicable) {
  Harness h;
  ApplicationRecord r;
  r.languages = r.vgaProgramming = r.boardName = r.boardNumber = r.site = NotApplicable;
  h.app.Record = r;
  WriteApplicationFile(h.app);
  const auto lines = Lines(AsString(h.ReadFile("NuX.App")));
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[2], "\xC4\xCD\xF0 Handle:  \xF0\xCD\xC4");
  const std::string na = "\xB0\xB1\xB2\xDB N/A \xDB\xB2\xB1\xB0";
  EXPECT_EQ(lines[9], "\xC4\xCD\xF0 Languages: " + na + " \xF0\xCD\xC4");
  EXPECT_EQ(lines[15], "\xC4\xCD\xF0 NuX Site: " + na + " \xF0\xCD\xC4");
}

TEST(ApplicationFile, ASecondRunReplacesTheFirst) {
  Harness h;
  h.app.Record = FullRecord();
  std::ofstream(h.dir.path() / "NuX.App") << std::string(5000, 'x');
  WriteApplicationFile(h.app);
  EXPECT_EQ(AsString(h.ReadFile("NuX.App")), std::string(kFullFile));
}

// Runs `body` in a child process, as an unprivileged user when the tests run
// as root (root is not stopped by permission bits). Returns the child's exit
// status, or -1 if it did not exit normally.
int InChild(const fs::path& dir, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0) {
      chown(dir.c_str(), 65534, 65534);
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct FailureCase {
  const char* name;
  std::function<void(const fs::path& dir)> prepare;
  std::function<void()> limit;  // in the child, before writing
  const char* reason;           // part of the message
  bool leaves_partial_file;
};

class FileFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileFailures, AreReportedWithTheSystemsReasonAndNothingElseBreaks) {
  const FailureCase& c = GetParam();
  Harness h;
  h.app.Record = FullRecord();
  fs::permissions(h.dir.path(), fs::perms::all);
  c.prepare(h.dir.path());
  const int status = InChild(h.dir.path(), [&]() {
    if (c.limit) c.limit();
    WriteApplicationFile(h.app);  // returns normally
    if (h.app.FileError.empty()) return 1;
    if (h.app.FileError.find("NuX.App") == std::string::npos) return 2;
    if (h.app.FileError.find(c.reason) == std::string::npos) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0) << "1: no error, 2: file not named, 3: reason missing";
  if (c.leaves_partial_file) {
    const std::string written = AsString(h.ReadFile("NuX.App"));
    EXPECT_LT(written.size(), std::string(kFullFile).size());
    EXPECT_EQ(written, std::string(kFullFile).substr(0, written.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFailures,
    ::testing::Values(
        FailureCase{"read_only_directory", [](const fs::path& d) { chmod(d.c_str(), 0555); },
                    nullptr, "Permission denied", false},
        FailureCase{"read_only_file",
                    [](const fs::path& d) {
                      std::ofstream(d / "NuX.App") << "old";
                      chmod((d / "NuX.App").c_str(), 0444);
                    },
                    nullptr, "Permission denied", false},
        FailureCase{"directory_of_that_name",
                    [](const fs::path& d) { fs::create_directory(d / "NuX.App"); }, nullptr,
                    "Is a directory", false},
        FailureCase{"file_size_limit", [](const fs::path&) {},
                    [] {
                      signal(SIGXFSZ, SIG_IGN);
                      rlimit limit{100, 100};
                      setrlimit(RLIMIT_FSIZE, &limit);
                    },
                    "File too large", true},
        FailureCase{"disk_full",
                    [](const fs::path& d) { fs::create_symlink("/dev/full", d / "NuX.App"); },
                    nullptr, "No space left on device", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace appform
