// Faults injected into whole runs of the real program in a pseudo-terminal:
// NuX.App that cannot be created or written in full, and the signals that end
// it at several moments. Every run must give the terminal back as it was
// found, end with the decided exit code, and never leave half a file.
//
// The runs of a table play side by side (each takes some 15 seconds of the
// program's own waits); the test pumps all their terminals in turn.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "built_files.h"
#include "emulation.h"
#include "form_model.h"
#include "harness.h"
#include "pty_process.h"
#include "virtual_screen.h"

namespace appform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ExitStatus;
using test_support::PtyOptions;
using test_support::PtyProcess;

constexpr char kOpening[] = "membership";  // on the info screen
constexpr char kClosing[] = "all done";    // on the closing screen
constexpr char kAnswers[] =
    "Zed\rcoder\r555-0199\rZed\ryes\rasm, c\ry\rsometimes\ryup\rThe Lair\r555-0100\rsure\r";

std::string ExpectedFile() {
  const std::string answers = kAnswers;
  return model::FileOf(model::AnswersOf({answers.begin(), answers.end()}));
}

ExitStatus ExitedWith(int code) {
  ExitStatus status;
  status.exited = true;
  status.code = code;
  return status;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One run and what the test does when its screen reaches a given state.
struct Live {
  struct Step {
    std::function<bool(const PtyProcess&)> when;
    std::function<void(Live&)> act;
  };
  std::string name;
  std::unique_ptr<PtyProcess> process;
  std::vector<Step> steps;
  std::size_t next_step = 0;
  bool closing_seen = false;
  std::optional<ExitStatus> status;
};

std::function<bool(const PtyProcess&)> Shows(const char* text) {
  return [text](const PtyProcess& p) { return p.screen().Contains(text); };
}

void Type(Live& run, std::string keys) { run.process->Send(keys); }

// Pumps every terminal in turn until every run has ended or `limit` passed.
void PlayTogether(std::vector<Live>& runs, std::chrono::minutes limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool all_done = true;
    for (Live& run : runs) {
      if (run.status) continue;
      all_done = false;
      run.process->Pump(10ms);
      run.closing_seen |= run.process->screen().Contains(kClosing);
      while (run.next_step < run.steps.size() && run.steps[run.next_step].when(*run.process))
        run.steps[run.next_step++].act(run);
      run.status = run.process->WaitForExit(0ms);
    }
    if (all_done || std::chrono::steady_clock::now() > deadline) return;
  }
}

PtyOptions Options(const fs::path& dir, std::vector<std::string> argv) {
  PtyOptions o;
  o.argv = std::move(argv);
  o.directory = dir.string();
  o.Set("TERM", "xterm-256color").Set("COLORTERM", "truecolor");
  return o;
}

// The terminal as the shell gets it back: cooked mode with echo and signals,
// the cursor shown, and text printed next in the terminal's own colours.
void ExpectRestored(const Live& run) {
  const PtyProcess& p = *run.process;
  const termios modes = p.Modes();
  EXPECT_TRUE(modes.c_lflag & ICANON) << run.name;
  EXPECT_TRUE(modes.c_lflag & ECHO) << run.name;
  EXPECT_TRUE(modes.c_lflag & ISIG) << run.name;
  EXPECT_TRUE(p.screen().cursor_visible()) << run.name;
  test_support::VirtualScreen after(25, 80);
  after.Feed(p.output());
  const int row = after.cursor_row(), column = after.cursor_column();
  after.Feed("X");
  const test_support::ScreenCell cell = after.Cell(row, column);
  EXPECT_EQ(cell.glyph, U'X') << run.name;
  EXPECT_TRUE(cell.fg_default && cell.bg_default) << run.name;
  EXPECT_FALSE(cell.bold || cell.blink || cell.reverse) << run.name;
}

// What the program wrote after giving the terminal back (its last cursor-show).
std::string AfterRestore(const PtyProcess& p) {
  const std::size_t at = p.output().rfind("\x1b[?25h");
  return at == std::string::npos ? "(the cursor was never shown again)" : p.output().substr(at + 6);
}

enum class FileAfter { kComplete, kAbsent, kUnchanged, kDirectory };

// An earlier NuX.App that a run may replace but must not damage.
constexpr char kEarlierFile[] = "the earlier application\r\n";

void WriteEarlierFile(const fs::path& dir) {
  std::ofstream(dir / "NuX.App", std::ios::binary) << kEarlierFile;
}

struct FileFault {
  const char* name;
  std::function<void(const fs::path& dir)> prepare;
  const char* file_size_limit;  // bytes, or nullptr
  const char* message;          // the line on stderr, "" for none
  FileAfter file;
  // Refused before anything is shown (the file cannot be created): the
  // answers are never asked for only to be lost.
  bool refused_at_once = false;
};

