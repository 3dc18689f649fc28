// intro_retrace_count: whether the intro in a window keeps every one of the
// PC's 70.086 retraces a second. Runs the intro's frame loop on the real
// clock in a window on $DISPLAY for a number of frames and, at each present,
// notes which retrace of the clock it belongs to: a retrace with no present
// was dropped (the host took longer than a retrace to show the frame before).
// Prints the frames, the retraces they spanned, the retraces dropped, the
// rate kept and the process's CPU time as a share of one core.
//
//   intro_retrace_count [--frames N] [--window WxH] [--look sharp|crt]
//
// Run it on the cores to be measured, such as `taskset -c 0,1`.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/process_cpu.h"
#include "intro/driver.h"
#include "platform/headless/headless_vga.h"
#include "platform/sdl/sdl_vga_window.h"
#include "platform/vga_pc/vga_pc.h"

namespace {

using bench::CpuSeconds;

// Shows everything on another display and counts the retraces between
// presents.
class RetraceCounter final : public platform::VgaDisplay {
 public:
  RetraceCounter(platform::VgaDisplay& inner, platform::VgaPc& pc) : inner_(inner), pc_(pc) {}
  void ModeSet(std::uint8_t mode) override { inner_.ModeSet(mode); }
  void Present(std::span<const std::uint8_t, platform::kFrameBytes> frame,
               std::span<const std::uint8_t, platform::kDacBytes> dac) override {
    // The retrace now under way (or last begun).
    const std::int64_t retrace = pc_.retrace_timer().EdgesUpTo(pc_.clock().Now()) / 2;
    if (last_ && retrace > *last_ + 1 && gaps.size() < 10) gaps.push_back(frames);
    if (!first_) first_ = retrace;
    last_ = retrace;
    ++frames;
    inner_.Present(frame, dac);
  }
  void TakeKeyEvents(std::deque<platform::KeyEvent>& out) override { inner_.TakeKeyEvents(out); }
  std::int64_t spanned() const { return last_ && first_ ? *last_ - *first_ + 1 : 0; }
  // Retraces with no present of their own. (A present late within its
  // retrace's period can be counted in the next one, so gaps alone would
  // count jitter.)
  std::int64_t dropped() const { return spanned() - frames; }

  std::int64_t frames = 0;
  std::vector<std::int64_t> gaps;  // the first frames that came a retrace late or more

 private:
  platform::VgaDisplay& inner_;
  platform::VgaPc& pc_;
  std::optional<std::int64_t> first_, last_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Whether the intro's window keeps every retrace"};
  int frames = 700;
  std::string size = "1920x1440";
  std::string look = "crt";
  app.add_option("--frames", frames, "frames of the intro")->check(CLI::Range(10, 100000));
  app.add_option("--window", size, "the window's size, WxH");
  app.add_option("--look", look, "sharp or crt")->check(CLI::IsMember({"sharp", "crt"}));
  CLI11_PARSE(app, argc, argv);
  platform::WindowSettings options;
  if (std::sscanf(size.c_str(), "%dx%d", &options.width, &options.height) != 2) {
    std::fprintf(stderr, "intro_retrace_count: --window needs WxH\n");
    return 2;
  }
  options.look = look == "crt" ? platform::Look::kCrt : platform::Look::kSharp;

  std::string error;
  auto window = platform::SdlVgaWindow::Open(options, &error);
  if (!window) {
    std::fprintf(stderr, "intro_retrace_count: %s\n", error.c_str());
    return 1;
  }
  platform::MonotonicClock clock;
  platform::NullVgaDisplay nothing;
  auto pc = std::make_unique<platform::VgaPc>(clock, nothing);
  RetraceCounter counter(*window, *pc);
  platform::ScriptedVgaDisplay scripted(counter, clock);
  scripted.script.AtRetrace(static_cast<std::uint64_t>(frames), platform::kEscapePress);
  pc->ConnectDisplay(scripted);
  auto intro = std::make_unique<intro::Intro>(*pc);
  intro::BuildTables(*intro);
  const double cpu_before = CpuSeconds();
  const platform::Micros start = clock.Now();
  window->RunBeside([&] {
    intro::SetUpGraphics(*intro);
    intro::RunFrameLoop(*intro);
  });
  const double seconds = static_cast<double>(clock.Now() - start) / 1e6;
  const double cpu = CpuSeconds() - cpu_before;
  std::printf(
      "%s, window %s, look %s: %lld frames over %lld retraces, %lld dropped; %.3f frames "
      "a second; CPU %.1f%% of one core\n",
      window->RendererName().c_str(), size.c_str(), look.c_str(),
      static_cast<long long>(counter.frames), static_cast<long long>(counter.spanned()),
      static_cast<long long>(counter.dropped()), static_cast<double>(counter.frames) / seconds,
      100 * cpu / seconds);
  if (!counter.gaps.empty()) {
    std::printf("frames after a gap:");
    for (const std::int64_t frame : counter.gaps)
      std::printf(" %lld", static_cast<long long>(frame));
    std::printf("\n");
  }
  return 0;
}
