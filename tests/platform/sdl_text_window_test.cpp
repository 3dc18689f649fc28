// appform's window on SDL's dummy video driver: where the picture goes, the
// keys that SDL events give, drawing only what changed, and closing.

#include "platform/sdl/sdl_text_window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "child_wait.h"
#include "platform/pc/vga_text_colours.h"

namespace platform {
namespace {

TEST(TextPictureRect, FitsTheWindowForEachAspectAndScale) {
  constexpr PictureFit kFourByThree{PictureAspect::kFourByThree, false};
  constexpr PictureFit kSquare{PictureAspect::kSquarePixels, false};
  constexpr PictureFit kWhole{PictureAspect::kFourByThree, true};
  constexpr PictureFit kWholeSquare{PictureAspect::kSquarePixels, true};
  struct Case {
    int width, height;
    PictureFit fit;
    std::array<int, 4> expected;
  };
  const Case cases[] = {
      {960, 720, kFourByThree, {0, 0, 960, 720}},
      {1280, 720, kFourByThree, {160, 0, 960, 720}},
      {960, 600, kSquare, {0, 33, 960, 533}},           // 9:5: bars above and below
      {1920, 1080, kWhole, {600, 340, 720, 400}},       // 1 x round(1.35) = 1 x 1
      {1440, 1080, kWholeSquare, {0, 140, 1440, 800}},  // 2x2
      {2880, 2160, kWhole, {0, 80, 2880, 2000}},        // 4 x round(5.4) = 4 x 5
      {600, 400, kWhole, {33, 0, 533, 400}},            // too small: the plain fit
  };
  for (const Case& c : cases) {
    const SDL_Rect r = TextPictureRect(c.width, c.height, c.fit);
    EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}), c.expected)
        << c.width << "x" << c.height << (c.fit.integer_scale ? " whole" : "")
        << (c.fit.aspect == PictureAspect::kSquarePixels ? " square" : " 4:3");
  }
}

SDL_Event TextInput(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // Copies at most one byte less than the array holds; the zeroed event supplies the terminator.
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

SDL_Event KeyDown(SDL_Scancode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  // Only the scancode is filled in, so the key symbol and modifiers stay zero.
  event.key.keysym.scancode = key;
  return event;
}

TEST(TextKeysOf, TypedTextBecomesCodePage437AndKeysTheirBiosCodes) {
  struct Case {
    const char* what;
    SDL_Event event;
    std::deque<std::uint8_t> keys;
  };
  const Case cases[] = {
      {"a letter", TextInput("a"), {'a'}},
      {"two at once", TextInput("ok"), {'o', 'k'}},
      {"é", TextInput("\xC3\xA9"), {130}},
      {"│ has a code", TextInput("\xE2\x94\x82"), {179}},
      {"✓ has none: dropped", TextInput("\xE2\x9C\x93"), {}},
      {"a control character typed as text: dropped", TextInput("\x01"), {}},
      {"Enter", KeyDown(SDL_SCANCODE_RETURN), {13}},
      {"Enter on the keypad", KeyDown(SDL_SCANCODE_KP_ENTER), {13}},
      {"Esc", KeyDown(SDL_SCANCODE_ESCAPE), {27}},
      {"Backspace", KeyDown(SDL_SCANCODE_BACKSPACE), {8}},
      {"F1", KeyDown(SDL_SCANCODE_F1), {0, 0x3B}},
      {"F10", KeyDown(SDL_SCANCODE_F10), {0, 0x44}},
      {"F12", KeyDown(SDL_SCANCODE_F12), {0, 0x86}},
      {"Up", KeyDown(SDL_SCANCODE_UP), {0, 0x48}},
      {"Delete", KeyDown(SDL_SCANCODE_DELETE), {0, 0x53}},
      {"Page Down", KeyDown(SDL_SCANCODE_PAGEDOWN), {0, 0x51}},
      {"a letter's key: the letter comes as text", KeyDown(SDL_SCANCODE_A), {}},
      {"Tab", KeyDown(SDL_SCANCODE_TAB), {}},
      {"Shift", KeyDown(SDL_SCANCODE_LSHIFT), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextKeysOf(c.event), c.keys) << c.what;
}

class DummyWindow : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }
  std::unique_ptr<SdlTextWindow> Open(const WindowSettings& options = {}) {
    std::string error;
    auto window = SdlTextWindow::Open(options, clock_, 0, &error);
    EXPECT_NE(window, nullptr) << error;
    return window;
  }
  // The colour of a window pixel.
  static Rgb PixelAt(SdlTextWindow& window, int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(window.window());
    Uint32 pixel = 0;
    std::memcpy(&pixel, static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4,
                4);
    Rgb c{};
    SDL_GetRGB(pixel, surface->format, &c.r, &c.g, &c.b);
    return c;
  }
  VirtualClock clock_;
};

