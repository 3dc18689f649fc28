// The SDL window: colours, picture placement and scaling, keys. The window
// itself runs on SDL's dummy video driver, which needs no display.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_vga_window.h"

namespace platform {
namespace {

// The expected levels equal the six bits shifted left by two with their top two bits repeated at
// the bottom: 32 gives 128 + 2 = 130, and 63 gives 252 + 3 = 255, so full brightness is reached.
TEST(SdlPalette, SixBitLevelsWidenToFullRange) {
  const std::array<std::pair<int, int>, 6> levels = {
      {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}}};
  for (auto [six, eight] : levels) EXPECT_EQ(WidenDacLevel(six), eight) << six;
  EXPECT_EQ(WidenDacLevel(0x40 | 63), 255);  // bits above the six are not kept

  // Three bytes per colour in the order red, green, blue, so colour n starts at byte 3 * n.
  // Entries 0 and 255 test both ends of the table.
  std::array<std::uint8_t, kDacBytes> dac{};
  dac[3 * 7] = 63;
  dac[3 * 7 + 1] = 32;
  dac[3 * 7 + 2] = 1;
  dac[3 * 255 + 2] = 63;
  PaletteLookup lookup{};
  BuildPaletteLookup(dac, lookup);
  EXPECT_EQ(lookup[0], 0xFF000000u);
  // Levels 63, 32 and 1 widen to 0xFF, 0x82 and 0x04, packed as red, green, blue below a top byte
  // of 0xFF. That top byte is set for black too, as entry 0 shows.
  EXPECT_EQ(lookup[7], 0xFFFF8204u);
  EXPECT_EQ(lookup[255], 0xFF0000FFu);
}

TEST(SdlPicture, IsTheLargestCentredFourByThreeRectangle) {
  struct Case {
    int width, height;
    SDL_Rect expected;
  };
  // The shorter fit decides the size and the spare space is halved, rounding down: 1000x701 gives
  // 701 * 4 / 3 = 934.7, so 935 columns, and (1000 - 935) / 2 = 32 for the left bar.
  const std::vector<Case> cases = {
      {960, 720, {0, 0, 960, 720}},     // the default window
      {1280, 720, {160, 0, 960, 720}},  // wide: bars left and right
      {960, 1000, {0, 140, 960, 720}},  // tall: bars above and below
      {321, 240, {0, 0, 320, 240}},     // one spare column goes to the right
      {1000, 701, {32, 0, 935, 701}},  // 934.7 columns round to 935   {640, 481, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    const SDL_Rect r = PictureRect(c.width, c.height);
    EXPECT_EQ(r.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(r.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(r.w, c.expected.w) << c.width << "x" << c.height;
    EXPECT_EQ(r.h, c.expected.h) << c.width << "x" << c.height;
  }
}

TEST(SdlPicture, ScalingPicksTheNearestFramePixel) {
  std::vector<std::uint8_t> frame_bytes(kFrameBytes);
  // Neighbouring pixels must differ, or a picture shifted by one would pass. Modulo 256, the next
  // column is 7 higher and the pixel straight below is 320 * 7 + 13, that is 205, higher.
  for (std::size_t i = 0; i < kFrameBytes; ++i) {
    frame_bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 320 * 13) & 0xFF);
  }
  const std::span<const std::uint8_t, kFrameBytes> frame(frame_bytes.data(), kFrameBytes);
  PaletteLookup lookup{};
  // Each index gets a colour of its own, so a wrong source pixel can't hide behind an equal
  // colour.
  for (std::size_t i = 0; i < 256; ++i) lookup[i] = 0xFF000000u | static_cast<std::uint32_t>(i);

  for (auto [width, height] : {std::pair{960, 720}, {320, 200}, {333, 250}, {1440, 1080}}) {
    const int pitch = width + 3;  // rows wider than the picture, as in a surface
    std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch * height), 0xDEADBEEF);
    ScalePicture(frame, lookup, out.data(), pitch, width, height);
    // Mismatches are counted and checked once per size, so a broken scaler gives one failure
    // message instead of thousands.
    int wrong = 0;
    for (int j = 0; j < height; ++j) {
      for (int i = 0; i < pitch; ++i) {
        const std::uint32_t got = out[static_cast<std::size_t>(j * pitch + i)];
        // Integer division picks the source pixel. At 960x720, columns 0 to 2 show frame column 0
        // and column 3 shows column 1, while rows 0 to 3 show frame row 0, since 3 * 200 / 720 is
        // 0 and 4 * 200 / 720 is 1.
        const std::uint32_t want = i < width ? lookup[frame[static_cast<std::size_t>(
                                                   (j * 200 / height) * 320 + i * 320 / width)]]
                                             : 0xDEADBEEF;  // past the picture: untouched
        wrong += got != want ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0) << width << "x" << height;
  }
}

