/*
 * Shows mode 13h frames in an SDL window and turns SDL's keyboard events into PC key events. Open
 * builds window, renderer and texture, or undoes what it built and returns null; the destructor
 * releases them. Each Present turns the DAC into 32-bit colours, fills the 320 x 200 texture
 * through them, and has the renderer stretch it into a centred 4:3 rectangle. TakeKeyEvents
 * empties SDL's event queue, translating keys through sdl_keys.cpp.
 */
#include "platform/sdl/sdl_display.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "platform/sdl/sdl_keys.h"

namespace platform {
namespace {

constexpr std::uint8_t kMode13h = 0x13;
constexpr std::uint8_t kTextMode = 0x03;

// What a request to close the window sends: the Escape key going down.
constexpr KeyEvent kCloseKey{0x01, 0x1B};

}  // namespace

// Alpha is always 0xFF, and red sits above green and blue: the ARGB8888 layout of the texture that
// Open creates, so the two must change together.
void BuildPaletteLookup(std::span<const std::uint8_t, kDacBytes> dac, PaletteLookup& lookup) {
  for (std::size_t i = 0; i < lookup.size(); ++i) {
    const std::uint32_t red = WidenDacLevel(dac[3 * i]);
    const std::uint32_t green = WidenDacLevel(dac[3 * i + 1]);
    const std::uint32_t blue = WidenDacLevel(dac[3 * i + 2]);
    lookup[i] = 0xFF000000u | red << 16 | green << 8 | blue;
  }
}

// Fits the largest 4:3 rectangle, rounded to whole pixels, and centres it. 1920 x 1080 is too wide
// (5760 > 4320), so w = 4321 / 3 = 1440 and x = 240; an exact 4:3 output takes the else branch and
// gets no bars.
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

std::unique_ptr<SdlDisplay> SdlDisplay::Open(std::string* error) {
  auto fail = [error](const std::string& what) -> std::unique_ptr<SdlDisplay> {
    if (error != nullptr) *error = what + ": " + SDL_GetError();
    return nullptr;
  };
  // Nearest-neighbour scaling, no waiting for the monitor, no window-manager
  // shortcuts of SDL's own.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no display for the window");

  SDL_Window* window = SDL_CreateWindow("NuX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWindowWidth, kWindowHeight, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    // The message is built before the cleanup, whose SDL calls could replace the text that
    // SDL_GetError returns.
    auto result = fail("cannot create the window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* texture =
      renderer == nullptr ? nullptr
                          : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, kVgaWidth, kVgaHeight);
  if (texture == nullptr) {
    auto result = fail("cannot draw into the window");
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
  }
  SDL_StopTextInput();
  // Present relies on this black for its bars and sets no colour of its own.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  return std::unique_ptr<SdlDisplay>(new SdlDisplay(window, renderer, texture));
}

SdlDisplay::~SdlDisplay() {
  // The texture goes first, because destroying a renderer frees its textures as well.
  SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlDisplay::ModeSet(std::uint8_t mode) {
  if (mode == kMode13h) SDL_ShowWindow(window_);
  if (mode == kTextMode) SDL_HideWindow(window_);
}

void SdlDisplay::Present(std::span<const std::uint8_t, kFrameBytes> frame,
                         std::span<const std::uint8_t, kDacBytes> dac) {
  BuildPaletteLookup(dac, lookup_);
  void* pixels = nullptr;
  int pitch = 0;
  // The pitch is in bytes and may exceed 320 * 4, hence the byte arithmetic below. A locked
  // streaming texture need not hold its old pixels, so every one is written.
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < kVgaHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    const std::uint8_t* source = frame.data() + y * kVgaWidth;
    for (int x = 0; x < kVgaWidth; ++x) row[x] = lookup_[source[x]];
  }
  SDL_UnlockTexture(texture_);

  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
  const SDL_Rect picture = PictureRect(width, height);
  // Only the letterbox bars are cleared; the picture covers the rest.
  SDL_Rect bars[2];
  if (picture.x > 0) {
    bars[0] = {0, 0, picture.x, height};
    // The right bar takes what is left, odd pixel included: at 1001 x 600 the picture is 800 wide
    // at x = 100, and the bars are 100 and 101 wide.
    bars[1] = {picture.x + picture.w, 0, width - picture.x - picture.w, height};
    SDL_RenderFillRects(renderer_, bars, 2);
  } else if (picture.y > 0) {
    bars[0] = {0, 0, width, picture.y};
    bars[1] = {0, picture.y + picture.h, width, height - picture.y - picture.h};
    SDL_RenderFillRects(renderer_, bars, 2);
  }
  SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
  SDL_RenderPresent(renderer_);
}

void SdlDisplay::TakeKeyEvents(std::deque<KeyEvent>& out) {
  SDL_Event event;
  // A held key's repeats are passed on as further presses, since event.key.repeat is not looked
  // at.
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_KEYDOWN:
        out.push_back(PressEvent(event.key.keysym));
        break;
      case SDL_KEYUP:
        out.push_back(ReleaseEvent(event.key.keysym));
        break;
      case SDL_QUIT:
        out.push_back(kCloseKey);
        break;
      default:
        break;
    }
  }
}

std::string SdlDisplay::RendererName() const {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) return "unknown";
  return info.name;
}

}  // namespace platform
