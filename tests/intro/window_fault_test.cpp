// The real intro in its window on a virtual X server that the test starts:
// closing the window, or a burst of a thousand key events, ends it cleanly
// with the 64-step fade (128 retraces) and exit code 0.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "built_files.h"
#include "emulation.h"
#include "virtual_x.h"

// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace intro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Finds a program on PATH.
std::string Which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

// A child process with its output in a file; waits sleep on a pidfd.
class Child {
 public:
  Child(std::vector<std::string> argv, std::vector<std::string> env, const std::string& err_path,
        int keep_fd = -1) {
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    args.push_back(nullptr);
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int none = open("/dev/null", O_RDWR);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(none, 0), dup2(none, 1), dup2(err, 2);
      if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Child() {
    if (!status_) {
      kill(pid_, SIGTERM);
      Wait(5s);
    }
    if (!status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) close(pidfd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The raw wait status, or nothing if it has not ended within `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    if (status_) return status_;
    pollfd pfd{pidfd_, POLLIN, 0};
    if (pidfd_ >= 0 && poll(&pfd, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    int raw = 0;
    if (waitpid(pid_, &raw, 0) == pid_) status_ = raw;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
};

// The viewable top-level window of process `pid`, waiting for it to be
// mapped; 0 if none came within `limit`.
Window WindowOf(Display* x, pid_t pid, std::chrono::milliseconds limit) {
  // A window can go between listing and asking (the intro replaces its first
  // one when OpenGL is a software rasterizer): the error only means "not it".
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Window root = DefaultRootWindow(x);
  XSelectInput(x, root, SubstructureNotifyMask);
  const Atom net_wm_pid = XInternAtom(x, "_NET_WM_PID", False);
  const auto deadline = Clock::now() + limit;
  for (;;) {
    Window root_back, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(x, root, &root_back, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, left;
        unsigned char* data = nullptr;
        XWindowAttributes attributes;
        if (XGetWindowProperty(x, children[i], net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &left, &data) == Success &&
            data != nullptr && items == 1 &&
            static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid &&
            XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable)
          found = children[i];
        if (data) XFree(data);
      }
      if (children) XFree(children);
    }
    if (found) return found;
    // Sleep until the server reports a change under the root window.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return 0;
    pollfd pfd{ConnectionNumber(x), POLLIN, 0};
    if (XPending(x) == 0) poll(&pfd, 1, static_cast<int>(left.count()));
    while (XPending(x) > 0) {
      XEvent event;
      XNextEvent(x, &event);
    }
  }
}

// A connection to the test's X server, closed however the test leaves.
using XConnection = std::unique_ptr<Display, int (*)(Display*)>;
XConnection Connect(const std::string& name) {
  return {XOpenDisplay(name.c_str()), &XCloseDisplay};
}

// What a window manager sends when the user clicks the close button.
void AskToClose(Display* x, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, window, False, NoEventMask, &event);
  XFlush(x);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How many of the System V shared-memory segments still there process `pid`
// created.
int SharedMemoryCreatedBy(pid_t pid) {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the heading
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key = 0, shmid = 0, perms = 0, size = 0, creator = 0;
    if (fields >> key >> shmid >> perms >> size >> creator && creator == pid) ++count;
  }
  return count;
}

// 64 steps of two retraces at 70.086 Hz.
constexpr auto kFade = std::chrono::microseconds(128 * 1000000LL * 1000 / 70086);

// The environment of a program in a window on `display`. A sanitizer
// build's settings reach the program too, but not its leak check: what the
// X, GL and D-Bus libraries keep until the process ends is not the
// program's (its own heap is checked by the headless runs).
std::vector<std::string> WindowEnvironment(const std::string& display) {
  std::vector<std::string> env = {"DISPLAY=" + display, "PATH=/usr/bin:/bin"};
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                "detect_leaks=0");
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS"))
    env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  return env;
}

struct WindowCase {
  const char* name;
  // Ends the run; `xdotool` runs xdotool with the arguments given.
  std::function<void(Display*, Window, const std::function<void(std::vector<std::string>)>&)> end;
};

TEST(IntroWindowFaults, ACloseOrAThousandKeysEndTheRunWithTheFade) {
  const std::string xdotool = Which("xdotool");
  test_support::VirtualX server(::testing::TempDir() + "intro_xvfb.err");
  if (server.name().empty() || xdotool.empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
  const XConnection connection = Connect(server.name());
  Display* x = connection.get();
  ASSERT_NE(x, nullptr) << server.name();
  const std::vector<std::string> env = WindowEnvironment(server.name());

  const WindowCase cases[] = {
      {"close_button", [](Display* x, Window w, const auto&) { AskToClose(x, w); }},
      {"keys_to_the_focused_window",
       [](Display* x, Window w, const auto& xdo) {
         XSetInputFocus(x, w, RevertToParent, CurrentTime);
         XSync(x, False);
         xdo({"key", "--repeat", "1000", "--delay", "0", "a"});
       }},
      {"keys_sent_to_the_window",
       [](Display*, Window w, const auto& xdo) {
         xdo({"key", "--window", std::to_string(w), "--repeat", "1000", "--delay", "0", "a"});
       }},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string err = ::testing::TempDir() + "intro_window_" + c.name + ".err";
    Child intro({INTRO_BINARY}, env, err);
    const Window window = WindowOf(x, intro.pid(), 2min);
    ASSERT_NE(window, 0u) << Slurp(err);
    auto xdo = [&](std::vector<std::string> args) {
      args.insert(args.begin(), xdotool);
      Child run(args, env, err + ".xdotool");
      EXPECT_TRUE(run.Wait(2min).has_value());
    };
    const auto start = Clock::now();
    c.end(x, window, xdo);
    const std::optional<int> status = intro.Wait(2min);
    const auto took = Clock::now() - start;
    ASSERT_TRUE(status.has_value()) << "the run never ended: it hung";
    std::printf("%s: ended %.2f s later\n", c.name, std::chrono::duration<double>(took).count());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << Slurp(err);
    EXPECT_EQ(Slurp(err), "");
    // Not ended at once: the fade played. (That nothing hung is the wait
    // above; how much longer than the fade it took is the machine's speed.)
    EXPECT_GE(took, kFade - 100ms);
  }
}

// The window lost other than by its close button: destroyed by another
// client (xdotool windowclose), or its connection killed (windowkill): one
// line of ours and exit code 1, not Xlib's lines.
TEST(IntroWindowFaults, ALostWindowEndsTheRunWithOneLineOfOurs) {
  const std::string xdotool = Which("xdotool");
  test_support::VirtualX server(::testing::TempDir() + "intro_lost_xvfb.err");
  if (server.name().empty() || xdotool.empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
  const XConnection connection = Connect(server.name());
  Display* x = connection.get();
  ASSERT_NE(x, nullptr) << server.name();
  const std::vector<std::string> env = WindowEnvironment(server.name());
  const struct {
    const char* how;
    const char* said;
  } cases[] = {
      {"windowclose", "intro: the window is gone (the X server refused it)\n"},
      {"windowkill", "intro: the window is gone (the X server closed the connection)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string err = ::testing::TempDir() + "intro_lost_" + c.how + ".err";
    Child intro({INTRO_BINARY}, env, err);
    const Window window = WindowOf(x, intro.pid(), 2min);
    ASSERT_NE(window, 0u) << Slurp(err);
    Child lose({xdotool, c.how, std::to_string(window)}, env, err + ".xdotool");
    EXPECT_TRUE(lose.Wait(2min).has_value());
    const std::optional<int> status = intro.Wait(2min);
    ASSERT_TRUE(status.has_value()) << "the run never ended: it hung";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_EQ(Slurp(err), c.said);
  }
}

// A display named but out of reach: one line of ours, from both programs,
// and not the Wayland library's line about its runtime directory.
TEST(IntroWindowFaults, ADisplayOutOfReachIsOneLine) {
  const std::string err = ::testing::TempDir() + "intro_unreachable.err";
  for (const auto& [program, said] :
       {std::pair{std::string(INTRO_BINARY),
                  std::string("intro: cannot open a window: cannot reach the X display \":9999\" "
                              "named in DISPLAY (use --headless to run without a display)\n")},
        std::pair{std::string(APPFORM_BINARY),
                  std::string("appform: cannot open a window: cannot reach the X display "
                              "\":9999\" named in DISPLAY\n")}}) {
    SCOPED_TRACE(program);
    Child run({program, "--window"}, WindowEnvironment(":9999"), err);
    const std::optional<int> status = run.Wait(2min);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_EQ(Slurp(err), said);
  }
}

// Frames and length (seconds) of a video, by ffprobe; {-1, -1} if it fails.
std::pair<long, double> VideoFramesAndLength(const std::string& path) {
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=nb_read_frames:format=duration -of csv=p=0 '" +
      path + "'";
  std::pair<long, double> result{-1, -1};
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%ld %lf", &result.first, &result.second) != 2) result = {-1, -1};
    pclose(pipe);
  }
  return result;
}

// A video recorded in a window keeps the run's timing: the frames and the
// length of the same run recorded headless (280 frames and the 128-retrace
// fade: 408 frames, 5.8 s). The window's start and a busy X server made the
// PC miss retraces of the real clock; they were recorded as repeats of one
// picture (the first 1.2 s of a run were one picture).
TEST(IntroWindowFaults, AWindowedVideoHasTheFramesAndLengthOfAHeadlessOne) {
  if (Which("ffprobe").empty()) GTEST_SKIP() << "needs ffmpeg";
  test_support::VirtualX server(::testing::TempDir() + "intro_xvfb_video.err");
  if (server.name().empty()) GTEST_SKIP() << "needs Xvfb";
  const std::string dir = ::testing::TempDir();
  const std::string headless = dir + "intro_headless.mp4", windowed = dir + "intro_window.mp4";
  const std::vector<std::string> env = WindowEnvironment(server.name());
  const std::string err = dir + "intro_video.err";
  for (const auto& [args, path] :
       {std::pair{std::vector<std::string>{"--headless"}, headless}, {{}, windowed}}) {
    std::vector<std::string> argv = {INTRO_BINARY, "--frames", "280", "--record", path};
    argv.insert(argv.end(), args.begin(), args.end());
    Child intro(argv, env, err);
    const std::optional<int> status = intro.Wait(5min);
    ASSERT_TRUE(status.has_value()) << "the run never ended";
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Slurp(err);
  }
  const auto [frames, length] = VideoFramesAndLength(headless);
  EXPECT_EQ(frames, 408);
  EXPECT_NEAR(length, 408 / 70.086, 0.02);
  const auto [window_frames, window_length] = VideoFramesAndLength(windowed);
  EXPECT_EQ(window_frames, frames);
  EXPECT_DOUBLE_EQ(window_length, length);
}

// Where there is no graphics card (a virtual X server, no DRM render node)
// the window never loads an OpenGL stack: finding out that OpenGL is only a
// software rasterizer would load one that stays (Mesa's llvmpipe, LLVM: some
// 70 MB), and under `ulimit -v` the run would crash inside it.
TEST(IntroWindowFaults, NoSoftwareOpenGlWithoutAGraphicsCard) {
  std::error_code ec;
  for (const auto& node : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (node.path().filename().string().starts_with("renderD"))
      GTEST_SKIP() << "this machine has a graphics card: " << node.path();
  }
  test_support::VirtualX server(::testing::TempDir() + "intro_xvfb_no_gl.err");
  if (server.name().empty()) GTEST_SKIP() << "needs Xvfb";
  const XConnection connection = Connect(server.name());
  Display* x = connection.get();
  ASSERT_NE(x, nullptr) << server.name();
  // A sanitizer's shadow memory does not fit under the limit: there only the
  // libraries are looked at.
  std::string limit = "ulimit -v 1000000 && ";
#if defined(__SANITIZE_ADDRESS__)
  limit.clear();
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  limit.clear();
#endif
#endif
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::vector<std::string> env = {
      "DISPLAY=" + server.name(), "PATH=/usr/bin:/bin",
      std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0"};
  const std::string err = ::testing::TempDir() + "intro_window_no_gl.err";
  Child intro({"/bin/sh", "-c", limit + "exec \"$0\" --frames 140", INTRO_BINARY}, env, err);
  ASSERT_NE(WindowOf(x, intro.pid(), 10s), 0u) << Slurp(err);
  const std::string maps = Slurp("/proc/" + std::to_string(intro.pid()) + "/maps");
  for (const char* library : {"libLLVM", "_dri.so", "libGLX_mesa", "libEGL_mesa"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
  const std::optional<int> status = intro.Wait(30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << Slurp(err);
}

// A display out of reach for want of file descriptors (ulimit -n 4) is said
// as such by both programs, in one line, not as a missing display.
TEST(IntroWindowFaults, NoDescriptorsLeftForTheDisplayIsSaidAsSuch) {
  NUX_SKIP_WHEN_EMULATED(test_support::kEmulatorHoldsDescriptors);
  // The sanitizers' own runtime needs descriptors of its own to report and
  // to check types: under four it reports itself.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer build";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "a sanitizer build";
#endif
#endif
  test_support::VirtualX server(::testing::TempDir() + "intro_xvfb_fds.err");
  if (server.name().empty()) GTEST_SKIP() << "needs Xvfb";
  const std::vector<std::string> env = {"DISPLAY=" + server.name(), "PATH=/usr/bin:/bin"};
  for (const char* program : {INTRO_BINARY, APPFORM_BINARY}) {
    SCOPED_TRACE(program);
    const std::string err = ::testing::TempDir() + "window_fds.err";
    Child run(
        {"/bin/sh", "-c",
         "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 4 && exec \"$0\" --window", program},
        env, err);
    const std::optional<int> status = run.Wait(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    std::string said = Slurp(err);
    // (Descriptors the test holds are closed first.) SDL's own complaint about XDG_RUNTIME_DIR is
    // not ours.
    std::istringstream lines(said);
    std::vector<std::string> ours;
    for (std::string line; std::getline(lines, line);)
      if (line.find("XDG_RUNTIME_DIR") == std::string::npos) ours.push_back(line);
    ASSERT_EQ(ours.size(), 1u) << said;
    EXPECT_NE(ours[0].find(": cannot open a window: Too many open files (the limit on open file "
                           "descriptors leaves none for the display)"),
              std::string::npos)
        << ours[0];
  }
}

// The X server going away under a recording run: Xlib ends the intro (its
// exit(1)); neither the recording nor a temporary is left, nor the window
// surface's shared memory (the server goes just as the window shows, while
// the surface is being handed over), and the ffmpeg the intro started (a
// stand-in that takes no frame) ends with it.
TEST(IntroWindowFaults, TheXServerGoingLeavesNoRecordingAndNoFfmpeg) {
  for (const std::string target : {"run.gif", "run.mp4"}) {
    SCOPED_TRACE(target);
    test_support::VirtualX server(::testing::TempDir() + "intro_xvfb_dies.err");
    if (server.name().empty()) GTEST_SKIP() << "needs Xvfb";
    XConnection connection = Connect(server.name());
    Display* x = connection.get();
    ASSERT_NE(x, nullptr) << server.name();
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "intro_window_x_dies";
    const fs::path bin = dir.string() + "_bin";
    const fs::path ffmpeg_pid = dir.string() + ".ffmpeg";
    fs::remove_all(dir);
    fs::remove_all(bin);
    fs::remove(ffmpeg_pid);
    fs::create_directories(dir);
    fs::create_directories(bin);
    {
      std::ofstream script(bin / "ffmpeg");
      script << "#!/bin/sh\necho $$ > '" << ffmpeg_pid.string() << ".new'\nmv '"
             << ffmpeg_pid.string() << ".new' '" << ffmpeg_pid.string()
             << "'\nexec sleep 1000 </dev/null\n";
    }
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    std::vector<std::string> env = {"DISPLAY=" + server.name(),
                                    "PATH=" + bin.string() + ":/usr/bin:/bin"};
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "detect_leaks=0");
    const std::string err = ::testing::TempDir() + "intro_window_x_dies.err";
    const fs::path record = dir / target;
    Child intro({INTRO_BINARY, "--record", record.string()}, env, err);
    ASSERT_NE(WindowOf(x, intro.pid(), 2min), 0u) << Slurp(err);
    connection.reset();
    server.Kill();
    const std::optional<int> status = intro.Wait(2min);
    ASSERT_TRUE(status.has_value()) << "the run never ended: it hung";
    EXPECT_TRUE(fs::is_empty(dir)) << Slurp(err);
    EXPECT_EQ(SharedMemoryCreatedBy(intro.pid()), 0);
    if (target == "run.mp4") {
      pid_t ffmpeg = 0;
      std::ifstream(ffmpeg_pid) >> ffmpeg;
      ASSERT_GT(ffmpeg, 0);
      // Gone, or a zombie nobody has reaped yet.
      auto ended = [ffmpeg] {
        std::ifstream stat("/proc/" + std::to_string(ffmpeg) + "/stat");
        std::string number, name, state;
        stat >> number >> name >> state;
        return state.empty() || state == "Z";
      };
      const auto give_up = Clock::now() + 1min;
      while (!ended() && Clock::now() < give_up) usleep(5000);
      EXPECT_TRUE(ended()) << "ffmpeg " << ffmpeg << " still runs";
      if (!ended()) kill(ffmpeg, SIGKILL);
    }
    fs::remove_all(bin);
  }
}

}  // namespace
}  // namespace intro
