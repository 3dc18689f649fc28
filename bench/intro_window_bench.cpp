// intro_window_bench: the intro's window as a whole process, on a virtual X
// server that the benchmark starts itself (Xvfb, 24-bit, no GPU), running
// `intro --frames N` (700 by default) a few times and printing for each run:
//
// - peak RSS: the child's ru_maxrss from wait4, its whole life;
// - steady CPU: the CPU time of all the intro's threads (from
//   /proc/PID/task/*/schedstat, in nanoseconds) over the middle of the run,
//   from 2 s after the first picture to 2 s before the last frame, as a share
//   of one core; the X server's share over the same span is printed beside it,
//   so that work moved into the server does not go unseen;
// - time to first frame: from just before the intro is spawned to the moment
//   the X server holds the first picture of the intro in its window: the first
//   damage to one of the intro's windows after which the window's contents
//   (read back with XGetImage) hold a pixel that is not black. (The intro's
//   first present is black by design: the DAC upload of frame 1 comes after
//   the retrace that shows the frame before it. The first damage of any kind
//   and the first mapping of a window are printed too.)
//
// A fixed reference workload (expanding a 320x200 picture through a colour
// table into a 960x720 one, 20 times) runs before each run, and the figures
// are also given in units of it, so that runs on a busy or a quiet machine
// compare: the CPU per frame and the time to first frame as multiples of the
// reference's time.
//
// Each run also runs the bare presenter (bare_presenter.h) right before or
// after the intro, in turn, measured the same way: the least any client pays
// here to write the cache lines the intro's frames change and hand them to
// the X server. Its steady CPU is printed beside the intro's, and the intro's
// as a multiple of it: what the intro's own way of finding and drawing the
// changes costs on top. Single runs of either swing by a fifth, so compare
// the medians of several runs.
//
//   intro_window_bench [--runs N] [--frames N] [--intro PATH] [--screen WxHxDEPTH]
//                      [--display :N] [--env VAR=VALUE...] [-- ARGS...]
//
// ARGS go to the intro (for example --window 1280x720). VAR=VALUE words
// before the program's own arguments with --env set its environment (for
// example --env SDL_RENDER_DRIVER=software).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "built_files.h"

// After the standard headers: Xlib's macros (None, Bool, Status) are wide.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include "bench/bare_presenter.h"
#include "virtual_x.h"

extern char** environ;

namespace {

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The reference: CPU time of a fixed job much like a software present.
double ReferenceMs() {
  std::vector<std::uint8_t> picture(320 * 200);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
  std::array<std::uint32_t, 256> colours{};
  std::vector<std::uint32_t> out(960 * 720);
  double best = 1e9;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const double start = ThreadCpuMs();
    for (int n = 0; n < 20; ++n) {
      for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<std::uint32_t>(i * 0x010203u + static_cast<unsigned>(n));
      for (int y = 0; y < 720; ++y) {
        const std::uint8_t* row = &picture[static_cast<std::size_t>(y * 200 / 720 * 320)];
        std::uint32_t* o = &out[static_cast<std::size_t>(y) * 960];
        for (int x = 0; x < 960; ++x) o[x] = colours[row[x / 3]];
      }
    }
    best = std::min(best, ThreadCpuMs() - start);
    volatile std::uint32_t sink = out[12345];
    (void)sink;
  }
  return best;
}

// Nanoseconds of CPU of every thread of `pid` now alive.
double CpuNs(pid_t pid) {
  double total = 0;
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& out_path, const std::string& err_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

struct RunFigures {
  int exit_status = -1;
  double peak_rss_mb = 0;
  double map_ms = -1;
  double first_damage_ms = -1;
  double first_picture_ms = -1;
  double steady_cpu = -1;  // share of one core
  double server_cpu = -1;
  double total_cpu_s = 0;
  double wall_s = 0;
};

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

bool HasPicture(Display* x, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x, window, &attributes) || attributes.map_state != IsViewable)
    return false;
  XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool lit = false;
  for (int y = 0; y < image->height && !lit; ++y)
    for (int px = 0; px < image->width && !lit; ++px)
      lit = (XGetPixel(image, px, y) & 0xFFFFFF) != 0;
  XDestroyImage(image);
  return lit;
}

