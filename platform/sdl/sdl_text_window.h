#pragma once
// The colour text screen in an SDL2 window, as a VGA monitor showed it: the
// 720x400 frame of text mode (platform/text_pc/text_raster.h) shown at 4:3 (each
// pixel 1.35 times as tall as it is wide), scaled nearest-neighbour into the
// largest 4:3 rectangle the window holds and letterboxed in black; resizable,
// 960x720 to start with. The window options are the intro's: desktop
// fullscreen, a size, square pixels (720x400 at 9:5) and whole multiples only
// (each frame pixel a x b, b = round(1.35 a) at 4:3).
//
// The window is also the keyboard: typed characters (SDL's text input, so
// that the keyboard layout and compose keys work) in code page 437, a
// character it lacks dropped; Enter, Esc and Backspace; the extended keys
// (arrows, Home, End, Page Up/Down, Insert, Delete, F1-F12) as 0 and their
// scan code, as the BIOS gives them.
//
// A frame is drawn only when something on it changed: the visible text
// memory, the cursor, or the phase of a blink that is on the screen. While
// the program waits, the window's events are looked at every 20 ms.
// The window holds at most 15 keys that the program has not read, as the
// BIOS's keyboard buffer did: a key typed while it is full is dropped (an
// extended key counts once), so a flood of keys never queues up minutes of
// work.
//
// Closing the window ends the run as Ctrl+C does: the process raises SIGINT
// (held back while NuX.App is written, so no file is left half written).
// Losing the window otherwise (destroyed by another client, the X server
// gone) ends the process with one line on stderr and the exit code that
// `SetLostWindowExitCode` (sdl_video.h) last gave.

#include <SDL2/SDL_rect.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/window_settings.h"
#include "platform/pc/clock.h"
#include "platform/pc/text_display.h"
#include "platform/sdl/crt_presenter.h"
#include "platform/text_pc/text_raster.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace platform {

// Where the 720x400 picture goes in an output of the given size.
SDL_Rect TextPictureRect(int output_width, int output_height, const PictureFit& fit);

// The key bytes of one SDL event, in the order the BIOS would give them;
// empty for an event that is no key.
std::deque<std::uint8_t> TextKeysOf(const SDL_Event& event);

class SdlTextWindow final : public TextDisplay, public KeySource {
 public:
  // Opens the window; `clock` and `origin` (the time of display frame 0)
  // give the blink phases. Null, with the reason in `error`, when there is
  // no display to open it on.
  static std::unique_ptr<SdlTextWindow> Open(const WindowSettings& options, Clock& clock,
                                             Micros origin, std::string* error);
  SdlTextWindow(const SdlTextWindow&) = delete;
  SdlTextWindow& operator=(const SdlTextWindow&) = delete;
  ~SdlTextWindow() override;

  // TextDisplay.
  void Show(const TextMemory& memory, TextCursor cursor) override;
  Micros NextRefreshDue(Micros now) override;
  void Refresh(const TextMemory& memory, TextCursor cursor, Micros now) override;

  // KeySource.
  bool Poll() override;
  std::uint8_t Take() override;

  // The window's title; bytes that are no printable character (broken
  // UTF-8, controls) are shown as \xNN.
  void SetTitle(const std::string& title);

  // The most keys the window holds for the program.
  static constexpr std::size_t kMostKeys = 15;
  // The most keys held when text is committed whole (an input method's
  // word): a commit is not a burst of typed keys, and is never cut at 15.
  static constexpr std::size_t kMostCommitted = 4096;

  // Frames drawn into the window so far.
  std::uint64_t frames_drawn() const { return frames_drawn_; }
  SDL_Window* window() const { return window_; }

  // How often the window's events are looked at while the program waits.
  static constexpr Micros kEventInterval = 20'000;

 private:
  SdlTextWindow(SDL_Window* window, SDL_Surface* frame, const WindowSettings& options, Clock& clock,
                Micros origin)
      : window_(window), frame_surface_(frame), options_(options), clock_(clock), origin_(origin) {
    if (options.look == Look::kCrt) crt_.emplace("appform");
  }

  // Handles every waiting event; with `wait`, first waits for one.
  void Pump(bool wait);
  void Handle(const SDL_Event& event);
  // The blink phase the screen shows at `now`, for what is on it.
  BlinkPhase PhaseAt(Micros now) const;
  // Takes what the program shows, and draws it if the picture changed.
  void Update(const TextMemory& memory, TextCursor cursor, Micros now);
  // Draws what was last shown, at `now`'s blink phase, if that changed or the
  // window needs it.
  void Redraw(Micros now);
  // What the window now shows is what was last shown, at `phase`; `any`: a
  // frame was drawn.
  void MarkDrawn(BlinkPhase phase, bool any);

  SDL_Window* window_;
  SDL_Surface* frame_surface_;  // 720x400, 32 bits a pixel
  WindowSettings options_;
  Clock& clock_;
  Micros origin_;
  // Typed and not yet read; an extended key is its two bytes.
  std::deque<std::uint8_t> keys_;
  std::size_t keys_held_ = 0;  // the keys in keys_
  bool exposed_ = true;        // the window needs drawing whatever changed
  // What the program last showed, and what the window shows.
  TextMemory shown_;
  TextCursor shown_cursor_{};
  bool shown_changed_ = true;
  bool blinking_on_screen_ = false;
  bool drawn_ = false;
  std::array<std::uint8_t, kVisibleTextBytes> drawn_cells_{};
  TextCursor drawn_cursor_{};
  BlinkPhase drawn_phase_{};
  std::vector<std::uint16_t> columns_;  // frame column of each picture column
  TextFrame frame_{};
  std::uint64_t frames_drawn_ = 0;
  std::optional<CrtPresenter> crt_;  // --look crt
};

}  // namespace platform