TEST(SdlKeys, KeysGiveTheSetOneCodeAndAsciiOfAUsKeyboard) {
  struct Case {
    SDL_Scancode key;
    std::uint16_t mod;
    std::uint8_t make, ascii;
  };
  // Shift and Caps Lock cancel each other on letters, and Caps Lock leaves digits alone. The
  // keypad 7 keeps its make code 0x47 whatever Num Lock says; only the character comes and goes.
  const std::vector<Case> cases = {
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x01, 0x1B},
      {SDL_SCANCODE_A, KMOD_NONE, 0x1E, 'a'},
      {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E, 'A'},
      {SDL_SCANCODE_A, KMOD_CAPS, 0x1E, 'A'},
      {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 0x1E, 'a'},
      {SDL_SCANCODE_C, KMOD_LCTRL, 0x2E, 0x03},
      {SDL_SCANCODE_X, KMOD_LALT, 0x2D, 0},
      {SDL_SCANCODE_1, KMOD_LSHIFT, 0x02, '!'},
      {SDL_SCANCODE_1, KMOD_CAPS, 0x02, '1'},
      {SDL_SCANCODE_SLASH, KMOD_NONE, 0x35, '/'},
      {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C, 0x0D},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x0E, 0x08},
      {SDL_SCANCODE_SPACE, KMOD_NONE, 0x39, ' '},
      {SDL_SCANCODE_F1, KMOD_NONE, 0x3B, 0},
      {SDL_SCANCODE_F12, KMOD_NONE, 0x58, 0},
      {SDL_SCANCODE_UP, KMOD_NONE, 0x48, 0},
      {SDL_SCANCODE_DELETE, KMOD_NONE, 0x53, 0},
      {SDL_SCANCODE_KP_7, KMOD_NUM, 0x47, '7'},
      {SDL_SCANCODE_KP_7, KMOD_NONE, 0x47, 0},
      {SDL_SCANCODE_LSHIFT, KMOD_NONE, 0x2A, 0},
      {SDL_SCANCODE_AUDIOPLAY, KMOD_NONE, 0x00, 0},  // no such key on a PC
  };
  for (const Case& c : cases) {
    // Only the scancode and the modifiers are filled in; sym stays zero, so the expected results
    // must not depend on it.
    SDL_Keysym key{};
    key.scancode = c.key;
    key.mod = c.mod;
    const KeyEvent press = PressEvent(key);
    EXPECT_EQ(press.scan_code, c.make) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(press.ascii, c.ascii) << SDL_GetScancodeName(c.key) << " mod " << c.mod;
    const KeyEvent release = ReleaseEvent(key);
    // A release is the make code with the top bit set, 0x1E becoming 0x9E, and carries no
    // character. For the key a PC lacks, that makes 0x80.
    EXPECT_EQ(release.scan_code, c.make | 0x80) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(release.ascii, 0) << SDL_GetScancodeName(c.key);
  }
}

// Gives each test a freshly opened window, which the unique_ptr destroys when the test ends.
class SdlWindow : public ::testing::Test {
 protected:
  // The driver must be named before Open, because SDL reads the variable when its video starts. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    display_ = SdlVgaWindow::Open(&error);
    ASSERT_NE(display_, nullptr) << error;
  }

  // Queues a key event as SDL would deliver it, with no modifiers held. The ASSERT leaves only
  // this helper, so a failed push doesn't stop the calling test.
  static void Push(Uint32 type, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  std::unique_ptr<SdlVgaWindow> display_;
};