TEST_F(DummyWindow, OptionsGiveTheWindowItsSizeAndMode) {
  struct Case {
    WindowSettings options;
    int width, height;
  };
  WindowSettings sized;
  sized.width = 800;
  sized.height = 600;
  WindowSettings square;
  square.fit.aspect = PictureAspect::kSquarePixels;
  const Case cases[] = {{{}, 960, 720}, {sized, 800, 600}, {square, 960, 533}};
  for (const Case& c : cases) {
    auto window = Open(c.options);
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window->window(), &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(SDL_GetWindowFlags(window->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  }
  WindowSettings fullscreen;
  fullscreen.fullscreen = true;
  auto full = Open(fullscreen);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(SDL_GetWindowFlags(full->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP,
            Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP});
}

TEST_F(DummyWindow, DrawsOnlyWhatChangedAndBlinksInStep) {
  auto window = Open();
  ASSERT_NE(window, nullptr);
  TextMemory memory;
  memory.FillCells(0, 80 * 25, ' ', 0x07);
  // Cell n has its character at byte 2n and its attribute at 2n + 1. A full block shows the
  // foreground colour at every pixel of the cell.
  memory.Write(0, 0xDB);  // a full block, light red, top-left
  memory.Write(1, 0x0C);
  // One past the last row and column, so no cursor shows and its blinking can't add frames.
  const TextCursor parked{25, 80};
  window->Show(memory, parked);
  EXPECT_EQ(window->frames_drawn(), 1u);
  EXPECT_EQ(PixelAt(*window, 0, 0), kVgaTextColours[12]);
  // At 960x720 a cell is 12 by 28.8 pixels.
  EXPECT_EQ(PixelAt(*window, 11, 28), kVgaTextColours[12]);
  EXPECT_EQ(PixelAt(*window, 12, 0), kVgaTextColours[0]);
  EXPECT_EQ(PixelAt(*window, 0, 29), kVgaTextColours[0]);

  window->Show(memory, parked);
  window->Refresh(memory, parked, clock_.Now());
  EXPECT_EQ(window->frames_drawn(), 1u) << "nothing changed: nothing drawn";
  EXPECT_EQ(window->NextRefreshDue(0), SdlTextWindow::kEventInterval)
      << "no blink on the screen: only the events are looked at";

  // A blinking cell: drawn again only when its phase turns, at frame 16.
  memory.Write(3, 0x8E);
  // Cell 1 is bytes 2 and 3. In 0x8E the top bit means blink, the background is 0 and the
  // foreground 14.
  memory.Write(2, 0xDB);
  window->Show(memory, parked);
  EXPECT_EQ(window->frames_drawn(), 2u);
  EXPECT_EQ(PixelAt(*window, 12, 0), kVgaTextColours[14]);
  EXPECT_EQ(PixelAt(*window, 0, 0), kVgaTextColours[12]);
  const Micros turn = TextFrameStart(16);
  EXPECT_EQ(window->NextRefreshDue(0), SdlTextWindow::kEventInterval);
  // The earlier of the two times wins: from 0 the next event check comes first, but 10 ms before
  // the turn the turn does.
  EXPECT_EQ(window->NextRefreshDue(turn - 10'000), turn);
  clock_.SleepUntil(turn - 1);
  window->Refresh(memory, parked, clock_.Now());
  EXPECT_EQ(window->frames_drawn(), 2u);
  clock_.SleepUntil(turn);
  window->Refresh(memory, parked, clock_.Now());
  EXPECT_EQ(window->frames_drawn(), 3u);
  EXPECT_EQ(PixelAt(*window, 12, 0), kVgaTextColours[0]) << "the off phase shows the background";
  EXPECT_EQ(PixelAt(*window, 0, 0), kVgaTextColours[12]);
}

// A title from a path with a byte that is not UTF-8 or a C1 control in it
// reaches the window as printable UTF-8.
TEST_F(DummyWindow, TheTitleIsPrintableUtf8) {
  auto window = Open();
  window->SetTitle("NuX: /tmp/d\xff/\xc2\x85x/Zo\xc3\xab\x1b[1m");
  EXPECT_STREQ(SDL_GetWindowTitle(window->window()),
               "NuX: /tmp/d\\xff/\\xc2\\x85x/Zo\xc3\xab\\x1b[1m");
}

TEST_F(DummyWindow, KeysComeInTheOrderTheyWereTyped) {
  auto window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->Poll());
  SDL_Event events[] = {TextInput("Z\xC3\xA9"), KeyDown(SDL_SCANCODE_BACKSPACE),
                        KeyDown(SDL_SCANCODE_F1), KeyDown(SDL_SCANCODE_RETURN)};
  for (SDL_Event& event : events) SDL_PushEvent(&event);
  // Poll only reports a waiting key; the Z is still there for the loop to take.
  ASSERT_TRUE(window->Poll());
  std::vector<int> keys;
  while (window->Poll()) keys.push_back(window->Take());
  // Six takes from four events: the text gives two keys and F1 gives two bytes.
  EXPECT_EQ(keys, (std::vector<int>{'Z', 130, 8, 0, 0x3B, 13}));
}

// Closing the window is Ctrl+C: the process ends by SIGINT, which a shell
// reports as exit code 130 and no message (SIGHUP made it print "Hangup").
TEST_F(DummyWindow, ClosingTheWindowIsCtrlC) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGINT, SIG_DFL);
    auto window = Open();
    if (!window) _exit(3);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    window->Poll();
    _exit(0);  // not reached: the interrupt ends the process
  }
  const int status = test_support::WaitForChild(child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// A flood of keys keeps the first 15 the program has not read, as the BIOS's
// buffer did; an extended key counts once, and taking keys makes room.
TEST_F(DummyWindow, HoldsFifteenKeysAndDropsTheRest) {
  auto window = Open();
  ASSERT_NE(window, nullptr);
  std::vector<SDL_Event> events;
  for (int i = 0; i < 1000; ++i) {
    events.push_back(TextInput("a"));
    events.push_back(KeyDown(SDL_SCANCODE_BACKSPACE));
  }
  std::vector<int> expected;
  for (int i = 0; i < 7; ++i) expected.insert(expected.end(), {'a', 8});
  expected.push_back('a');
  auto take_all = [&window] {
    std::vector<int> keys;
    while (window->Poll()) keys.push_back(window->Take());
    return keys;
  };
  // SDL's own queue holds fewer than 2,000 events: push in batches, each
  // taken by the window before the next.
  for (std::size_t at = 0; at < events.size(); at += 100) {
    for (std::size_t i = at; i < at + 100; ++i) SDL_PushEvent(&events[i]);
    window->Poll();
  }
  EXPECT_EQ(take_all(), expected);

  // Text committed whole (an input method's word) is not a burst of typed
  // keys: it is kept whole past the 15, and a key typed while the buffer
  // is that full is dropped.
  SDL_Event mixed[] = {KeyDown(SDL_SCANCODE_F1), TextInput("0123456789abcdefgh"), TextInput("x")};
  for (SDL_Event& event : mixed) SDL_PushEvent(&event);
  EXPECT_EQ(take_all(), (std::vector<int>{0,   0x3B, '0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9',  'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
  SDL_Event after = TextInput("z");
  SDL_PushEvent(&after);
  EXPECT_EQ(take_all(), std::vector<int>{'z'}) << "room again once taken";
}

}  // namespace
}  // namespace platform