RunFigures RunOnce(const test_support::VirtualX& server, const std::string& intro, int frames,
                   const std::vector<std::string>& extra_env,
                   const std::vector<std::string>& extra_args) {
  RunFigures figures;
  Display* x = XOpenDisplay(server.name().c_str());
  if (x == nullptr) return figures;
  XSetErrorHandler(ignore_x_errors);
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(x, &damage_event, &damage_error)) {
    std::fprintf(stderr, "intro_window_bench: the X server has no DAMAGE extension\n");
    XCloseDisplay(x);
    return figures;
  }
  const Window root = DefaultRootWindow(x);
  XSelectInput(x, root, SubstructureNotifyMask);
  XSync(x, False);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=")) continue;
    env.emplace_back(entry);
  }
  env.push_back("DISPLAY=" + server.name());
  for (const auto& e : extra_env) env.push_back(e);
  std::vector<std::string> argv = {intro, "--frames", std::to_string(frames)};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  const std::string err_path = std::filesystem::temp_directory_path() / "intro_window_bench.err";

  const double start = NowMs();
  const pid_t pid = Spawn(argv, env, "/dev/null", err_path);
  if (pid < 0) {
    XCloseDisplay(x);
    return figures;
  }
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

  std::map<Damage, Window> damages;
  const double frame_ms = 1000.0 / 70.086;
  double sample_from = -1, sample_to = -1;  // times of the two CPU samples
  double cpu_from = 0, server_from = 0, sampled_at = 0;
  bool exited = false;
  int raw_status = 0;
  rusage usage{};
  while (!exited) {
    while (XPending(x) > 0) {
      XEvent event;
      XNextEvent(x, &event);
      const double now = NowMs() - start;
      if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
        damages[XDamageCreate(x, event.xcreatewindow.window, XDamageReportNonEmpty)] =
            event.xcreatewindow.window;
      } else if (event.type == MapNotify && figures.map_ms < 0) {
        figures.map_ms = now;
      } else if (event.type == damage_event + XDamageNotify) {
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        if (figures.first_damage_ms < 0) figures.first_damage_ms = now;
        if (figures.first_picture_ms < 0) {
          if (HasPicture(x, damages[notify.damage])) {
            figures.first_picture_ms = now;
            sample_from = now + 2000;
            sample_to = now + frames * frame_ms - 2000;
          } else {
            XDamageSubtract(x, notify.damage, None, None);  // report the next one
          }
        }
      }
    }
    XFlush(x);
    double now = NowMs() - start;
    if (sample_from >= 0 && now >= sample_from) {
      cpu_from = CpuNs(pid);
      server_from = CpuNs(server.pid());
      sampled_at = now;
      sample_from = -1;
    } else if (sample_from < 0 && sample_to >= 0 && now >= sample_to) {
      const double span_ns = (now - sampled_at) * 1e6;
      figures.steady_cpu = (CpuNs(pid) - cpu_from) / span_ns;
      figures.server_cpu = (CpuNs(server.pid()) - server_from) / span_ns;
      sample_to = -1;
    }
    const double due = sample_from >= 0 ? sample_from : sample_to;
    const int timeout = due >= 0 ? std::max(0, static_cast<int>(due - now) + 1) : 1000;
    std::array<pollfd, 2> fds = {pollfd{ConnectionNumber(x), POLLIN, 0}, pollfd{pidfd, POLLIN, 0}};
    poll(fds.data(), fds.size(), timeout);
    if (fds[1].revents != 0 && wait4(pid, &raw_status, WNOHANG, &usage) == pid) exited = true;
  }
  figures.wall_s = (NowMs() - start) / 1000;
  close(pidfd);
  XCloseDisplay(x);
  figures.exit_status =
      WIFEXITED(raw_status) ? WEXITSTATUS(raw_status) : 128 + WTERMSIG(raw_status);
  figures.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1000.0;
  figures.total_cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (figures.exit_status != 0) {
    std::ifstream err(err_path);
    std::stringstream text;
    text << err.rdbuf();
    std::fprintf(stderr, "intro exited with %d: %s\n", figures.exit_status, text.str().c_str());
  }
  return figures;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The intro's window under Xvfb: peak RSS, steady CPU, time to first frame"};
  int runs = 3;
  int frames = 700;
  std::string intro = INTRO_BINARY;
  std::string screen = "1280x1024x24";
  std::string display;
  std::vector<std::string> env, args;
  app.add_option("--runs", runs, "how many runs")->check(CLI::Range(1, 50));
  app.add_option("--frames", frames, "frames a run shows")->check(CLI::Range(420, 100000));
  app.add_option("--intro", intro, "the intro program")->check(CLI::ExistingFile);
  app.add_option("--screen", screen, "Xvfb's screen, WxHxDEPTH")
      ->check(
          [](const std::string& value) -> std::string {
            // Three whole numbers joined by x.
            int parts = 0;
            bool digits = false;
            for (const char c : value) {
              if (c >= '0' && c <= '9') {
                digits = true;
              } else if (c == 'x' && digits && parts < 2) {
                ++parts;
                digits = false;
              } else {
                return "needs WxHxDEPTH (such as 1280x1024x24), not \"" + value + "\"";
              }
            }
            return parts == 2 && digits
                       ? std::string()
                       : "needs WxHxDEPTH (such as 1280x1024x24), not \"" + value + "\"";
          },
          "WxHxDEPTH");
  app.add_option("--display", display, "Xvfb's display, :N (by default the lowest free one)")
      ->check(
          [](const std::string& value) -> std::string {
            const bool number = value.size() >= 2 && value[0] == ':' &&
                                value.find_first_not_of("0123456789", 1) == std::string::npos &&
                                value.size() <= 6;
            return number ? std::string() : "needs :N (such as :99), not \"" + value + "\"";
          },
          ":N");
  app.add_option("--env", env, "VAR=VALUE for the intro's environment")
      ->check(
          [](const std::string& value) -> std::string {
            const std::size_t equals = value.find('=');
            return equals != std::string::npos && equals > 0
                       ? std::string()
                       : "needs VAR=VALUE, not \"" + value + "\"";
          },
          "VAR=VALUE");
  app.add_option("args", args, "arguments for the intro (after --)");
  bool bare = false;
  app.add_flag("--bare-presenter", bare, "be the bare presenter (run by the benchmark itself)")
      ->group("");
  // A bad command line: one line on stderr and exit code 2, as the programs
  // themselves do.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::fprintf(stderr, "intro_window_bench: %s\n", e.what());
    return 2;
  }
  if (bare) return bench::RunBarePresenter(frames);
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();

  test_support::VirtualX server("/dev/null", screen, display);
  if (server.name().empty()) {
    std::fprintf(stderr, "intro_window_bench: cannot start Xvfb%s\n",
                 display.empty() ? "" : (" on " + display + " (is it taken?)").c_str());
    return 1;
  }
  std::printf("Xvfb %s at %s, intro --frames %d", server.name().c_str(), screen.c_str(), frames);
  for (const auto& a : args) std::printf(" %s", a.c_str());
  for (const auto& e : env) std::printf(" [%s]", e.c_str());
  std::printf("\n");

  const double frame_ms = 1000.0 / 70.086;
  std::vector<double> rss, picture, cpu, server_cpu, reference, cpu_ratio, picture_ratio;
  std::vector<double> bare_cpu, bare_server_cpu, bare_ratio;
  int failures = 0;
  const auto ok = [](const RunFigures& f) {
    return f.exit_status == 0 && f.first_picture_ms >= 0 && f.steady_cpu >= 0;
  };
  for (int run = 1; run <= runs; ++run) {
    const double ref = ReferenceMs();
    // The bare presenter first in every other run, so that neither of the two
    // always meets the machine as the other left it.
    RunFigures b;
    if (run % 2 == 0) b = RunOnce(server, self, frames, {}, {"--bare-presenter"});
    const RunFigures f = RunOnce(server, intro, frames, env, args);
    if (run % 2 == 1) b = RunOnce(server, self, frames, {}, {"--bare-presenter"});
    if (!ok(f) || !ok(b)) {
      std::printf("run %d: failed (%s exit %d)\n", run, ok(f) ? "bare presenter" : "intro",
                  ok(f) ? b.exit_status : f.exit_status);
      ++failures;
      continue;
    }
    std::printf(
        "run %d: peak RSS %.1f MB | first picture %.1f ms (window mapped %.1f, first damage "
        "%.1f) | steady CPU %.2f%% of a core (X server %.2f%%) | whole run %.2f s CPU in %.2f s "
        "| reference %.2f ms | bare presenter %.2f%% (X server %.2f%%): intro %.2f times it\n",
        run, f.peak_rss_mb, f.first_picture_ms, f.map_ms, f.first_damage_ms, 100 * f.steady_cpu,
        100 * f.server_cpu, f.total_cpu_s, f.wall_s, ref, 100 * b.steady_cpu, 100 * b.server_cpu,
        f.steady_cpu / b.steady_cpu);
    bare_cpu.push_back(b.steady_cpu);
    bare_server_cpu.push_back(b.server_cpu);
    bare_ratio.push_back(f.steady_cpu / b.steady_cpu);
    rss.push_back(f.peak_rss_mb);
    picture.push_back(f.first_picture_ms);
    cpu.push_back(f.steady_cpu);
    server_cpu.push_back(f.server_cpu);
    reference.push_back(ref);
    cpu_ratio.push_back(f.steady_cpu * frame_ms / ref);
    picture_ratio.push_back(f.first_picture_ms / ref);
  }
  if (rss.empty()) return 1;
  std::printf(
      "median of %zu: peak RSS %.1f MB (goal <= 20) | first picture %.1f ms (goal <= 100) = %.2f "
      "references | steady CPU %.2f%% (goal <= 2) = %.3f references a frame (X server %.2f%%) "
      "| reference %.2f ms\n",
      rss.size(), Median(rss), Median(picture), Median(picture_ratio), 100 * Median(cpu),
      Median(cpu_ratio), 100 * Median(server_cpu), Median(reference));
  std::printf("bare presenter: steady CPU %.2f%% (X server %.2f%%); the intro %.2f times it\n",
              100 * Median(bare_cpu), 100 * Median(bare_server_cpu), Median(bare_ratio));
  return failures == 0 ? 0 : 1;
}
