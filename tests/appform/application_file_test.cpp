/*
 * Checks the report that WriteApplicationFile makes from a record: its exact bytes, and what
 * becomes of the directory when the write succeeds or fails. The tests fill h.app.Record, call the
 * writer and read NuX.App back from the harness's directory, with kFullFile as the bytes expected
 * for FullRecord. The failure cases run the writer in a forked child, since their limits bind a
 * whole process, and the child hands its verdict back as an exit code. Snapshot compares
 * directories by name and content, so a leftover file fails a test as well.
 */
#include "appform/application_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "appform/questionnaire.h"
#include "child_wait.h"
#include "file_permissions.h"
#include "harness.h"

namespace appform {
namespace {

namespace fs = std::filesystem;
using testing::Harness;

std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so a comparison
// proves something only against contents that are not empty.
std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// Each dotted rule is the four bytes FA F9 2E F9 sixteen times, 64 bytes in all. A hex escape runs
// on for as long as hex digits follow it, so text after one must begin with some other character,
// here a blank or a dot, or stand in a literal of its own.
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

// Splits at CR LF and keeps empty lines: "a\r\n\r\n" gives "a" and "". Text after the last CR LF
// is not returned as a line but fails the check at the end, since `at` then stops short of the
// size.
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
  // 19 blanks, 3 bytes of ornament, 17 for the title with a blank on either side, and 3 of
  // ornament again make 42.
  EXPECT_EQ(lines[0].size(), 42u);
  EXPECT_EQ(lines[7].size(), 64u);
}

TEST(ApplicationFile, EmptyAnswersStayEmptyAndUnaskedOnesShowTheShadedMark) {
  Harness h;
  ApplicationRecord r;
  // The five answers that can go unasked in this record; the other fields stay empty strings. The
  // lines below are counted from 0, so 9 is Languages and 15 is NuX Site.
  r.languages = r.vgaProgramming = r.boardName = r.boardNumber = r.site = NotApplicable;
  h.app.Record = r;
  WriteApplicationFile(h.app);
  const auto lines = Lines(AsString(h.ReadFile("NuX.App")));
  ASSERT_EQ(lines.size(), 23u);
  // Two blanks in a row: one follows the colon, one precedes the closing ornament, and the empty
  // answer lies between them.
  EXPECT_EQ(lines[2], "\xC4\xCD\xF0 Handle:  \xF0\xCD\xC4");
  const std::string na = "\xB0\xB1\xB2\xDB N/A \xDB\xB2\xB1\xB0";
  EXPECT_EQ(lines[9], "\xC4\xCD\xF0 Languages: " + na + " \xF0\xCD\xC4");
  EXPECT_EQ(lines[15], "\xC4\xCD\xF0 NuX Site: " + na + " \xF0\xCD\xC4");
}

TEST(ApplicationFile, ASecondRunReplacesTheFirst) {
  Harness h;
  h.app.Record = FullRecord();
  // 5000 bytes are more than the report has, so a writer that overwrote the file without cutting
  // it would leave a tail of x's. The temporary stream closes at the end of this statement, which
  // puts the bytes in the file before the writer runs.
  std::ofstream(h.dir.path() / "NuX.App") << std::string(5000, 'x');
  WriteApplicationFile(h.app);
  EXPECT_EQ(AsString(h.ReadFile("NuX.App")), std::string(kFullFile));
}

// Every name in `dir` with its contents ("->target" for a link, "<dir>",
// "<fifo>"), to compare a directory before and after a failed write.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // A map, because a directory is listed in no fixed order and two snapshots must compare equal
  // whenever their entries do.
  std::map<std::string, std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // The status of the entry itself, not of what a link points to, so a dangling link is recorded
    // too. Only regular files are opened; a fifo falls under "<other>", as reading it would wait
    // for a writer.
    const auto status = entry.symlink_status();
    std::string what;
    if (fs::is_symlink(status))
      what = "->" + fs::read_symlink(entry.path()).string();
    else if (fs::is_directory(status))
      what = "<dir>";
    else if (fs::is_regular_file(status))
      what = AsString(ReadBytes(entry.path()));
    else
      what = "<other>";
    names[entry.path().filename().string()] = what;
  }
  return names;
}

