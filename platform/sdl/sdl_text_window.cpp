#include "platform/sdl/sdl_text_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/charset/cp437.h"
#include "platform/charset/printable.h"
#include "platform/charset/utf8_decoder.h"
#include "platform/font/text_font.h"
#include "platform/pc/bios_codes.h"
#include "platform/pc/vga_text_colours.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_vga_window.h"
#include "platform/sdl/sdl_video.h"

namespace platform {
namespace {

SDL_Rect Centred(int output_width, int output_height, int width, int height) {
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

// The keys that the BIOS gives as 0 and their scan code.
bool IsExtendedKey(SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
      return true;
    default:
      return key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F12;
  }
}

// The code the BIOS gives an extended key after its 0.
std::uint8_t ExtendedScanCode(SDL_Scancode key) {
  return ExtendedCode(static_cast<ScanCode>(SetOneMakeCode(key)));
}

}  // namespace

SDL_Rect TextPictureRect(int output_width, int output_height, const PictureFit& fit) {
  const bool square = fit.aspect == PictureAspect::kSquarePixels;
  // Multiples are tried downwards, as a 4:3 picture needs more rows than the first guess allows
  // for. In 1920x1080 `across` starts at 2, which needs 3 x 400 = 1200 rows, so 1 is taken:
  // 720x400. An output below 720x400 fits no multiple and falls through to the fractional fit.
  if (fit.integer_scale) {
    for (int across = std::min(output_width / kTextFrameWidth, output_height / kTextFrameHeight);
         across >= 1; --across) {
      // 4:3: a pixel 27 tall to 20 wide.
      const int down = square ? across : (27 * across + 10) / 20;
      if (kTextFrameHeight * down <= output_height)
        return Centred(output_width, output_height, kTextFrameWidth * across,
                       kTextFrameHeight * down);
    }
  }
  // The largest rectangle of the picture's shape: 4:3, or 9:5 with square
  // pixels.
  const int shape_w = square ? kTextFrameWidth : 4;
  const int shape_h = square ? kTextFrameHeight : 3;
  // Cross-multiplied to compare the shapes without fractions. 1920x1080 at 4:3 gives 5760 > 4320:
  // the height limits, the picture is 1440x1080 and each side bar is 240 wide.
  if (output_width * shape_h > output_height * shape_w)
    return Centred(output_width, output_height, (output_height * shape_w + shape_h / 2) / shape_h,
                   output_height);
  return Centred(output_width, output_height, output_width,
                 (output_width * shape_h + shape_w / 2) / shape_w);
}

std::deque<std::uint8_t> TextKeysOf(const SDL_Event& event) {
  std::deque<std::uint8_t> keys;
  if (event.type == SDL_TEXTINPUT) {
    for (const char32_t point : DecodeUtf8(event.text.text).value_or(U"")) {
      if (point < 0x20 || point == 0x7F) continue;  // controls come as key presses
      if (const auto byte = UnicodeToCp437(point)) keys.push_back(*byte);
    }
  } else if (event.type == SDL_KEYDOWN) {
    const SDL_Scancode key = event.key.keysym.scancode;
    if (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) {
      keys.push_back(kEnterKey);
    } else if (key == SDL_SCANCODE_ESCAPE) {
      keys.push_back(kEscKey);
    } else if (key == SDL_SCANCODE_BACKSPACE) {
      keys.push_back(kBackspaceKey);
    } else if (IsExtendedKey(key)) {
      keys.push_back(0);
      keys.push_back(ExtendedScanCode(key));
    }
  }
  return keys;
}

std::unique_ptr<SdlTextWindow> SdlTextWindow::Open(const WindowSettings& options, Clock& clock,
                                                   Micros origin, std::string* error) {
  auto fail = [error](const std::string& what) -> std::unique_ptr<SdlTextWindow> {
    if (error != nullptr) *error = SdlFailure(what);
    return nullptr;
  };
  // The program's own signals stay its own: Ctrl+C in the terminal that
  // started it ends it as in a terminal.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's own surface, handed to the X server through shared memory:
  // no OpenGL, which is a software rasterizer on a virtual X server.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (!StartVideo(error)) return nullptr;
  const WindowSize size = OpeningWindowSize(options, kTextFrameWidth, kTextFrameHeight);
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow("NuX membership application form", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
  if (window == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("cannot create the window");
  }
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, kTextFrameWidth, kTextFrameHeight, 32,
                                                      SDL_PIXELFORMAT_ARGB8888);
  if (frame == nullptr) {
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("cannot make the frame");
  }
  CatchLostWindow(window);
  // Full screen shows no mouse pointer over the text: the form reads no mouse.
  if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  return std::unique_ptr<SdlTextWindow>(new SdlTextWindow(window, frame, options, clock, origin));
}

SdlTextWindow::~SdlTextWindow() {
  SDL_StopTextInput();
  SDL_FreeSurface(frame_surface_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlTextWindow::Handle(const SDL_Event& event) {
  if (event.type == SDL_QUIT) {
    // As Ctrl+C in a terminal: held back while NuX.App is being written.
#ifdef _WIN32
    std::exit(128 + SIGINT);  // Ctrl+C's exit status (events come between writes)
#else
    std::raise(SIGINT);
#endif
    return;
  }
  if (event.type == SDL_WINDOWEVENT) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
        exposed_ = true;
        break;
      default:
        break;
    }
    return;
  }
  const std::deque<std::uint8_t> bytes = TextKeysOf(event);
  // Text of several characters at once is committed, not typed (an input
  // method's word, a compose sequence): it is kept whole, and only typed
  // keys meet the BIOS buffer's bound.
  const bool committed = event.type == SDL_TEXTINPUT && bytes.size() > 1;
  const std::size_t most = committed ? kMostCommitted : kMostKeys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t length = bytes[i] == 0 && i + 1 < bytes.size() ? 2 : 1;
    if (keys_held_ < most) {
      keys_.insert(keys_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                   bytes.begin() + static_cast<std::ptrdiff_t>(i + length));
      ++keys_held_;
    }
    i += length - 1;
  }
}

