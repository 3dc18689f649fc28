// appform as a whole process in a pseudo-terminal, answers typed ahead: wall
// time against the sum of its waits, CPU time, and the bytes it sends to the
// terminal. One iteration is one full run (about 14 s). And the same form
// with --headless, which takes milliseconds.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "bench/process_cpu.h"
#include "built_files.h"
#include "pty_process.h"
#include "virtual_x.h"

namespace {

void BM_AppformWholeRun(benchmark::State& state, const char* colours) {
  const auto dir = std::filesystem::temp_directory_path() / "appform-run-bench";
  std::filesystem::create_directories(dir);
  std::size_t bytes = 0;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    test_support::PtyOptions options;
    options.argv = {APPFORM_BINARY, "--colors", colours};
    options.directory = dir.string();
    const double cpu_before = bench::CpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    test_support::PtyProcess p(options);
    // Seven answers, typed ahead: one bar frame per key.
    p.Send("Zed\rcoder\r555-0199\rZed\rno\rsure\rnope\r");
    const auto status = p.WaitForExit(std::chrono::seconds(60));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!status || status->code != 0) state.SkipWithError("appform did not end with 0");
    wall += took.count();
    cpu += bench::CpuSeconds(RUSAGE_CHILDREN) - cpu_before;
    bytes += p.output().size();
  }
  const double runs = static_cast<double>(state.iterations());
  // The waits of a run with 7 one-key-per-frame answers of these lengths.
  int keys = 4 + 6 + 9 + 4 + 3 + 5 + 5;
  double bar_waits = 0;
  for (int i = 0, row = 22, step = -1; i < keys; ++i) {
    bar_waits += 4 * row;
    row += step;
    if (24 - row > 21 || 24 - row < 3) step = -step;
  }
  const double waits_s = (2 * (845 + 5000 + 281) + 845 + 50 + 100 + bar_waits) / 1000.0;
  const double frames = 3 * 45 + 2 * 28 + 3 + 1 + keys;
  state.counters["wall_s"] = wall / runs;
  state.counters["waits_s"] = waits_s;
  state.counters["overrun_ms"] = (wall / runs - waits_s) * 1000;
  state.counters["cpu_s"] = cpu / runs;
  state.counters["bytes"] = static_cast<double>(bytes) / runs;
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / runs / frames;
}
BENCHMARK_CAPTURE(BM_AppformWholeRun, direct, "direct")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_AppformWholeRun, palette256, "256")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_AppformWholeRun, ansi16, "16")->Iterations(1)->Unit(benchmark::kSecond);

// --headless as a whole process: exec, the whole form with twelve scripted
// answers read from a file, NuX.App written, exit.
void BM_AppformHeadlessRun(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "appform-headless-bench";
  std::filesystem::create_directories(dir);
  const auto answers = dir / "answers.txt";
  std::ofstream(answers, std::ios::binary)
      << "Zed\ncoder\n555-0199\nZed\nyes\nasm, c\nyes\nsometimes\nyup\nThe Lair\n1:2/3\nno\n";
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(100);
      const int in = open(answers.c_str(), O_RDONLY);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(in, 0), dup2(null_fd, 1), dup2(null_fd, 2);
      execl(APPFORM_BINARY, APPFORM_BINARY, "--headless", static_cast<char*>(nullptr));
      _exit(101);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("appform --headless did not end with 0");
    }
  }
}
BENCHMARK(BM_AppformHeadlessRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time of appform --window (960x720, under Xvfb) over ten seconds while
// the bars bounce over the logo screen waiting for the first answer, the
// busiest idle stretch of the form; and over the 5-second rest of the info
// screen.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_AppformWindowCpu(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "appform-window-bench";
  std::filesystem::create_directories(dir);
  test_support::VirtualX server((dir / "xvfb.log").string());
  if (server.name().empty()) {
    state.SkipWithError("needs Xvfb");
    return;
  }
  double resting = 0, bouncing = 0;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(100);
      setenv("DISPLAY", server.name().c_str(), 1);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0), dup2(null_fd, 1), dup2(null_fd, 2);
      execl(APPFORM_BINARY, APPFORM_BINARY, "--window", static_cast<char*>(nullptr));
      _exit(101);
    }
    using std::chrono::seconds;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(start + seconds(1));  // the info screen rests from 0.85 s
    const double rest_begin = ProcessCpuSeconds(pid);
    std::this_thread::sleep_until(start + seconds(5));
    resting += ProcessCpuSeconds(pid) - rest_begin;
    std::this_thread::sleep_until(start + seconds(8));  // the first question from 7.1 s
    const double bounce_begin = ProcessCpuSeconds(pid);
    std::this_thread::sleep_until(start + seconds(18));
    bouncing += ProcessCpuSeconds(pid) - bounce_begin;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["rest_cpu_percent"] = resting / runs / 4 * 100;
  state.counters["bars_cpu_percent"] = bouncing / runs / 10 * 100;
}
BENCHMARK(BM_AppformWindowCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
