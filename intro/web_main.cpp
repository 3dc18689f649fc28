// intro in a web page: the emulated mode 13h PC on the page's canvas, paced
// by the page's clock, ended by any key, click or tap.
//
// Arguments (the page passes them from its address):
//   --headless     a virtual clock, as fast as the browser allows
//   --frames N     as if a key were pressed during frame N
//   --screenshot   leave the last frame before the fade on the canvas
// They are read by the native intro's table (intro/options.h): what it
// refuses, the page refuses with the same words (exit code 2).

#include <emscripten.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

#include "intro/driver.h"
#include "intro/intro_state.h"
#include "intro/options.h"
#include "platform/headless/headless_vga.h"
#include "platform/host/command_line.h"
#include "platform/host/host_options.h"
#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"
#include "platform/vga_pc/vga_pc.h"
#include "platform/web/canvas_text_display.h"
#include "platform/web/canvas_vga_display.h"
#include "platform/web/page_clock.h"
#include "platform/web/page_exit.h"

// What the page is told when it cannot run the intro: one line, as the
// native program prints it ("intro: ...").
// clang-format off
EM_JS(void, nux_refused, (const char* message), {
  if (typeof Module.nuxRefused === 'function') Module.nuxRefused(UTF8ToString(message));
});
// How many frames the intro showed before the key that ended it: a link to
// the run asks for as many (--frames N).
EM_JS(void, nux_frames_shown, (double frames), {
  if (typeof Module.nuxFramesShown === 'function') Module.nuxFramesShown(frames);
});
// clang-format on

namespace {

// On the virtual clock nothing waits, so a long run would hold the page's
// thread: every few thousand frames the thread goes back to the browser for
// a turn, so the page stays responsive (and can be closed) while it runs.
class YieldingVgaDisplay final : public platform::VgaDisplay {
 public:
  explicit YieldingVgaDisplay(platform::VgaDisplay& inner) : inner_(inner) {}
  void ModeSet(std::uint8_t mode) override { inner_.ModeSet(mode); }
  void Present(std::span<const std::uint8_t, platform::kFrameBytes> frame,
               std::span<const std::uint8_t, platform::kDacBytes> dac) override {
    inner_.Present(frame, dac);
    if (++presents_ % kFramesBetweenTurns == 0) emscripten_sleep(0);
  }
  void TakeKeyEvents(std::deque<platform::KeyEvent>& out) override { inner_.TakeKeyEvents(out); }

 private:
  static constexpr std::uint64_t kFramesBetweenTurns = 4096;
  platform::VgaDisplay& inner_;
  std::uint64_t presents_ = 0;
};

// What the PC shows once the intro is back in DOS: text mode, the prompt
// and the cursor after it.
void ShowDosPrompt(platform::Clock& clock) {
  static constexpr char kPrompt[] = "C:\\NUX>";
  platform::TextMemory memory;
  memory.FillCells(0, platform::kTextColumns * platform::kTextRows, ' ', 0x07);
  for (std::size_t i = 0; i + 1 < sizeof kPrompt; ++i)
    memory.Write(static_cast<std::int64_t>(2 * i), static_cast<std::uint8_t>(kPrompt[i]));
  platform::CanvasTextDisplay text(clock);
  text.Show(memory, {0, static_cast<std::uint8_t>(sizeof kPrompt - 1)});
}

}  // namespace

int main(int argc, char** argv) {
  const platform::HostCommandLine<intro::PageOptions> line =
      platform::ReadHostCommandLine(argc, argv, intro::kPageCommandLine);
  if (line.action != platform::HostAction::kRun) {
    nux_refused(("intro: " + line.mistake).c_str());
    platform::ExitPage(platform::kUsageExit);
  }
  const intro::PageOptions& options = line.options;
  std::unique_ptr<platform::Clock> clock;
  if (options.headless)
    clock = std::make_unique<platform::VirtualClock>();
  else
    clock = std::make_unique<platform::PageClock>();

  platform::CanvasVgaDisplay canvas;
  platform::HeadlessVgaDisplay nothing_shown(*clock);
  YieldingVgaDisplay yielding(nothing_shown);
  platform::ScriptedVgaDisplay display(
      options.headless ? static_cast<platform::VgaDisplay&>(yielding) : canvas, *clock);
  if (options.frames) display.script.AtRetrace(*options.frames, platform::kEscapePress);

  platform::VgaPc pc(*clock, display);
  intro::Intro state(pc);
  intro::BuildTables(state);
  intro::SetUpGraphics(state);
  nux_frames_shown(static_cast<double>(intro::RunFrameLoop(state)));
  if (options.screenshot_on_canvas || options.headless)
    canvas.Freeze(pc.frame(), pc.dac().Entries());
  intro::ShutDown(state);
  if (!options.screenshot_on_canvas) ShowDosPrompt(*clock);
  platform::ExitPage(0);
}