void SdlTextWindow::SetTitle(const std::string& title) {
  // Valid UTF-8 without control characters (C1 included): the title reaches
  // the window manager as it is, and one it cannot take would be kept old.
  SDL_SetWindowTitle(window_, Printable(title).c_str());
}

void SdlTextWindow::Pump(bool wait) {
  SDL_Event event;
  if (wait) {
    const Micros now = clock_.Now();
    const Micros due = std::min(NextRefreshDue(now), now + kEventInterval);
    // Rounded up to whole milliseconds, so that the wait does not end just before the due time and
    // spin: 1500 us waits 2 ms. A due time already reached still waits 1 ms.
    const int ms = static_cast<int>(std::clamp<Micros>((due - now + 999) / 1000, 1, 1000));
    if (SDL_WaitEventTimeout(&event, ms) != 0) Handle(event);
  }
  while (SDL_PollEvent(&event) != 0) Handle(event);
}

BlinkPhase SdlTextWindow::PhaseAt(Micros now) const {
  const BlinkPhase phase = BlinkPhaseAt(TextFrameAt(now - origin_));
  // A phase that nothing on the screen shows counts as on, so that it never
  // causes a redraw.
  return {!blinking_on_screen_ || phase.characters_on, !shown_cursor_.Visible() || phase.cursor_on};
}

// Records without drawing; the Redraw that follows in Show and Refresh does that. An unchanged
// picture leaves shown_changed_ as it is, so a change still waiting to be drawn is kept.
void SdlTextWindow::Update(const TextMemory& memory, TextCursor cursor, Micros /*now*/) {
  const auto visible = memory.Visible();
  if (!std::equal(visible.begin(), visible.end(), shown_.Visible().begin()) ||
      cursor != shown_cursor_) {
    shown_ = memory;
    shown_cursor_ = cursor;
    shown_changed_ = true;
    blinking_on_screen_ = HasBlinkingCells(memory);
  }
}