struct FailureCase {
  const char* name;
  // Runs in the parent, before the fork, and sets up what the directory holds.
  std::function<void(const fs::path& dir)> prepare;
  // In the child, before writing; false when this system cannot set it up.
  std::function<bool(const fs::path& dir)> limit;
  const char* reason;  // part of the message
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class FileFailures : public ::testing::TestWithParam<FailureCase> {};

// A failed write is reported with the file's name and the system's reason,
// returns normally, and leaves the directory exactly as it was: no part of
// a new file, no temporary, an earlier file unchanged.
TEST_P(FileFailures, AreReportedWithTheSystemsReasonAndLeaveTheDirectoryAsItWas) {
  const FailureCase& c = GetParam();
  Harness h;
  h.app.Record = FullRecord();
  // Comes before prepare, so that the 0555 of the read-only directory case has the last word.
  fs::permissions(h.dir.path(), fs::perms::all);
  c.prepare(h.dir.path());
  // Resource limits, a private mount namespace and given-up privileges stay with the child, and
  // the tests that follow are not touched by them. The child leaves by _exit, which runs no
  // destructors or exit handlers, so h is destroyed in the parent alone.
  const pid_t pid = fork();
  if (pid == 0) {
    // The limit goes first, because mounting a file system needs privileges that the next step may
    // take away. An empty function means there is no limit to set.
    if (c.limit && !c.limit(h.dir.path())) _exit(77);
    // Root is stopped by permission bits, as any user is.
    if (!test_support::ObeyFilePermissions()) _exit(90);
    // Taken after the limit: FullDisk mounts a new file system over the directory, and a snapshot
    // from before would show the one hidden beneath.
    const auto before = Snapshot(h.dir.path());
    WriteApplicationFile(h.app);  // returns normally
    if (h.app.FileError.empty()) _exit(1);
    if (h.app.FileError.find("NuX.App") == std::string::npos) _exit(2);
    if (h.app.FileError.find(c.reason) == std::string::npos) _exit(3);
    if (Snapshot(h.dir.path()) != before) _exit(4);
    _exit(0);
  }
  const int status = test_support::WaitForChild(pid);
  // A child killed by a signal has no exit status to read, so it fails here.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no file system of our own to fill here";
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: no error, 2: file not named, 3: reason missing, 4: the directory changed, "
         "90: cannot drop root's permission bypass";
}

void WriteEarlierFile(const fs::path& dir) { std::ofstream(dir / "NuX.App") << "earlier"; }

// A tiny file system of its own on `dir`, in a mount namespace of this
// process alone, holding an earlier NuX.App and filled to the last byte.
bool FullDisk(const fs::path& dir) {
  // The namespace ends with the child, and the mount with it, so nothing has to be unmounted.
  // Without the privilege for it the call fails and the case is skipped.
  if (unshare(CLONE_NEWNS) != 0) return false;
  // A new namespace can still share mount events with the one it was copied from; private
  // propagation keeps the tmpfs out of the parent's view.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k,mode=0777") != 0) return false;
  // Written after the mount, since a file made before it would be hidden. That is why the prepare
  // step of disk_full does nothing.
  WriteEarlierFile(dir);
  const int fd = open((dir / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
  const std::string block(512, 'f');
  // A write that finds only part of the room returns a short count and the loop goes on; it ends
  // when not one byte more fits.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
  return true;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFailures,
    ::testing::Values(
        FailureCase{"read_only_directory", [](const fs::path& d) { chmod(d.c_str(), 0555); },
                    nullptr, "Permission denied"},
        FailureCase{"read_only_file",
                    [](const fs::path& d) {
                      WriteEarlierFile(d);
                      // The directory stays writable, so renaming a new file over this one would
                      // be allowed by the system. The case demands that the file's own 0444 stops
                      // the write.
                      chmod((d / "NuX.App").c_str(), 0444);
                    },
                    nullptr, "Permission denied"},
        FailureCase{"directory_of_that_name",
                    [](const fs::path& d) { fs::create_directory(d / "NuX.App"); }, nullptr,
                    "Is a directory"},
        FailureCase{"file_size_limit", WriteEarlierFile,
                    [](const fs::path&) {
                      // By default this signal kills the process at the limit; ignored, it lets
                      // the write fail with EFBIG, whose text is the reason expected below.
                      signal(SIGXFSZ, SIG_IGN);
                      // The report is longer than 100 bytes, so its beginning can be written
                      // before the failure, and that part must be gone afterwards.
                      rlimit limit{100, 100};
                      return setrlimit(RLIMIT_FSIZE, &limit) == 0;
                    },
                    "File too large"},
        FailureCase{"disk_full", [](const fs::path&) {}, FullDisk, "No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever else has the name is replaced by a file of its own; nothing it
// pointed to is written, and an earlier file's permissions are kept.
TEST(ApplicationFile, ReplacesWhatHasItsNameWithoutFollowingOrOpeningIt) {
  // Following a link or opening the name would show in each case: /dev/full fails every write, the
  // victim file would change, the dangling link leads into a directory that does not exist, and
  // opening a fifo for writing waits for a reader, so the test would hang.
  const struct {
    const char* name;
    std::function<void(const fs::path& dir)> prepare;
  } kCases[] = {
      {"symlink_to_a_device",
       [](const fs::path& d) { fs::create_symlink("/dev/full", d / "NuX.App"); }},
      {"symlink_to_a_file_elsewhere",
       [](const fs::path& d) {
         fs::create_directory(d / "elsewhere");
         std::ofstream(d / "elsewhere" / "victim") << "victim";
         fs::create_symlink("elsewhere/victim", d / "NuX.App");
       }},
      {"dangling_symlink",
       [](const fs::path& d) { fs::create_symlink("elsewhere/new", d / "NuX.App"); }},
      {"fifo_without_a_reader", [](const fs::path& d) { mkfifo((d / "NuX.App").c_str(), 0644); }},
      {"private_earlier_file",
       [](const fs::path& d) {
         WriteEarlierFile(d);
         chmod((d / "NuX.App").c_str(), 0600);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.app.Record = FullRecord();
    c.prepare(h.dir.path());
    const fs::path file = h.dir.path() / "NuX.App";
    const auto mode_before = fs::symlink_status(file).permissions();
    WriteApplicationFile(h.app);
    EXPECT_EQ(h.app.FileError, "");
    // Asks about the name itself, so a link to a regular file does not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(AsString(h.ReadFile("NuX.App")), std::string(kFullFile));
    auto names = Snapshot(h.dir.path());
    names.erase("NuX.App");
    if (names.contains("elsewhere")) {
      EXPECT_EQ(AsString(ReadBytes(h.dir.path() / "elsewhere" / "victim")), "victim");
      names.erase("elsewhere");
    }
    // The message is evaluated only when the check fails, that is when names has a first entry to
    // show.
    EXPECT_TRUE(names.empty()) << "left behind: " << names.begin()->first;
    if (std::string(c.name) == "private_earlier_file") {
      EXPECT_EQ(fs::status(file).permissions(), mode_before);
    }
  }
}

}  // namespace
}  // namespace appform
