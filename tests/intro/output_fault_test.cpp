// The files the real program writes, under host faults: a file-size limit, an
// address-space limit, and signals that end a recording run, headless and in
// a window (SDL's dummy driver). Every file is complete or absent, nothing
// else is left in the directory, and ffmpeg is gone when the intro is.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "built_files.h"
#include "child_wait.h"
#include "emulation.h"
#include "pty_process.h"
#include "test_directory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using intro::test::Entries;
using intro::test::FreshDirectory;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Limit {
  int resource = -1;  // none
  rlim_t value = 0;
};

// Starts the program in `dir` with every signal at its default action, no
// display but SDL's dummy driver when `window` is set, `env` added, stderr to
// `err`.
pid_t StartIntro(const fs::path& dir, const std::vector<std::string>& args, const fs::path& err,
                 const std::vector<std::string>& env = {}, Limit limit = {}) {
  // The test's environment less any display, then SDL_VIDEODRIVER=none, then
  // `env`, each word replacing one of the same name.
  std::vector<std::string> environment;
  auto set = [&environment](const std::string& word) {
    const std::string name = word.substr(0, word.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    environment.push_back(word);
  };
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string word = *e;
    if (word.rfind("DISPLAY=", 0) != 0 && word.rfind("WAYLAND_DISPLAY=", 0) != 0)
      environment.push_back(word);
  }
  set("SDL_VIDEODRIVER=none");
  for (const std::string& word : env) set(word);
  std::vector<std::string> words = {INTRO_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = intro::test::ExecWords(words);
  std::vector<char*> envp = intro::test::ExecWords(environment);
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (limit.resource >= 0) {
      const rlimit l{limit.value, limit.value};
      ::setrlimit(limit.resource, &l);
    }
    const int out = ::open("/dev/null", O_RDWR);
    const int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(out, 0), ::dup2(out, 1), ::dup2(error, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for `ready` to hold, for at most a minute (only a fault takes that).
template <typename Condition>
bool WaitFor(Condition ready) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// True when the process catches `signal_number` (SigCgt in its status).
bool Catches(pid_t pid, int signal_number) {
  std::istringstream status(Slurp("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return ((mask >> (signal_number - 1)) & 1) != 0;
  }
  return false;
}

// True when the process has a file of `dir` open (a recording under way).
bool HoldsAFileIn(pid_t pid, const fs::path& dir) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (target.rfind(dir.string() + "/", 0) == 0) return true;
  }
  return false;
}

// A stand-in for ffmpeg in `bin` that writes its process id to `pid_file`
// and then takes no frame.
void MakeStandInFfmpeg(const fs::path& bin, const fs::path& pid_file) {
  fs::remove_all(bin);
  fs::remove(pid_file);
  fs::create_directories(bin);
  {
    std::ofstream script(bin / "ffmpeg");
    script << "#!/bin/sh\necho $$ > '" << pid_file.string() << ".new'\nmv '" << pid_file.string()
           << ".new' '" << pid_file.string() << "'\nexec sleep 1000 </dev/null\n";
  }
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
}

// True once process `pid` has ended (gone, or a zombie nobody reaped yet).
bool Ended(pid_t pid) {
  std::istringstream stat(Slurp("/proc/" + std::to_string(pid) + "/stat"));
  std::string number, name, state;
  stat >> number >> name >> state;
  return state.empty() || state == "Z";
}

struct LimitCase {
  const char* name;
  std::vector<std::string> args;
  Limit limit;
  const char* err;
  std::vector<std::string> left;
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class HostLimit : public ::testing::TestWithParam<LimitCase> {};

// The write or the allocation fails: exit 1 with the file and the reason, and
// the file is not there at all.
TEST_P(HostLimit, EndsWithTheFileAndTheReasonAndNoPartOfIt) {
  const LimitCase& c = GetParam();
  // g++ says it builds with ASan by __SANITIZE_ADDRESS__, clang by
  // __has_feature.
#if defined(__SANITIZE_ADDRESS__)
  if (c.limit.resource == RLIMIT_AS) GTEST_SKIP() << "the sanitizer's shadow memory needs more";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  if (c.limit.resource == RLIMIT_AS) GTEST_SKIP() << "the sanitizer's shadow memory needs more";
#endif
#endif
  if (c.limit.resource == RLIMIT_AS) NUX_SKIP_WHEN_EMULATED(test_support::kEmulatorIgnoresLimits);
  const fs::path dir = FreshDirectory("intro_output_");
  const fs::path err = dir.string() + ".err";
  const int status = test_support::WaitForChild(StartIntro(dir, c.args, err, {}, c.limit));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Slurp(err), std::string(c.err) + "\n");
  EXPECT_EQ(Entries(dir), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostLimit,
    ::testing::Values(
        LimitCase{"gif_past_the_file_size_limit",
                  {"--headless", "--frames", "40", "--record", "r.gif"},
                  {RLIMIT_FSIZE, 100 * 1024},
                  "intro: cannot record: r.gif: File too large",
                  {}},
        LimitCase{"scaled_gif_past_the_file_size_limit",
                  {"--headless", "--frames", "40", "--record", "r.gif", "--record-scale", "2"},
                  {RLIMIT_FSIZE, 100 * 1024},
                  "intro: cannot record: r.gif: File too large",
                  {}},
        LimitCase{
            "scaled_png_past_the_file_size_limit",
            {"--headless", "--frames", "40", "--screenshot", "s.png", "--screenshot-scale", "16"},
            {RLIMIT_FSIZE, 100 * 1024},
            "intro: cannot write the screenshot: s-x16.png: File too large",
            {"s.png"}},
        LimitCase{
            "scaled_png_without_the_memory",
            {"--headless", "--frames", "3", "--screenshot", "s.png", "--screenshot-scale", "16"},
            {RLIMIT_AS, 40000 * 1024},
            "intro: cannot write the screenshot: s-x16.png: out of memory for a picture "
            "of 5120x3840",
            {"s.png"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk: the run's directory a 64 KB tmpfs, mounted in a mount
// namespace of this test's own.
TEST(HostLimit, AFullDiskEndsWithTheFileAndTheReasonAndNoPartOfIt) {
  const fs::path dir = FreshDirectory("intro_output_");
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  const struct {
    std::vector<std::string> args;
    const char* err;
    std::vector<std::string> left;
  } cases[] = {
      {{"--headless", "--frames", "40", "--record", "r.gif"},
       "intro: cannot record: r.gif: No space left on device",
       {}},
      {{"--headless", "--frames", "40", "--screenshot", "s.png", "--screenshot-scale", "16"},
       "intro: cannot write the screenshot: s-x16.png: No space left on device",
       {"s.png"}},
      // ffmpeg's own lines stay out: the reason is said in ours.
      {{"--headless", "--frames", "400", "--record", "r.mp4"},
       "intro: cannot record: r.mp4: ffmpeg failed (exit status 1): No space left on device",
       {}},
  };
  const fs::path err = dir.string() + ".err";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[4]);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    const int status = test_support::WaitForChild(StartIntro(dir, c.args, err));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Slurp(err), std::string(c.err) + "\n");
    EXPECT_EQ(Entries(dir), c.left);
  }
  ::umount(dir.c_str());
}

// A directory of the target's name is refused before the run, with the
// reason, and stays as it was.
TEST(OutputNames, ADirectoryOfTheTargetsNameIsRefusedBeforeTheRun) {
  for (const char* name : {"d.png", "d.gif", "d.mp4"}) {
    SCOPED_TRACE(name);
    const fs::path dir = FreshDirectory("intro_output_");
    fs::create_directories(dir / name / "inside");
    const std::string option = fs::path(name).extension() == ".png" ? "--screenshot" : "--record";
    const fs::path err = dir.string() + ".err";
    // A run that began (of minutes, even headless) holds its output open
    // in the directory: then the name was not refused, and the run is ended.
    const pid_t pid = StartIntro(dir, {"--headless", "--frames", "100000000", option, name}, err);
    WaitFor([&] { return Ended(pid) || HoldsAFileIn(pid, dir); });
    if (!Ended(pid)) {
      ADD_FAILURE() << "the run began: " << name << " was not refused before it";
      ::kill(pid, SIGKILL);
    }
    const int status = test_support::WaitForChild(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(Slurp(err).find(std::string(name) + ": Is a directory\n"), std::string::npos)
        << Slurp(err);
    EXPECT_TRUE(fs::is_directory(dir / name / "inside"));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{name});
  }
}

struct SignalCase {
  const char* name;
  int signal_number;
  bool window;
  bool video;
  // SDL ends a window's run on SIGINT and SIGTERM with the fade, and the
  // recording is complete; every other case ends by the signal, with no file.
  bool completes;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class SignalDuringRecording : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringRecording, LeavesACompleteFileOrNoneAndNoFfmpeg) {
  const SignalCase& c = GetParam();
  // A headless run puts its handlers in place before it opens the file; a
  // window only after the display is up, which SigCgt alone tells. A video's
  // ffmpeg is noted by the run as soon as it is started.
  if (c.window) NUX_SKIP_WHEN_EMULATED(test_support::kEmulatorCatchesEverySignal);
  if (c.video) NUX_SKIP_WHEN_EMULATED(test_support::kEmulatorOutrunsTheParent);
  const fs::path dir = FreshDirectory("intro_output_");
  const fs::path err = dir.string() + ".err";
  const fs::path bin = dir.string() + "_bin";
  const fs::path ffmpeg_pid = dir.string() + ".ffmpeg";
  MakeStandInFfmpeg(bin, ffmpeg_pid);
  const std::string target = c.video ? "run.mp4" : "run.gif";
  std::vector<std::string> args = {"--frames", "100000000", "--record", target};
  std::vector<std::string> env = {"PATH=" + bin.string() + ":/usr/bin:/bin"};
  if (c.window)
    env.insert(env.end(), {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software"});
  else
    args.insert(args.begin(), "--headless");
  if (c.completes) args[1] = "100000";  // a run that ends if the signal is missed
  const pid_t pid = StartIntro(dir, args, err, env);
  // Under way: the file open, ffmpeg started, the handlers in place.
  ASSERT_TRUE(WaitFor([&] {
    return HoldsAFileIn(pid, dir) && (!c.video || fs::exists(ffmpeg_pid)) &&
           Catches(pid, c.signal_number);
  }));
  ASSERT_EQ(::kill(pid, c.signal_number), 0);
  const int status = test_support::WaitForChild(pid);
  pid_t ffmpeg = 0;
  if (c.video) std::istringstream(Slurp(ffmpeg_pid)) >> ffmpeg;
  const bool ffmpeg_gone = !c.video || (::kill(ffmpeg, 0) != 0 && errno == ESRCH);
  if (!ffmpeg_gone) ::kill(ffmpeg, SIGKILL);
  if (c.completes) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(err);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{target});
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ": " << Slurp(err);
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{});
  }
  EXPECT_TRUE(ffmpeg_gone) << "ffmpeg " << ffmpeg << " still runs after the intro ended";
  fs::remove_all(bin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalDuringRecording,
    ::testing::Values(SignalCase{"headless_gif_int", SIGINT, false, false, false},
                      SignalCase{"headless_gif_term", SIGTERM, false, false, false},
                      SignalCase{"headless_gif_hup", SIGHUP, false, false, false},
                      SignalCase{"headless_gif_quit", SIGQUIT, false, false, false},
                      SignalCase{"headless_video_int", SIGINT, false, true, false},
                      SignalCase{"headless_video_term", SIGTERM, false, true, false},
                      SignalCase{"headless_video_hup", SIGHUP, false, true, false},
                      SignalCase{"window_gif_hup", SIGHUP, true, false, false},
                      SignalCase{"window_gif_quit", SIGQUIT, true, false, false},
                      SignalCase{"window_video_hup", SIGHUP, true, true, false},
                      SignalCase{"window_gif_int", SIGINT, true, false, true},
                      SignalCase{"window_gif_term", SIGTERM, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// In --terminal the terminal's own handlers end the intro (128 + N); the file
// without a name goes with the process and ffmpeg, in its own process group
// (so Ctrl+C is not its), gets SIGKILL from the kernel.
TEST(TerminalRecording, CtrlCOrAHangUpLeavesNoFileAndNoFfmpeg) {
  for (const bool hang_up : {false, true}) {
    for (const std::string target : {"run.gif", "run.mp4"}) {
      SCOPED_TRACE(target + (hang_up ? ", hang-up" : ", Ctrl+C"));
      const fs::path dir = FreshDirectory("intro_output_terminal_");
      const fs::path bin = dir.string() + "_bin";
      const fs::path ffmpeg_pid = dir.string() + ".ffmpeg";
      MakeStandInFfmpeg(bin, ffmpeg_pid);
      const bool video = target == "run.mp4";
      test_support::PtyOptions options;
      options.argv = {INTRO_BINARY, "--terminal", "--record", target};
      options.directory = dir.string();
      options.Set("PATH", bin.string() + ":/usr/bin:/bin");
      test_support::PtyProcess intro(options);
      ASSERT_TRUE(WaitFor([&] {
        intro.Pump();
        return !intro.output().empty() && HoldsAFileIn(intro.pid(), dir) &&
               (!video || fs::exists(ffmpeg_pid));
      }));
      if (hang_up)
        intro.HangUp();
      else
        intro.Send("\x03");
      const auto status = intro.WaitForExit();
      ASSERT_TRUE(status.has_value());
      EXPECT_TRUE(status->exited) << status->signal_number;
      EXPECT_EQ(status->code, hang_up ? 129 : 130);
      EXPECT_EQ(Entries(dir), std::vector<std::string>{});
      if (video) {
        pid_t ffmpeg = 0;
        std::istringstream(Slurp(ffmpeg_pid)) >> ffmpeg;
        EXPECT_TRUE(WaitFor([&] { return Ended(ffmpeg); })) << "ffmpeg " << ffmpeg;
        if (!Ended(ffmpeg)) ::kill(ffmpeg, SIGKILL);
      }
      fs::remove_all(bin);
    }
  }
}

}  // namespace
