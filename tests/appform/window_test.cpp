// appform --window under a virtual X server: answers typed into the window
// through XTEST (xdotool) write the same NuX.App as the same answers given to
// a headless run.

#include <fcntl.h>
#include <gtest/gtest.h>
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
#include <vector>

#include "harness.h"
#include "virtual_x.h"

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
  // The shell parses args, so callers quote them and an answer must not contain a single quote.
  // The timeout bounds the --sync calls, which otherwise wait for as long as no window appears.
  const std::string command = "DISPLAY=" + display + " timeout 60 " + Which("xdotool") + " " + args;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

TEST(AppformWindow, AnswersTypedIntoTheWindowWriteTheFileOfAHeadlessRun) {
  testing::TempDir dir;
  test_support::VirtualX server((dir.path() / "xvfb.log").string());
  if (server.name().empty() || Which("xdotool").empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
  // Twelve answers, against seven for a form that asks no follow-up questions.
  const std::vector<std::string> answers = {"Zed", "coder",    "555-0199", "Zed",
                                            "yes", "asm, c",   "y",        "sometimes",
                                            "yup", "The Lair", "1:2/3",    "no"};
  const fs::path window_dir = dir.path() / "window";
  const fs::path headless_dir = dir.path() / "headless";
  fs::create_directories(window_dir);
  fs::create_directories(headless_dir);

  // Standard input is /dev/null here, so the answers can arrive only through the window.
  const pid_t form = Start({APPFORM_BINARY, "--window"}, window_dir, {"DISPLAY=" + server.name()});
  const std::string window =
      XDoTool(server.name(), "search --sync --onlyvisible --pid " + std::to_string(form));
  ASSERT_FALSE(window.empty()) << "no window came up";
  // The search prints one window id per line; the first is taken.
  const std::string id = window.substr(0, window.find('\n'));
  // The typed keys go to the window that has the focus, so it is set before the first answer.
  XDoTool(server.name(), "windowfocus --sync " + id);
  std::string piped;
  for (const std::string& answer : answers) {
    // XDoTool returns only when xdotool has ended, which keeps answers and Returns in order.
    XDoTool(server.name(), "type --delay 5 '" + answer + "'");
    XDoTool(server.name(), "key Return");
    piped += answer + "\n";
  }
  const auto status = WaitUntil(form, std::chrono::steady_clock::now() + std::chrono::minutes(2));
  // Ends and reaps a form that hangs before the ASSERT leaves the test, or it would outlive it.
  if (!status) kill(form, SIGKILL), waitpid(form, nullptr, 0);
  ASSERT_TRUE(status) << "the form did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ReadAll(window_dir / "err.txt");

  const pid_t headless = Start({APPFORM_BINARY, "--headless"}, headless_dir, {}, piped);
  const auto headless_status =
      WaitUntil(headless, std::chrono::steady_clock::now() + std::chrono::minutes(1));
  ASSERT_TRUE(headless_status);
  const std::string expected = ReadAll(headless_dir / "NuX.App");
  // Two missing files would both read as empty and compare equal; the size check rules that out.
  EXPECT_GT(expected.size(), 500u);
  EXPECT_EQ(ReadAll(window_dir / "NuX.App"), expected);
}

}  // namespace
}  // namespace appform