TEST_F(SdlWindow, PresentShowsTheFrameInItsDacColoursLetterboxed) {
  std::vector<std::uint8_t> frame_bytes(kFrameBytes, 0);
  // The right half of the frame is colour 9 and the rest colour 0, so the edge at column 160 shows
  // whether columns land where they should.
  for (int x = 160; x < 320; ++x) {
    for (int y = 0; y < 200; ++y) frame_bytes[static_cast<std::size_t>(y * 320 + x)] = 9;
  }
  frame_bytes[0] = 200;  // top-left pixel
  std::array<std::uint8_t, kDacBytes> dac{};
  dac[3 * 9] = 63;        // 9: red
  dac[3 * 200 + 1] = 32;  // 200: mid green
  display_->ModeSet(0x13);
  display_->Present(std::span<const std::uint8_t, kFrameBytes>(frame_bytes.data(), kFrameBytes),
                    dac);

  // Without a graphics card the picture is drawn into the window surface,
  // which the dummy driver keeps in memory.
  ASSERT_EQ(display_->RendererName(), "window surface");
  // Looking up ID 1 relies on this window being the first made since SDL's video started.
  SDL_Window* window = SDL_GetWindowFromID(1);
  ASSERT_NE(window, nullptr);
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->w, kWindowWidth);
  EXPECT_EQ(surface->h, kWindowHeight);
  // Captures surface by reference, so after the resize below it reads the newly fetched surface.
  auto pixel = [&](int x, int y) {
    std::uint8_t r, g, b;
    // The surface's pitch counts bytes, so the row is found on a byte pointer before the cast to
    // 32-bit pixels.
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    SDL_GetRGB(reinterpret_cast<const std::uint32_t*>(row)[x], surface->format, &r, &g, &b);
    return std::array<int, 3>{r, g, b};
  };
  EXPECT_EQ(pixel(0, 0), (std::array<int, 3>{0, 130, 0}));  // frame (0, 0), 3x3.6 block
  EXPECT_EQ(pixel(2, 2), (std::array<int, 3>{0, 130, 0}));
  EXPECT_EQ(pixel(3, 0), (std::array<int, 3>{0, 0, 0}));      // frame (1, 0)
  // The last column of the left half: 479 * 320 / 960 is 159, and 719 * 200 / 720 is 199.
  EXPECT_EQ(pixel(479, 719), (std::array<int, 3>{0, 0, 0}));  // frame (159, 199)
  EXPECT_EQ(pixel(480, 0), (std::array<int, 3>{255, 0, 0}));  // frame (160, 0)
  EXPECT_EQ(pixel(959, 719), (std::array<int, 3>{255, 0, 0}));

  // A wider window: the picture keeps 4:3 between black bars.
  SDL_SetWindowSize(window, 1280, 720);
  std::deque<KeyEvent> events;
  display_->TakeKeyEvents(events);
  display_->Present(std::span<const std::uint8_t, kFrameBytes>(frame_bytes.data(), kFrameBytes),
                    dac);
  // A resize invalidates the old surface pointer, so it has to be fetched again before any pixel
  // is read.
  surface = SDL_GetWindowSurface(window);
  ASSERT_EQ(surface->w, 1280);
  // The picture covers columns 160 to 1119; these four checks sit on both sides of each edge.
  EXPECT_EQ(pixel(159, 360), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(pixel(160, 0), (std::array<int, 3>{0, 130, 0}));
  EXPECT_EQ(pixel(1119, 360), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(1120, 360), (std::array<int, 3>{0, 0, 0}));
  // Resizing the window must not come out as a key.
  EXPECT_TRUE(events.empty());
}

TEST_F(SdlWindow, KeysComeOutAsPressesAndReleasesInOrder) {
  Push(SDL_KEYDOWN, SDL_SCANCODE_A);
  Push(SDL_KEYDOWN, SDL_SCANCODE_A, /*repeat=*/true);
  Push(SDL_KEYUP, SDL_SCANCODE_A);
  Push(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
  std::deque<KeyEvent> events;
  display_->TakeKeyEvents(events);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].scan_code, 0x1E);
  EXPECT_EQ(events[0].ascii, 'a');
  EXPECT_EQ(events[1].scan_code, 0x1E);  // a repeat is one more press
  EXPECT_EQ(events[2].scan_code, 0x9E);
  EXPECT_EQ(events[2].ascii, 0);
  EXPECT_EQ(events[3].scan_code, 0x1C);
  EXPECT_EQ(events[3].ascii, 0x0D);

  // Emptied first, so that only what the second call adds is seen: events already taken must not
  // come again.
  events.clear();
  display_->TakeKeyEvents(events);
  EXPECT_TRUE(events.empty());
}

// A close request arrives as one press of Escape, with the same code and character as the real
// key, and no release follows.
TEST_F(SdlWindow, ClosingTheWindowIsAKey) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  std::deque<KeyEvent> events;
  display_->TakeKeyEvents(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].scan_code, 0x01);
  EXPECT_EQ(events[0].ascii, 0x1B);
}

// Mode 0x13 shows the window and mode 0x03 hides it again, without destroying it: the same pointer
// is still queried.
TEST_F(SdlWindow, TextModeHidesTheWindow) {
  SDL_Window* window = SDL_GetWindowFromID(1);
  ASSERT_NE(window, nullptr);
  display_->ModeSet(0x13);
  EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
  display_->ModeSet(0x03);
  EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
}

// Doesn't use the fixture, whose SetUp would select the dummy driver and insist on a window. The
// bad driver name stays in the environment, which is why the fixture sets its own each time.
TEST(SdlOpen, SaysWhyWhenThereIsNoDisplay) {
  ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  std::string error;
  EXPECT_EQ(SdlVgaWindow::Open(&error), nullptr);
  // Only this phrase is checked, so the rest of the message is free to change.
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform
