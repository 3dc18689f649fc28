// appform --window under a virtual X server: answers typed into the window
// through XTEST (xdotool) write the same NuX.App as the same answers given to
// a headless run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "built_files.h"
#include "command_output.h"
#include "emulation.h"
#include "harness.h"
#include "virtual_x.h"

// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "window_pixels.h"

namespace appform {
namespace {

namespace fs = std::filesystem;

// Looks in three fixed directories and not in PATH; an empty result means not found, which the
// test turns into a skip.
std::string Which(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + program;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Starts `argv` in `dir` with `env` added, standard input from `input` (or
// /dev/null), output to files in `dir`; the child's pid.
pid_t Start(const std::vector<std::string>& argv, const fs::path& dir,
            const std::vector<std::string>& env, const std::string& input = {}) {
  if (!input.empty()) std::ofstream(dir / "in.txt", std::ios::binary) << input;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(100);
    // putenv keeps the pointer it is given, so the loop must refer to the strings in env; copies
    // would be gone before execv.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    const int in = open(input.empty() ? "/dev/null" : "in.txt", O_RDONLY);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, and the directory has changed, so argv[0] must be an absolute
    // path.
    execv(args[0], args.data());
    _exit(101);
  }
  return pid;
}

// The wait status of `pid` once it ends, or nothing when it is still running
// at `deadline`.
std::optional<int> WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 while the child runs. Success also reaps it, so the status can be had only
    // once; after a timeout the child is still there for the caller to end.
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs xdotool on `display`; its output.
std::string XDoTool(const std::string& display, const std::string& args) {
  return test_support::CommandOutput("DISPLAY=" + display + " timeout 60 " + Which("xdotool") +
                                     " " + args);
}

// A sanitizer build's settings reach the window's program too, but not its
// leak check: what the X and D-Bus libraries keep until the process ends is
// not the program's (its own heap is checked by the headless runs). A
// preloaded library (the rename gate) is let in before the sanitizer's.
std::string NoLeakCheck() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
         "detect_leaks=0:verify_asan_link_order=0";
}

using test_support::ShowsTheQuestionBars;

const std::vector<std::string> kAnswers = {"Zed", "coder",    "555-0199", "Zed",
                                           "yes", "asm, c",   "y",        "sometimes",
                                           "yup", "The Lair", "1:2/3",    "no"};

// The form in a window of its own on a virtual X server.
struct WindowRun {
  explicit WindowRun(const fs::path& dir_, std::vector<std::string> env = {})
      : dir(dir_), server((dir_ / "xvfb.log").string()) {
    if (server.name().empty() || Which("xdotool").empty()) return;
    x = XOpenDisplay(server.name().c_str());
    env.push_back("DISPLAY=" + server.name());
    env.push_back(NoLeakCheck());
    fs::create_directories(dir / "window");
    form = Start({APPFORM_BINARY, "--window"}, dir / "window", env);
    const std::string found =
        XDoTool(server.name(), "search --sync --onlyvisible --pid " + std::to_string(form));
    if (!found.empty()) window = std::stoul(found.substr(0, found.find('\n')));
  }
  ~WindowRun() {
    if (form > 0 && !status) kill(form, SIGKILL), waitpid(form, nullptr, 0);
    if (x != nullptr) XCloseDisplay(x);
  }
  bool ready() const { return x != nullptr && window != 0; }

  // Types the answers as a person would, once the first question is up: a
  // key every 150 ms, fewer than the form's bar frames take, so that the 15
  // keys the window holds never fill.
  void TypeAnswers() {
    XDoTool(server.name(), "windowfocus --sync " + std::to_string(window));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ShowsTheQuestionBars(x, window) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const std::string& answer : kAnswers) {
      XDoTool(server.name(), "type --delay 150 '" + answer + "'");
      XDoTool(server.name(), "key --delay 150 Return");
    }
  }
  std::string Title() const {
    return XDoTool(server.name(), "getwindowname " + std::to_string(window));
  }
  void Wait() {
    status = WaitUntil(form, std::chrono::steady_clock::now() + std::chrono::minutes(2));
  }

  fs::path dir;
  test_support::VirtualX server;
  Display* x = nullptr;
  pid_t form = -1;
  unsigned long window = 0;
  std::optional<int> status;
};

// NuX.App of a headless run given the same answers.
std::string HeadlessFile(const fs::path& dir) {
  std::string piped;
  for (const std::string& answer : kAnswers) piped += answer + "\n";
  fs::create_directories(dir / "headless");
  const pid_t headless = Start({APPFORM_BINARY, "--headless"}, dir / "headless", {}, piped);
  EXPECT_TRUE(WaitUntil(headless, std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  return ReadAll(dir / "headless" / "NuX.App");
}

// Started from a desktop menu there is no terminal: once NuX.App is written
// the window's title names where it went.
TEST(AppformWindow, AnswersTypedIntoTheWindowWriteTheFileOfAHeadlessRun) {
  testing::TempDir dir;
  WindowRun run(dir.path());
  if (run.server.name().empty() || Which("xdotool").empty())
    GTEST_SKIP() << "needs Xvfb and xdotool";
  ASSERT_TRUE(run.ready()) << "no window came up";
  EXPECT_EQ(run.Title(), "NuX membership application form\n");
  run.TypeAnswers();
  const std::string written = "NuX membership application form: answers written to " +
                              (run.dir / "window" / "NuX.App").string() + "\n";
  std::string title;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while ((title = run.Title()) != written && std::chrono::steady_clock::now() < give_up &&
         !fs::exists(run.dir / "window" / "NuX.App"))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The closing screen stays five seconds: the title is read while it shows.
  EXPECT_EQ(run.Title(), written);
  run.Wait();
  ASSERT_TRUE(run.status) << "the form did not end";
  EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 0)
      << ReadAll(run.dir / "window" / "err.txt");
  const std::string expected = HeadlessFile(dir.path());
  EXPECT_GT(expected.size(), 500u);
  EXPECT_EQ(ReadAll(run.dir / "window" / "NuX.App"), expected);
}

// Frames and length (seconds) of a video, by ffprobe; {-1, -1} if it fails.
std::pair<long, double> VideoFramesAndLength(const fs::path& path) {
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=nb_read_frames:format=duration -of csv=p=0 '" +
      path.string() + "'";
  std::pair<long, double> result{-1, -1};
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%ld %lf", &result.first, &result.second) != 2) result = {-1, -1};
    pclose(pipe);
  }
  return result;
}

// A video recorded in the window keeps the run's timing: with the answers
// typed ahead (15 keys, all the window holds), the frames and length of the
// headless run given the same answers: the time the window takes to show
// each frame is never added to the run's waits.
TEST(AppformWindow, AWindowedVideoHasTheFramesAndLengthOfAHeadlessOne) {
  testing::TempDir dir;
  if (Which("ffprobe").empty()) GTEST_SKIP() << "needs ffmpeg";
  fs::create_directories(dir.path() / "window");
  fs::create_directories(dir.path() / "headless");
  test_support::VirtualX server((dir.path() / "xvfb.log").string());
  if (server.name().empty() || Which("xdotool").empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
  const pid_t form = Start({APPFORM_BINARY, "--window", "--record", "run.mp4"},
                           dir.path() / "window", {"DISPLAY=" + server.name(), NoLeakCheck()});
  const std::string found =
      XDoTool(server.name(), "search --sync --onlyvisible --pid " + std::to_string(form));
  ASSERT_FALSE(found.empty()) << "no window came up";
  XDoTool(server.name(), "windowfocus --sync " + found.substr(0, found.find('\n')));
  XDoTool(server.name(), "type Zed");
  for (int i = 0; i < 12; ++i) XDoTool(server.name(), "key Return");
  const auto status = WaitUntil(form, std::chrono::steady_clock::now() + std::chrono::minutes(2));
  if (!status) kill(form, SIGKILL), waitpid(form, nullptr, 0);
  ASSERT_TRUE(status) << "the form did not end";
  ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << ReadAll(dir.path() / "window" / "err.txt");
  const pid_t headless = Start({APPFORM_BINARY, "--headless", "--record", "run.mp4"},
                               dir.path() / "headless", {}, "Zed\n" + std::string(11, '\n'));
  ASSERT_TRUE(WaitUntil(headless, std::chrono::steady_clock::now() + std::chrono::minutes(2)));
  EXPECT_EQ(ReadAll(dir.path() / "window" / "NuX.App"),
            ReadAll(dir.path() / "headless" / "NuX.App"));
  const auto [frames, length] = VideoFramesAndLength(dir.path() / "headless" / "run.mp4");
  EXPECT_GT(frames, 900);
  const auto [window_frames, window_length] =
      VideoFramesAndLength(dir.path() / "window" / "run.mp4");
  EXPECT_EQ(window_frames, frames);
  EXPECT_DOUBLE_EQ(window_length, length);
}

// The window's main thread waits in openat(): the rename gate.
bool WaitsInOpen(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return (in >> number) && number == SYS_openat;
}

// The window lost while NuX.App is renamed into place (destroyed by another
// client, or the X server killed): the file is whole, so the exit code is 0,
// with one line of ours instead of Xlib's (which exited with 1).
// Started where NuX.App cannot be written (a desktop launcher may start it
// in /), the form says why in its window as well as on stderr, until a key.
TEST(AppformWindow, AFolderThatCannotTakeTheFileIsSaidInTheWindow) {
  testing::TempDir dir;
  test_support::VirtualX server((dir.path() / "xvfb.log").string());
  if (server.name().empty() || Which("xdotool").empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
  fs::create_directories(dir.path() / "locked");
  chmod((dir.path() / "locked").c_str(), 0555);
  // Root's permission bypass dropped (limited_exec); the run's own files go
  // beside the locked folder.
  const pid_t form =
      Start({"/bin/sh", "-c", "cd locked && exec \"$0\" \"$1\" --window 2>../err.txt", LIMITED_EXEC,
             APPFORM_BINARY},
            dir.path(), {"DISPLAY=" + server.name(), NoLeakCheck()});
  const std::string found =
      XDoTool(server.name(), "search --sync --onlyvisible --pid " + std::to_string(form));
  ASSERT_FALSE(found.empty()) << "no window came up: " << ReadAll(dir.path() / "err.txt");
  const unsigned long window = std::stoul(found.substr(0, found.find('\n')));
  Display* x = XOpenDisplay(server.name().c_str());
  ASSERT_NE(x, nullptr);
  // The message is drawn on the VGA's blue (0000AA).
  bool blue = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!blue && std::chrono::steady_clock::now() < give_up) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x, window, &attributes)) {
      if (XImage* image = XGetImage(x, window, attributes.width / 2, attributes.height / 8, 1, 1,
                                    AllPlanes, ZPixmap)) {
        blue = (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0x0000AA;
        XDestroyImage(image);
      }
    }
    if (!blue) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(x);
  EXPECT_TRUE(blue) << "the message is not shown";
  XDoTool(server.name(), "windowfocus --sync " + std::to_string(window));
  XDoTool(server.name(), "key a");
  const std::optional<int> status =
      WaitUntil(form, std::chrono::steady_clock::now() + std::chrono::minutes(1));
  ASSERT_TRUE(status) << "a key did not end it";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_EQ(ReadAll(dir.path() / "err.txt"),
            "appform: NuX.App: cannot create: Permission denied\n");
  chmod((dir.path() / "locked").c_str(), 0755);
}

TEST(AppformWindow, AWindowLostWhileNuXAppIsRenamedKeepsTheAnswers) {
  if (!std::ifstream("/proc/self/syscall")) GTEST_SKIP() << "needs /proc/<pid>/syscall";
  NUX_SKIP_WHEN_EMULATED(test_support::kEmulatorHostSyscalls);
  const struct {
    const char* name;
    void (*lose)(WindowRun&);
    const char* line;
  } kCases[] = {
      {"destroyed",
       [](WindowRun& run) {
         XDestroyWindow(run.x, run.window);
         XSync(run.x, False);
       },
       "appform: the window is gone (the X server refused it)\n"},
      {"server killed",
       [](WindowRun& run) {
         // The test's own connection goes first: Xlib would end the test.
         XCloseDisplay(run.x);
         run.x = nullptr;
         run.server.Kill();
       },
       "appform: the window is gone (the X server closed the connection)\n"},
  };
  std::string expected;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path gate = dir.path() / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0644), 0);
    WindowRun run(dir.path(), {std::string("LD_PRELOAD=") + RENAME_GATE,
                               "NUX_TEST_RENAME_GATE=" + gate.string()});
    if (run.server.name().empty() || Which("xdotool").empty())
      GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(run.ready()) << "no window came up";
    if (expected.empty()) expected = HeadlessFile(dir.path());
    run.TypeAnswers();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!WaitsInOpen(run.form) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(WaitsInOpen(run.form)) << "the rename gate was never reached";
    c.lose(run);
    // Now let the rename go on.
    const int fifo = open(gate.c_str(), O_RDONLY);
    char name[64] = {};
    EXPECT_GT(read(fifo, name, sizeof name - 1), 0);
    close(fifo);
    EXPECT_STREQ(name, "NuX.App");
    run.Wait();
    ASSERT_TRUE(run.status) << "the form did not end";
    EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 0) << *run.status;
    EXPECT_EQ(ReadAll(run.dir / "window" / "err.txt"), c.line);
    EXPECT_EQ(ReadAll(run.dir / "window" / "NuX.App"), expected);
  }
}

}  // namespace
}  // namespace appform