void SdlTextWindow::Redraw(Micros now) {
  const BlinkPhase phase = PhaseAt(now);
  const bool whole = !drawn_ || exposed_ || phase != drawn_phase_;
  if (!whole && !shown_changed_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const SDL_Rect rect = TextPictureRect(surface->w, surface->h, options_.fit);
  if (crt_ && crt_->active() && rect.w > 0 && rect.h > 0) {
    // The CRT look: the whole screen, whenever anything on it changed.
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    RasterizeText(shown_, shown_cursor_, phase, TextFont8x16(), frame_);
    SDL_LockSurface(surface);
    std::array<std::array<std::uint8_t, 3>, 16> colours;
    for (std::size_t i = 0; i < colours.size(); ++i)
      colours[i] = {kVgaTextColours[i].r, kVgaTextColours[i].g, kVgaTextColours[i].b};
    const bool drawn = crt_->DrawIntoSurface(
        {frame_.data(), kTextFrameWidth, kTextFrameHeight, colours}, surface, rect);
    SDL_UnlockSurface(surface);
    if (drawn) {
      if (whole) {
        SDL_UpdateWindowSurface(window_);
      } else {
        SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
      }
      MarkDrawn(phase, true);
      return;
    }
    // Given up: the sharp picture, whole.
    exposed_ = true;
    Redraw(now);
    return;
  }

  // Bands of cell rows to draw again, each with the columns that changed in
  // it: the whole screen, or the rows (and cursor cells) that differ from
  // what the window shows. The two bars are far apart: two bands.
  struct Band {
    int first, last, first_column, last_column;
  };
  std::vector<Band> bands;
  if (whole) {
    bands.push_back({0, kTextRows - 1, 0, kTextColumns - 1});
  } else {
    const auto cells = shown_.Visible();
    auto changed_columns = [&](int row, int& from, int& to) {
      from = kTextColumns;
      to = -1;
      for (int column = 0; column < kTextColumns; ++column) {
        const std::size_t at = static_cast<std::size_t>(row * kTextRowBytes + column * 2);
        if (cells[at] != drawn_cells_[at] || cells[at + 1] != drawn_cells_[at + 1]) {
          from = std::min(from, column);
          to = column;
        }
      }
      for (const TextCursor c : {shown_cursor_, drawn_cursor_}) {
        if (c.Visible() && c.row == row) {
          from = std::min<int>(from, c.column);
          to = std::max<int>(to, c.column);
        }
      }
      return to >= 0;
    };
    for (int row = 0; row < kTextRows; ++row) {
      int from = 0, to = 0;
      if (!changed_columns(row, from, to)) continue;
      if (!bands.empty() && bands.back().last == row - 1) {
        Band& band = bands.back();
        band.last = row;
        band.first_column = std::min(band.first_column, from);
        band.last_column = std::max(band.last_column, to);
      } else {
        bands.push_back({row, row, from, to});
      }
    }
  }
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  const bool direct = surface->format->BytesPerPixel == 4 && rect.w > 0 && rect.h > 0;
  Uint32 lookup[16];
  if (direct) {
    for (int i = 0; i < 16; ++i)
      lookup[i] = SDL_MapRGB(surface->format, kVgaTextColours[i].r, kVgaTextColours[i].g,
                             kVgaTextColours[i].b);
    if (static_cast<int>(columns_.size()) != rect.w) {
      columns_.resize(static_cast<std::size_t>(rect.w));
      for (int x = 0; x < rect.w; ++x)
        columns_[static_cast<std::size_t>(x)] =
            static_cast<std::uint16_t>(static_cast<std::int64_t>(x) * kTextFrameWidth / rect.w);
    }
    SDL_LockSurface(surface);
  }
  std::vector<SDL_Rect> updated;
  for (const Band& band : bands) {
    RasterizeTextRows(shown_, shown_cursor_, phase, TextFont8x16(), band.first, band.last, frame_);
    if (!direct) continue;
    // Output rows y of the picture show frame row y * 400 / height, columns
    // x frame column x * 720 / width: those of the band's cells.
    const int y0 =
        (band.first * kTextCellHeight * rect.h + kTextFrameHeight - 1) / kTextFrameHeight;
    const int y1 =
        std::min(rect.h, ((band.last + 1) * kTextCellHeight * rect.h + kTextFrameHeight - 1) /
                             kTextFrameHeight);
    const int x0 =
        (band.first_column * kTextCellWidth * rect.w + kTextFrameWidth - 1) / kTextFrameWidth;
    const int x1 =
        std::min(rect.w, ((band.last_column + 1) * kTextCellWidth * rect.w + kTextFrameWidth - 1) /
                             kTextFrameWidth);
    // One output row is worked out per frame row; the rows that repeat it are
    // copies.
    int previous_source = -1;
    const Uint32* previous = nullptr;
    for (int y = y0; y < y1; ++y) {
      const int source_row = y * kTextFrameHeight / rect.h;
      auto* out = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(surface->pixels) +
                                            (rect.y + y) * surface->pitch) +
                  rect.x;
      if (source_row == previous_source) {
        std::memcpy(out + x0, previous + x0, static_cast<std::size_t>(x1 - x0) * sizeof(Uint32));
        continue;
      }
      const std::uint8_t* source =
          frame_.data() + static_cast<std::size_t>(source_row) * kTextFrameWidth;
      for (int x = x0; x < x1; ++x) out[x] = lookup[source[columns_[static_cast<std::size_t>(x)]]];
      previous_source = source_row;
      previous = out;
    }
    if (x1 > x0 && y1 > y0) updated.push_back({rect.x + x0, rect.y + y0, x1 - x0, y1 - y0});
  }
  if (direct) {
    SDL_UnlockSurface(surface);
  } else if (!bands.empty()) {
    // Any other surface: the whole frame through a 32-bit frame surface and
    // SDL's scaler.
    SDL_LockSurface(frame_surface_);
    for (int y = 0; y < kTextFrameHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(
          static_cast<std::uint8_t*>(frame_surface_->pixels) + y * frame_surface_->pitch);
      const std::uint8_t* source = frame_.data() + y * kTextFrameWidth;
      for (int x = 0; x < kTextFrameWidth; ++x) {
        const Rgb c = kVgaTextColours[source[x] & 0x0F];
        row[x] = 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
      }
    }
    SDL_UnlockSurface(frame_surface_);
    SDL_Rect target = rect;
    SDL_BlitScaled(frame_surface_, nullptr, surface, &target);
    updated.assign(1, rect);
  }
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (!updated.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, updated.data(), static_cast<int>(updated.size()));
  }
  MarkDrawn(phase, !bands.empty());
}

