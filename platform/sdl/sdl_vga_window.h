#pragma once
// The mode 13h screen in an SDL2 window: 320x200 pixels shown at 4:3 (each
// pixel 1.2 times as tall as it is wide, as on a VGA monitor), scaled
// nearest-neighbour into the largest 4:3 rectangle the window holds and
// letterboxed in black. The window is resizable and starts at 960x720. Every
// key goes to the program; closing the window counts as a key too.
//
// Presenting never waits for the monitor: the emulated PC's own retrace
// clock paces the frames. With vsync on, the thread that opened the window
// shows the newest frame at each refresh of the monitor while the program
// runs in a thread beside it (RunBeside), and the PC never waits for the
// monitor: on a 60 Hz monitor one frame in seven is left out, evenly. Every
// SDL call stays on the thread that opened the window, as SDL asks (macOS
// allows no other).
//
// Options: desktop fullscreen, a window size, square pixels instead of 4:3
// (320x200 at 16:10), whole multiples of the frame only (integer scale, each
// frame pixel a block of a x b screen pixels, b = round(1.2 a) at 4:3).
//
// Where a graphics card does the work, an SDL renderer scales a 320x200
// streaming texture. A graphics card is looked for only where the kernel
// offers one (a DRM render node), or when SDL_RENDER_DRIVER names a renderer:
// elsewhere (a virtual X server, a machine without a GPU) the only OpenGL is a
// software rasterizer, which costs tens of megabytes that stay loaded and more
// than half a core. Then, and when the OpenGL found turns out to be one, the
// picture is scaled here instead, straight into the window's own surface,
// which SDL hands to the X server through shared memory; each frame rewrites
// only the pixels that changed and hands over only the rows that did.

#include <SDL2/SDL_rect.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/window_settings.h"
#include "platform/pc/vga_display.h"
#include "platform/sdl/crt_presenter.h"
#include "platform/sdl/picture_scaler.h"
#include "platform/sdl/sdl_video.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace platform {

// The largest rectangle of shape 4:3 inside an output of the given size,
// centred: where the picture goes.
SDL_Rect PictureRect(int output_width, int output_height);
// The same for any fit. An output too small for a whole multiple gets the
// plain fit.
SDL_Rect PictureRect(int output_width, int output_height, const PictureFit& fit);

// The size a window opens at: the options' (InitialWindowSize), or for
// fullscreen the whole desktop's, so that the window is the screen's size
// even where no window manager makes it so. SDL's video must be started.
WindowSize OpeningWindowSize(const WindowSettings& options, int frame_width, int frame_height);

class SdlVgaWindow final : public VgaDisplay {
 public:
  // Opens the window. Null, with the reason in `error`, when there is no
  // display to open it on or SDL cannot draw into it.
  static std::unique_ptr<SdlVgaWindow> Open(std::string* error) { return Open({}, error); }
  static std::unique_ptr<SdlVgaWindow> Open(const WindowSettings& options, std::string* error);

  SdlVgaWindow(const SdlVgaWindow&) = delete;
  SdlVgaWindow& operator=(const SdlVgaWindow&) = delete;
  ~SdlVgaWindow() override;

  // Mode 13h shows the window, text mode hides it: the intro is over.
  void ModeSet(std::uint8_t mode) override;
  void Present(std::span<const std::uint8_t, kFrameBytes> frame,
               std::span<const std::uint8_t, kDacBytes> dac) override;
  // Every key press (repeats included) and release since the last call, and
  // one Escape press for a request to close the window.
  void TakeKeyEvents(std::deque<KeyEvent>& out) override;

  // How the picture reaches the window: the name of the SDL renderer that
  // scales it ("opengl", ...), or "window surface".
  std::string RendererName() const;
  // Runs `program` (which uses this display) to its end. With vsync the
  // program runs in a thread of its own that takes no signal, while this
  // thread, the one that opened the window, presents the newest frame at
  // each refresh, shows and hides the window and gathers its events; an
  // exception from the program comes out here. Otherwise it is simply called.
  void RunBeside(const std::function<void()>& program);

  // True when frames are presented in step with the monitor.
  bool presents_in_step() const { return in_step_; }
  // Frames handed to Present, and (with vsync) frames the monitor was shown.
  std::uint64_t frames_presented() const { return frames_presented_; }
  std::uint64_t frames_shown() const;

 private:
  SdlVgaWindow(SDL_Window* window, const WindowSettings& options)
      : window_(window), options_(options) {
    if (options.look == Look::kCrt) crt_.emplace("intro");
  }

  // After the window is made: decides how the picture reaches it, shows it
  // and sets up the renderer or the thread that needs it.
  bool SetUpDrawing(std::string* error);
  // True when a renderer on a graphics card can scale the picture. A renderer
  // that turns out to draw OpenGL in software costs the window: a fresh one
  // replaces it.
  bool ProbeGraphicsCard(std::string* error);
  bool CreateRenderer(Uint32 flags);
  // The frame's colours, for the sharp picture and the CRT look.
  void TakeColours(std::span<const std::uint8_t, kDacBytes> dac);
  // The CRT look into a texture of the picture's size: false when the look
  // is not drawn (not asked for, given up, no texture).
  bool DrawCrtTexture(std::span<const std::uint8_t, kFrameBytes> frame, const SDL_Rect& picture);
  void PresentWithRenderer(std::span<const std::uint8_t, kFrameBytes> frame);
  void PresentToSurface(std::span<const std::uint8_t, kFrameBytes> frame);
  // Vsync, on the window's thread: shows the newest frame at every refresh,
  // sets the modes asked for and gathers the window's events until the
  // program beside it is done.
  void PresentInStep();
  void PumpEvents(std::deque<KeyEvent>& out);
  // Called from the program's thread beside the window's (vsync): frames,
  // modes and keys then go through the mailbox.
  bool Beside() const;

  SDL_Window* window_;
  WindowSettings options_;
  // A renderer that scales on a graphics card, with the 320x200 texture it
  // scales; both null when the window's own surface is drawn instead.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  PaletteLookup lookup_{};
  // --look crt: the look, the colours it draws with and (with a renderer)
  // the texture it draws into.
  std::optional<CrtPresenter> crt_;
  VgaPalette crt_colours_{};
  SDL_Texture* crt_texture_ = nullptr;
  int crt_texture_width_ = 0;
  int crt_texture_height_ = 0;
  // Window-surface path: the surface the picture was last drawn into (null:
  // none, or draw everything again), and the picture kept up to date in it.
  SDL_Surface* surface_ = nullptr;
  int surface_width_ = 0;
  int surface_height_ = 0;
  PictureScaler scaler_;
  std::vector<SDL_Rect> changed_rects_;
  std::uint64_t frames_presented_ = 0;

  // Vsync: the newest frame and DAC, waiting for the window's thread.
  bool in_step_ = false;
  std::thread::id window_thread_;
  mutable std::mutex mailbox_mutex_;
  std::condition_variable mailbox_ready_;
  std::array<std::uint8_t, kFrameBytes> mailbox_frame_{};
  std::array<std::uint8_t, kDacBytes> mailbox_dac_{};
  bool mailbox_full_ = false;
  int requested_mode_ = -1;
  std::deque<KeyEvent> pending_keys_;
  bool stopping_ = false;
  std::uint64_t frames_shown_ = 0;
};

}  // namespace platform
