// sdl_present_load: how much CPU the window costs. Presents a changing test
// frame 70 times a second (sleeping until each frame is due) for a number of
// seconds and reports the process's own CPU time, user and system, as a share
// of one core.
//
//   sdl_present_load [--seconds S] [--renderer NAME] [--vsync]
//
// It also reports the longest time one Present took (with --vsync it must
// stay far below a frame: the monitor is waited for on another thread) and,
// with --vsync, how many frames the monitor was shown.

#include <SDL2/SDL_hints.h>
#include <time.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <string>

#include "bench/process_cpu.h"
#include "platform/sdl/sdl_vga_window.h"

namespace {

using bench::CpuSeconds;

std::int64_t NowNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(std::int64_t deadline) {
  const timespec at{static_cast<time_t>(deadline / 1'000'000'000),
                    static_cast<long>(deadline % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Measures the CPU cost of presenting 70 frames a second"};
  double seconds = 10;
  std::string renderer;
  app.add_option("--seconds", seconds, "how long to run")->check(CLI::Range(1.0, 600.0));
  app.add_option("--renderer", renderer, "SDL render driver (software, opengl, ...)");
  platform::WindowSettings options;
  app.add_flag("--vsync", options.vsync, "present in step with the monitor");
  CLI11_PARSE(app, argc, argv);
  if (!renderer.empty()) SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer.c_str());

  std::string error;
  auto display = platform::SdlVgaWindow::Open(options, &error);
  if (!display) {
    std::fprintf(stderr, "sdl_present_load: %s\n", error.c_str());
    return 1;
  }
  display->ModeSet(platform::kMode13h);

  // Diagonal bands of all 256 indices under a palette that turns every frame.
  std::array<std::uint8_t, platform::kFrameBytes> frame{};
  for (int y = 0; y < platform::kVgaHeight; ++y) {
    for (int x = 0; x < platform::kVgaWidth; ++x) {
      frame[static_cast<std::size_t>(y * platform::kVgaWidth + x)] =
          static_cast<std::uint8_t>((x + 2 * y) / 2);
    }
  }
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  std::deque<platform::KeyEvent> keys;

  constexpr double kHz = 70.0;
  const std::int64_t period = static_cast<std::int64_t>(1e9 / kHz);
  const int frames = static_cast<int>(seconds * kHz);
  std::int64_t longest = 0;
  const double cpu_before = CpuSeconds();
  const std::int64_t start = NowNanos();
  display->RunBeside([&] {
    for (int n = 0; n < frames; ++n) {
      for (int i = 0; i < 256; ++i) {
        const int v = (i + n) & 0xFF;
        dac[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(v >> 2);
        dac[static_cast<std::size_t>(3 * i + 1)] = static_cast<std::uint8_t>((255 - v) >> 2);
        dac[static_cast<std::size_t>(3 * i + 2)] = static_cast<std::uint8_t>((v * 3) >> 3 & 0x3F);
      }
      const std::int64_t before = NowNanos();
      display->Present(frame, dac);
      display->TakeKeyEvents(keys);
      longest = std::max(longest, NowNanos() - before);
      SleepUntil(start + (n + 1) * period);
    }
  });
  const double wall = static_cast<double>(NowNanos() - start) / 1e9;
  const double cpu = CpuSeconds() - cpu_before;
  std::printf("renderer %s: %d frames in %.2f s, CPU %.3f s = %.2f%% of one core\n",
              display->RendererName().c_str(), frames, wall, cpu, 100.0 * cpu / wall);
  std::printf("longest present: %.2f ms\n", static_cast<double>(longest) / 1e6);
  if (display->presents_in_step()) {
    std::printf("frames shown in step with the monitor: %llu of %llu\n",
                static_cast<unsigned long long>(display->frames_shown()),
                static_cast<unsigned long long>(display->frames_presented()));
  }
  return 0;
}