const FileFault kFileFaults[] = {
    {"written_in_full", [](const fs::path&) {}, nullptr, "", FileAfter::kComplete},
    {"earlier_file_replaced", WriteEarlierFile, nullptr, "", FileAfter::kComplete},
    {"read_only_directory", [](const fs::path& d) { chmod(d.c_str(), 0555); }, nullptr,
     "appform: NuX.App: cannot create: Permission denied", FileAfter::kAbsent, true},
    {"read_only_file",
     [](const fs::path& d) {
       WriteEarlierFile(d);
       chmod((d / "NuX.App").c_str(), 0444);
     },
     nullptr, "appform: NuX.App: cannot create: Permission denied", FileAfter::kUnchanged, true},
    {"directory_of_that_name", [](const fs::path& d) { fs::create_directory(d / "NuX.App"); },
     nullptr, "appform: NuX.App: cannot create: Is a directory", FileAfter::kDirectory, true},
    // A write that fails part-way leaves the earlier file, not part of the new one.
    {"file_size_limit", WriteEarlierFile, "512", "appform: NuX.App: write failed: File too large",
     FileAfter::kUnchanged},
    // Things of that name that are not files are replaced, never written into.
    {"fifo_of_that_name", [](const fs::path& d) { mkfifo((d / "NuX.App").c_str(), 0644); }, nullptr,
     "", FileAfter::kComplete},
    {"symlink_to_a_device",
     [](const fs::path& d) { fs::create_symlink("/dev/full", d / "NuX.App"); }, nullptr, "",
     FileAfter::kComplete},
    {"symlink_to_a_file_elsewhere",
     [](const fs::path& d) {
       fs::create_directory(d / "elsewhere");
       std::ofstream(d / "elsewhere" / "victim") << "victim";
       fs::create_symlink("elsewhere/victim", d / "NuX.App");
     },
     nullptr, "", FileAfter::kComplete},
};

// The names in `dir` that a run of the writer may have left behind.
std::vector<std::string> TemporariesIn(const fs::path& dir) {
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("NuX.App.")) left.push_back(name);
  }
  return left;
}

TEST(AppformFaults, AFileThatCannotBeWrittenIsRefusedAtOnceOrReportedAfterTheTerminalIsBack) {
  const std::string expected = ExpectedFile();
  std::vector<testing::TempDir> dirs(std::size(kFileFaults));
  std::vector<Live> runs;
  for (std::size_t i = 0; i < std::size(kFileFaults); ++i) {
    const FileFault& fault = kFileFaults[i];
    const fs::path& dir = dirs[i].path();
    fault.prepare(dir);
    // limited_exec takes away root's way past permission bits.
    std::vector<std::string> argv = {LIMITED_EXEC};
    if (fault.file_size_limit) argv.insert(argv.end(), {"--file-size", fault.file_size_limit});
    argv.push_back(APPFORM_BINARY);
    Live run;
    run.name = fault.name;
    run.process = std::make_unique<PtyProcess>(Options(dir, argv));
    run.steps = {{Shows(kOpening), [](Live& r) { Type(r, kAnswers); }}};
    runs.push_back(std::move(run));
  }
  PlayTogether(runs, 10min);

  for (std::size_t i = 0; i < runs.size(); ++i) {
    const FileFault& fault = kFileFaults[i];
    const Live& run = runs[i];
    const fs::path file = dirs[i].path() / "NuX.App";
    SCOPED_TRACE(fault.name);
    ASSERT_TRUE(run.status.has_value()) << run.process->screen().Text();
    EXPECT_EQ(*run.status, ExitedWith(*fault.message ? 1 : 0));
    if (fault.refused_at_once) {
      // The terminal untouched: the one line and nothing else.
      EXPECT_EQ(run.process->output(), std::string(fault.message) + "\r\n");
    } else {
      // The choreography went on to its end, whatever happened to the file.
      EXPECT_TRUE(run.closing_seen);
      ExpectRestored(run);
      EXPECT_EQ(AfterRestore(*run.process),
                *fault.message ? std::string(fault.message) + "\r\n" : std::string());
    }
    EXPECT_EQ(TemporariesIn(dirs[i].path()), std::vector<std::string>{});
    switch (fault.file) {
      case FileAfter::kComplete:
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "a file of its own";
        EXPECT_EQ(ReadAll(file), expected);
        break;
      case FileAfter::kAbsent:
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        break;
      case FileAfter::kUnchanged:
        EXPECT_EQ(ReadAll(file), kEarlierFile);
        break;
      case FileAfter::kDirectory:
        EXPECT_TRUE(fs::is_directory(file));
        break;
    }
    if (fs::exists(dirs[i].path() / "elsewhere")) {
      EXPECT_EQ(ReadAll(dirs[i].path() / "elsewhere" / "victim"), "victim");
    }
  }
}

// Is the process waiting in open(), as on a FIFO that nobody reads yet?
bool WaitsInOpen(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return (in >> number) && number == SYS_openat;
}

