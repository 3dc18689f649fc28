#include "platform/sdl/sdl_vga_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host/signals.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_video.h"

namespace platform {
namespace {

// True when the renderer is OpenGL drawn by the CPU (Mesa's llvmpipe,
// softpipe or swrast): scaling there costs far more than doing it ourselves.
bool IsSoftwareOpenGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if (std::string_view(info.name).find("opengl") == std::string_view::npos) return false;
  using GetString = const GLubyte* (*)(GLenum);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  const GLubyte* name = get_string(GL_RENDERER);
  if (name == nullptr) return false;
  const std::string_view text(reinterpret_cast<const char*>(name));
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (text.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

SDL_Window* MakeWindow(const WindowSettings& options) {
  const WindowSize size = OpeningWindowSize(options, kVgaWidth, kVgaHeight);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow("NuX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        size.width, size.height, flags);
  // Full screen shows no mouse pointer over the picture: the intro reads no mouse.
  if (window != nullptr && options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  return window;
}

// The reason for a failure, with SDL's own words.
bool Fail(const std::string& what, std::string* error) {
  if (error != nullptr) *error = SdlFailure(what);
  return false;
}

// Nearest-neighbour scaling and, unless asked, no waiting for the monitor.
// A window surface goes to the X server as it is, not through a renderer of
// SDL's own.
void SetHints(const WindowSettings& options) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, options.vsync ? "1" : "0");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
}

// The intro reads keys, never text, so its window needs no input method.
// Without this, starting SDL's video asks D-Bus for a session bus (and with
// none, libdbus looks for dbus-launch in every directory of PATH to start
// one), and Xlib reads the locale's Compose table, half a megabyte, three
// times: together about a retrace before the first picture. A session bus
// that is there (named, or the user's bus socket) is still used: through it
// SDL keeps the screen saver off. Set before SDL or any thread of ours starts;
// the form's window keeps its input method (its dead keys). Windows has
// neither D-Bus nor Xlib.
void LeaveOutTextInput() {
#ifndef _WIN32
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const bool user_bus = runtime != nullptr && *runtime != '\0' &&
                        access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
  if ((bus == nullptr || *bus == '\0') && !user_bus)
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("XCOMPOSEFILE", "/dev/null", 1);
#endif
}

// Whether a renderer is worth trying: one was named in SDL_RENDER_DRIVER,
// or the kernel offers a graphics card's render node that this user may
// open. Without one, OpenGL can only be a software rasterizer, and merely
// finding that out loads it.
bool MayHaveGraphicsCard() {
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (named != nullptr && *named != '\0') return true;
#ifdef _WIN32
  // Windows draws through Direct3D, on a graphics card or Windows' own
  // software device: always worth trying.
  return true;
#else
  DIR* dri = opendir("/dev/dri");
  if (dri == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dri)) {
    const std::string name = entry->d_name;
    if (name.starts_with("renderD") && access(("/dev/dri/" + name).c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(dri);
  return found;
#endif
}

// Where the picture goes in a centred rectangle of `width` x `height`.
SDL_Rect Centred(int output_width, int output_height, int width, int height) {
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

}  // namespace

WindowSize OpeningWindowSize(const WindowSettings& options, int frame_width, int frame_height) {
  // Desktop fullscreen is asked of the window manager; without one the window
  // would keep its first size while SDL draws for the whole screen.
  SDL_DisplayMode desktop;
  if (options.fullscreen && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 &&
      desktop.h > 0)
    return {desktop.w, desktop.h};
  return InitialWindowSize(options, frame_width, frame_height);
}

SDL_Rect PictureRect(int output_width, int output_height, const PictureFit& fit) {
  const bool square = fit.aspect == PictureAspect::kSquarePixels;
  if (fit.integer_scale) {
    for (int across = std::min(output_width / kVgaWidth, output_height / kVgaHeight); across >= 1;
         --across) {
      const int down = square ? across : (12 * across + 5) / 10;
      if (kVgaHeight * down <= output_height)
        return Centred(output_width, output_height, kVgaWidth * across, kVgaHeight * down);
    }
  }
  if (!square) return PictureRect(output_width, output_height);
  // 16:10, rounded to the nearest pixel.
  if (output_width * kVgaHeight > output_height * kVgaWidth)
    return Centred(output_width, output_height,
                   (output_height * kVgaWidth + kVgaHeight / 2) / kVgaHeight, output_height);
  return Centred(output_width, output_height, output_width,
                 (output_width * kVgaHeight + kVgaWidth / 2) / kVgaWidth);
}

SDL_Rect PictureRect(int output_width, int output_height) {
  SDL_Rect rect{0, 0, output_width, output_height};
  if (output_width * 3 > output_height * 4) {
    rect.w = (output_height * 4 + 1) / 3;
    rect.x = (output_width - rect.w) / 2;
  } else {
    rect.h = (output_width * 3 + 2) / 4;
    rect.y = (output_height - rect.h) / 2;
  }
  return rect;
}

std::unique_ptr<SdlVgaWindow> SdlVgaWindow::Open(const WindowSettings& options,
                                                 std::string* error) {
  SetHints(options);
  LeaveOutTextInput();
  if (!StartVideo(error)) return nullptr;
  SDL_Window* window = MakeWindow(options);
  if (window == nullptr) {
    Fail("cannot create the window", error);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Caught from before the window is shown: a window lost while its drawing
  // is set up is said as any other.
  CatchLostWindow(window);
  std::unique_ptr<SdlVgaWindow> display(new SdlVgaWindow(window, options));
  if (!display->SetUpDrawing(error)) return nullptr;
  return display;
}

bool SdlVgaWindow::SetUpDrawing(std::string* error) {
  const bool graphics_card = MayHaveGraphicsCard() && ProbeGraphicsCard(error);
  if (window_ == nullptr) return false;
  SDL_StopTextInput();
  if (options_.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_ShowWindow(window_);
  window_thread_ = std::this_thread::get_id();
  if (graphics_card && options_.vsync)
    in_step_ = CreateRenderer(SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (graphics_card && !in_step_) CreateRenderer(SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr && SDL_GetWindowSurface(window_) == nullptr)
    return Fail("cannot draw into the window", error);
  return true;
}

bool SdlVgaWindow::ProbeGraphicsCard(std::string* error) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer == nullptr) return false;
  const bool software = IsSoftwareOpenGl(renderer);
  SDL_DestroyRenderer(renderer);
  if (!software) return true;
  // The renderer may have turned the window into an OpenGL one; a fresh
  // window takes the surface path.
  SDL_DestroyWindow(window_);
  window_ = MakeWindow(options_);
  if (window_ == nullptr) Fail("cannot create the window", error);
  return false;
}

void SdlVgaWindow::RunBeside(const std::function<void()>& program) {
  if (!in_step_ || std::this_thread::get_id() != window_thread_) {
    program();
    return;
  }
  {
    std::lock_guard lock(mailbox_mutex_);
    stopping_ = false;
  }
  std::exception_ptr failure;
  std::thread beside = ThreadWithoutSignals([&] {
    try {
      program();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(mailbox_mutex_);
      stopping_ = true;
    }
    mailbox_ready_.notify_all();
  });
  PresentInStep();
  beside.join();
  if (failure) std::rethrow_exception(failure);
}

bool SdlVgaWindow::CreateRenderer(Uint32 flags) {
  renderer_ = SDL_CreateRenderer(window_, -1, flags);
  if (renderer_ == nullptr) return false;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kVgaWidth, kVgaHeight);
  if (texture_ == nullptr) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return false;
  }
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  return true;
}

void SdlVgaWindow::PresentInStep() {
  std::array<std::uint8_t, kFrameBytes> frame;
  std::array<std::uint8_t, kDacBytes> dac;
  std::deque<KeyEvent> keys;
  for (;;) {
    bool have_frame = false;
    int mode = -1;
    {
      // Events are looked at a few hundred times a second while no frame
      // comes (during the fade's waits, say), and after every frame.
      std::unique_lock lock(mailbox_mutex_);
      mailbox_ready_.wait_for(lock, std::chrono::milliseconds(4), [this] {
        return mailbox_full_ || stopping_ || requested_mode_ >= 0;
      });
      // The program is done: what it asked for last is still carried out.
      if (stopping_ && !mailbox_full_ && requested_mode_ < 0) break;
      if (mailbox_full_) {
        frame = mailbox_frame_;
        dac = mailbox_dac_;
        mailbox_full_ = false;
        have_frame = true;
      }
      mode = std::exchange(requested_mode_, -1);
    }
    if (mode == kMode13h) SDL_ShowWindow(window_);
    if (mode == kTextMode03h) SDL_HideWindow(window_);
    PumpEvents(keys);
    if (!keys.empty()) {
      std::lock_guard lock(mailbox_mutex_);
      pending_keys_.insert(pending_keys_.end(), keys.begin(), keys.end());
      keys.clear();
    }
    if (!have_frame) continue;
    TakeColours(dac);
    // Waits for the monitor's refresh here, never in the PC's thread.
    PresentWithRenderer(frame);
    std::lock_guard lock(mailbox_mutex_);
    ++frames_shown_;
  }
  // Keys of the program's last moments stay for a later TakeKeyEvents.
  PumpEvents(keys);
  std::lock_guard lock(mailbox_mutex_);
  pending_keys_.insert(pending_keys_.end(), keys.begin(), keys.end());
}

std::uint64_t SdlVgaWindow::frames_shown() const {
  std::lock_guard lock(mailbox_mutex_);
  return frames_shown_;
}

SdlVgaWindow::~SdlVgaWindow() {
  if (crt_texture_ != nullptr) SDL_DestroyTexture(crt_texture_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlVgaWindow::Beside() const {
  return in_step_ && std::this_thread::get_id() != window_thread_;
}

void SdlVgaWindow::ModeSet(std::uint8_t mode) {
  if (Beside()) {
    {
      std::lock_guard lock(mailbox_mutex_);
      requested_mode_ = mode;
    }
    mailbox_ready_.notify_one();
    return;
  }
  if (mode == kMode13h) SDL_ShowWindow(window_);
  if (mode == kTextMode03h) SDL_HideWindow(window_);
}

void SdlVgaWindow::Present(std::span<const std::uint8_t, kFrameBytes> frame,
                           std::span<const std::uint8_t, kDacBytes> dac) {
  ++frames_presented_;
  if (Beside()) {
    // A frame the thread has not taken yet is replaced by this newer one.
    {
      std::lock_guard lock(mailbox_mutex_);
      std::copy(frame.begin(), frame.end(), mailbox_frame_.begin());
      std::copy(dac.begin(), dac.end(), mailbox_dac_.begin());
      mailbox_full_ = true;
    }
    mailbox_ready_.notify_one();
    return;
  }
  TakeColours(dac);
  if (renderer_ != nullptr) {
    PresentWithRenderer(frame);
  } else {
    PresentToSurface(frame);
  }
}

void SdlVgaWindow::TakeColours(std::span<const std::uint8_t, kDacBytes> dac) {
  BuildPaletteLookup(dac, lookup_);
  if (crt_) crt_colours_ = DacPalette(dac);
}

bool SdlVgaWindow::DrawCrtTexture(std::span<const std::uint8_t, kFrameBytes> frame,
                                  const SDL_Rect& picture) {
  if (!crt_ || !crt_->active() || picture.w <= 0 || picture.h <= 0) return false;
  if (crt_texture_ == nullptr || crt_texture_width_ != picture.w ||
      crt_texture_height_ != picture.h) {
    if (crt_texture_ != nullptr) SDL_DestroyTexture(crt_texture_);
    crt_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, picture.w, picture.h);
    if (crt_texture_ == nullptr) return false;
    SDL_SetTextureBlendMode(crt_texture_, SDL_BLENDMODE_NONE);
    crt_texture_width_ = picture.w;
    crt_texture_height_ = picture.h;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(crt_texture_, nullptr, &pixels, &pitch) != 0) return false;
  crt_->DrawPixels({frame.data(), kVgaWidth, kVgaHeight, crt_colours_},
                   static_cast<std::uint32_t*>(pixels),
                   pitch / static_cast<int>(sizeof(std::uint32_t)), picture.w, picture.h);
  SDL_UnlockTexture(crt_texture_);
  return true;
}

void SdlVgaWindow::PresentWithRenderer(std::span<const std::uint8_t, kFrameBytes> frame) {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
  const SDL_Rect picture = PictureRect(width, height, options_.fit);
  // The CRT look drawn here at the picture's size, shown 1:1; else the
  // frame, scaled by the renderer.
  SDL_Texture* shown = texture_;
  if (DrawCrtTexture(frame, picture)) {
    shown = crt_texture_;
  } else {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    ScalePicture(frame, lookup_, static_cast<std::uint32_t*>(pixels),
                 pitch / static_cast<int>(sizeof(std::uint32_t)), kVgaWidth, kVgaHeight);
    SDL_UnlockTexture(texture_);
  }
  // The picture covers all but the letterbox bars, so only they are cleared.
  const SDL_Rect bars[4] = {
      {0, 0, width, picture.y},
      {0, picture.y + picture.h, width, height - picture.y - picture.h},
      {0, picture.y, picture.x, picture.h},
      {picture.x + picture.w, picture.y, width - picture.x - picture.w, picture.h}};
  SDL_RenderFillRects(renderer_, bars, 4);
  SDL_RenderCopy(renderer_, shown, nullptr, &picture);
  SDL_RenderPresent(renderer_);
}

void SdlVgaWindow::PresentToSurface(std::span<const std::uint8_t, kFrameBytes> frame) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
  // The lookup holds 00RRGGBB-ordered values; other 32-bit layouts get their own.
  if (surface->format->format != SDL_PIXELFORMAT_RGB888 &&
      surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
    for (std::uint32_t& colour : lookup_) {
      colour =
          SDL_MapRGB(surface->format, static_cast<std::uint8_t>(colour >> 16),
                     static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour));
    }
  }
  const SDL_Rect picture = PictureRect(surface->w, surface->h, options_.fit);
  // A new surface (the window was resized, say), or a window whose contents
  // the X server lost, is drawn whole; otherwise only what changed.
  const bool whole =
      surface != surface_ || surface->w != surface_width_ || surface->h != surface_height_;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (whole) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    surface_ = surface;
    surface_width_ = surface->w;
    surface_height_ = surface->h;
    scaler_.Resize(picture.w, picture.h);
  }
  if (crt_ && crt_->active()) {
    // The CRT look: the whole picture, every frame.
    const bool drawn = crt_->DrawIntoSurface({frame.data(), kVgaWidth, kVgaHeight, crt_colours_},
                                             surface, picture);
    if (drawn) {
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      if (whole) {
        SDL_UpdateWindowSurface(window_);
      } else {
        SDL_UpdateWindowSurfaceRects(window_, &picture, 1);
      }
      return;
    }
    // Given up: the sharp picture from scratch.
    scaler_.Resize(picture.w, picture.h);
  }
  const int pitch = surface->pitch / 4;
  auto* top_left = static_cast<std::uint32_t*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(picture.y) * pitch + picture.x;
  const std::span<const SDL_Rect> changed = scaler_.Update(frame, lookup_, top_left, pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) {
    SDL_UpdateWindowSurface(window_);
    return;
  }
  if (changed.empty()) return;
  changed_rects_.assign(changed.begin(), changed.end());
  for (SDL_Rect& rect : changed_rects_) {
    rect.x += picture.x;
    rect.y += picture.y;
  }
  SDL_UpdateWindowSurfaceRects(window_, changed_rects_.data(),
                               static_cast<int>(changed_rects_.size()));
}

void SdlVgaWindow::TakeKeyEvents(std::deque<KeyEvent>& out) {
  {
    std::lock_guard lock(mailbox_mutex_);
    out.insert(out.end(), pending_keys_.begin(), pending_keys_.end());
    pending_keys_.clear();
  }
  if (!Beside()) PumpEvents(out);
}

void SdlVgaWindow::PumpEvents(std::deque<KeyEvent>& out) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_KEYDOWN:
        out.push_back(PressEvent(event.key.keysym));
        break;
      case SDL_KEYUP:
        out.push_back(ReleaseEvent(event.key.keysym));
        break;
      case SDL_QUIT:
        out.push_back(kEscapePress);  // closing the window
        break;
      case SDL_WINDOWEVENT:
        // A window shown again, uncovered or resized is drawn whole.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          surface_ = nullptr;
        break;
      default:
        break;
    }
  }
}

std::string SdlVgaWindow::RendererName() const {
  if (renderer_ == nullptr) return "window surface";
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) return "unknown";
  return std::string(info.name) + (presents_in_step() ? " in step with the monitor" : "");
}

}  // namespace platform