void SdlTextWindow::MarkDrawn(BlinkPhase phase, bool any) {
  const auto cells = shown_.Visible();
  std::copy(cells.begin(), cells.end(), drawn_cells_.begin());
  drawn_cursor_ = shown_cursor_;
  drawn_ = true;
  shown_changed_ = false;
  exposed_ = false;
  drawn_phase_ = phase;
  if (any) ++frames_drawn_;
}

void SdlTextWindow::Show(const TextMemory& memory, TextCursor cursor) {
  Pump(false);
  const Micros now = clock_.Now();
  Update(memory, cursor, now);
  Redraw(now);
}

Micros SdlTextWindow::NextRefreshDue(Micros now) {
  // The cap brings the caller back for window events even when nothing blinks.
  return std::min(now + kEventInterval,
                  NextBlinkChange(origin_, now, shown_cursor_.Visible(), blinking_on_screen_));
}

void SdlTextWindow::Refresh(const TextMemory& memory, TextCursor cursor, Micros now) {
  Pump(false);
  Update(memory, cursor, now);
  Redraw(now);
}

bool SdlTextWindow::Poll() {
  Pump(false);
  // A program that only polls for keys still gets its blinking and its repaints here.
  Redraw(clock_.Now());
  return !keys_.empty();
}

std::uint8_t SdlTextWindow::Take() {
  while (keys_.empty()) {
    Pump(true);
    Redraw(clock_.Now());
  }
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  // An extended key's 0 leaves its scan code to come: the key is taken with it.
  if (key != 0 || keys_.empty()) --keys_held_;
  return key;
}

}  // namespace platform
