// intro in a web page: the emulated mode 13h PC on the page's canvas, paced
// by the page's clock, ended by any key, click or tap.
//
// Arguments (the page passes them from its address):
//   --headless     a virtual clock, as fast as the browser allows
//   --frames N     as if a key were pressed during frame N
//   --screenshot   leave the last frame before the fade on the canvas

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "intro/driver.h"
#include "intro/intro_state.h"
#include "platform/headless/headless_vga.h"
#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"
#include "platform/vga_pc/pc.h"
#include "platform/web/canvas_text_display.h"
#include "platform/web/canvas_vga_display.h"
#include "platform/web/page_clock.h"
#include "platform/web/page_exit.h"

namespace {

struct PageOptions {
  bool headless = false;
  bool screenshot = false;
  std::optional<std::uint64_t> frames;
};

PageOptions ReadArguments(int argc, char** argv) {
  PageOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      options.headless = true;
    } else if (std::strcmp(argv[i], "--screenshot") == 0) {
      options.screenshot = true;
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      const unsigned long long frames = std::strtoull(argv[++i], nullptr, 10);
      if (frames > 0) options.frames = frames;
    }
  }
  return options;
}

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
  const PageOptions options = ReadArguments(argc, argv);
  // No key can come on the virtual clock: it would run for ever.
  if (options.headless && !options.frames) platform::ExitPage(2);
  std::unique_ptr<platform::Clock> clock;
  if (options.headless)
    clock = std::make_unique<platform::VirtualClock>();
  else
    clock = std::make_unique<platform::PageClock>();

  platform::CanvasVgaDisplay canvas;
  platform::HeadlessVgaDisplay nothing_shown(*clock);
  platform::ScriptedVgaDisplay display(
      options.headless ? static_cast<platform::VgaDisplay&>(nothing_shown) : canvas, *clock);
  if (options.frames) display.script.AtRetrace(*options.frames, platform::kEscapePress);

  platform::VgaPc pc(*clock, display);
  intro::Intro state(pc);
  intro::BuildTables(state);
  intro::SetUpGraphics(state);
  intro::RunFrameLoop(state);
  if (options.screenshot || options.headless) canvas.Freeze(pc.frame(), pc.dac().Entries());
  intro::ShutDown(state);
  if (!options.screenshot) ShowDosPrompt(*clock);
  platform::ExitPage(0);
}