// Everything a writer puts into the FIFO until it closes it; gives up after
// a minute without a byte (a writer that never comes, or hangs).
std::string ReadFifo(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  std::string bytes;
  for (;;) {
    // Readable, or hung up once a writer has come and gone.
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 60'000) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

enum class Moment { kOpeningScreen, kMidAnswer, kWhileTheFileIsWritten, kClosingScreen };

struct SignalCase {
  int signal_number;
  Moment moment;
};

std::string NameOf(const SignalCase& c) {
  static const char* const kMoments[] = {"opening_screen", "mid_answer", "file_write",
                                         "closing_screen"};
  return std::string(sigabbrev_np(c.signal_number)) + "_" + kMoments[static_cast<int>(c.moment)];
}

TEST(AppformFaults, SignalsAtAnyMomentGiveTheTerminalBackAndNeverHalfAFile) {
  std::vector<SignalCase> cases;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    for (Moment m : {Moment::kOpeningScreen, Moment::kMidAnswer, Moment::kWhileTheFileIsWritten,
                     Moment::kClosingScreen})
      cases.push_back({sig, m});
  // Where the system does not say which call a process waits in, the moment
  // inside the file write cannot be found.
  if (!std::ifstream("/proc/self/syscall")) {
    std::erase_if(cases,
                  [](const SignalCase& c) { return c.moment == Moment::kWhileTheFileIsWritten; });
    std::printf("no /proc/<pid>/syscall: the signals during the file write are left out\n");
  } else if (test_support::RunsEmulated()) {
    std::erase_if(cases,
                  [](const SignalCase& c) { return c.moment == Moment::kWhileTheFileIsWritten; });
    std::printf("the signals during the file write are left out: %s\n",
                test_support::kEmulatorHostSyscalls);
  }

  const std::string expected = ExpectedFile();
  std::vector<testing::TempDir> dirs(cases.size());
  std::vector<std::string> read_from_fifo(cases.size());
  std::vector<Live> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SignalCase c = cases[i];
    const fs::path dir = dirs[i].path();
    auto send = [c](Live& r) { r.process->Signal(c.signal_number); };
    Live run;
    run.name = NameOf(c);
    PtyOptions options = Options(dir, {APPFORM_BINARY});
    switch (c.moment) {
      case Moment::kOpeningScreen:
        run.steps = {{Shows(kOpening), send}};
        break;
      case Moment::kMidAnswer:
        run.steps = {{Shows(kOpening), [](Live& r) { Type(r, "Zed\r"); }},
                     {Shows("Q. What position R U applying for?"), [](Live& r) { Type(r, "co"); }},
                     {Shows("A. co"), send}};
        break;
      case Moment::kWhileTheFileIsWritten: {
        // rename_gate holds the program just before it renames the complete
        // temporary file over NuX.App, waiting to open the gate for writing.
        const fs::path gate = dir / "gate";
        ASSERT_EQ(mkfifo(gate.c_str(), 0644), 0);
        options.Set("LD_PRELOAD", RENAME_GATE).Set("NUX_TEST_RENAME_GATE", gate.string());
        // A sanitized program accepts a library loaded before its runtime.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.Set("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                        "verify_asan_link_order=0");
        run.steps = {{Shows(kOpening), [](Live& r) { Type(r, kAnswers); }},
                     {[](const PtyProcess& p) { return WaitsInOpen(p.pid()); },
                      [&, i, send, gate](Live& r) {
                        send(r);
                        // The signal is pending; now let the rename go on.
                        read_from_fifo[i] = ReadFifo(gate);
                      }}};
        break;
      }
      case Moment::kClosingScreen:
        run.steps = {{Shows(kOpening), [](Live& r) { Type(r, kAnswers); }},
                     {Shows(kClosing), send}};
        break;
    }
    run.process = std::make_unique<PtyProcess>(options);
    runs.push_back(std::move(run));
  }
  PlayTogether(runs, 10min);

  for (std::size_t i = 0; i < runs.size(); ++i) {
    const SignalCase c = cases[i];
    const Live& run = runs[i];
    const fs::path file = dirs[i].path() / "NuX.App";
    SCOPED_TRACE(run.name);
    ASSERT_TRUE(run.status.has_value()) << run.process->screen().Text();
    EXPECT_EQ(run.next_step, run.steps.size()) << "the signal was sent";
    EXPECT_EQ(*run.status, ExitedWith(128 + c.signal_number));
    ExpectRestored(run);
    EXPECT_EQ(AfterRestore(*run.process), "") << "nothing on stderr";
    EXPECT_EQ(TemporariesIn(dirs[i].path()), std::vector<std::string>{});
    switch (c.moment) {
      case Moment::kOpeningScreen:
      case Moment::kMidAnswer:
        EXPECT_FALSE(fs::exists(file));
        break;
      case Moment::kWhileTheFileIsWritten:
        EXPECT_EQ(read_from_fifo[i], "NuX.App") << "the gate was reached";
        EXPECT_EQ(ReadAll(file), expected) << "held back until the file was in place";
        EXPECT_FALSE(run.closing_seen);
        break;
      case Moment::kClosingScreen:
        EXPECT_EQ(ReadAll(file), expected);
        break;
    }
  }
}

}  // namespace
}  // namespace appform
