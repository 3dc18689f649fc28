// intro: NuX's VGA intro on an emulated mode 13h PC. With no arguments it runs
// in a window exactly as on the PC. The options only change how the PC is
// shown: never what the program does.
//
// Test hook: NUX_FAIL_ALLOCATION=N in the environment makes the Nth heap
// allocation fail, so that the program ends with exit code 203 (see
// platform/vga/heap.h).

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "intro/driver.h"
#include "intro/intro_state.h"
#include "platform/capture/frame_recorder.h"
#include "platform/clock.h"
#include "platform/headless/headless_vga.h"
#include "platform/sdl/window_options.h"
#include "platform/terminal/terminal_session.h"
#include "platform/vga/heap.h"
#include "platform/vga/pc.h"
#include "platform/vga/png_screenshot.h"
// The window and the terminal picture are in the build when their switches
// are on (NUX_WITH_SDL, NUX_WITH_CHAFA).
#if NUX_WITH_SDL
#include "platform/sdl/sdl_display.h"
#endif
#if NUX_WITH_CHAFA
#include "platform/chafa/chafa_display.h"
#endif

namespace {

constexpr int kUsageExitCode = 2;
constexpr int kHostFailureExitCode = 1;

// Text for the terminal with every byte outside printable ASCII written as
// \xNN: option words and file names come from the user, error texts from
// libraries, and none of them may reach the terminal as a control character.
std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

constexpr char kNoWindow[] = "this build has no window (built without SDL2)";

// The intro's window; null, with the reason in *error, when it cannot open.
std::unique_ptr<platform::VgaDisplay> OpenWindow(const platform::SdlWindowOptions& options,
                                                 std::string* error) {
#if NUX_WITH_SDL
  return platform::SdlDisplay::Open(options, error);
#else
  (void)options;
  *error = kNoWindow;
  return nullptr;
#endif
}

// The intro drawn in the terminal of `session`, where this build can.
constexpr bool kHasTerminalPicture = NUX_WITH_CHAFA;
std::unique_ptr<platform::VgaDisplay> OpenTerminalPicture(platform::TerminalSession& session,
                                                          platform::Clock& clock) {
#if NUX_WITH_CHAFA
  return std::make_unique<platform::ChafaDisplay>(
      session, clock, platform::ChafaDisplayOptions{.format = platform::DetectPictureFormat()});
#else
  (void)session, (void)clock;
  return nullptr;
#endif
}

struct HostOptions {
  bool headless = false;
  bool terminal = false;
  std::optional<std::uint64_t> frames;
  std::string screenshot;
  int screenshot_scale = 0;
  platform::SdlWindowOptions window;
  std::string record;
};

// The displays a run may show the PC on; the one in use is connected to it.
struct HostDisplays {
  std::unique_ptr<platform::VgaDisplay> window;
  std::optional<platform::TerminalSession> session;
  std::unique_ptr<platform::VgaDisplay> picture;
  std::optional<platform::ScriptedVgaDisplay> scripted;
};

// Connects the PC to the display the options ask for: the headless one, a
// window, or the terminal the intro was started from; with --frames, through
// the script that presses a key. False, with the reason said, when none can
// be had.
bool ConnectDisplay(const HostOptions& options, platform::Clock& clock,
                    platform::HeadlessVgaDisplay& headless, platform::VgaPc& pc,
                    HostDisplays& displays) {
  if (options.headless) {
    if (options.frames) headless.script.AtRetrace(*options.frames, platform::kEscapePress);
    return true;
  }
  std::string error;
  if (!options.terminal) displays.window = OpenWindow(options.window, &error);
  // With no display, the terminal the intro was started from shows it.
  if (!displays.window && kHasTerminalPicture && (options.terminal || isatty(STDOUT_FILENO))) {
    if (!options.terminal && !NUX_WITH_SDL)
      std::cerr << "intro: " << kNoWindow << ": drawn in the terminal\n";
    displays.session.emplace(STDIN_FILENO, STDOUT_FILENO);
    displays.picture = OpenTerminalPicture(*displays.session, clock);
  }
  if (!displays.window && !displays.picture) {
    std::cerr << "intro: cannot open a window: " << Printable(error)
              << " (use --headless to run without a display)\n";
    return false;
  }
  platform::VgaDisplay& shown = displays.window ? *displays.window : *displays.picture;
  if (options.frames) {
    displays.scripted.emplace(shown, clock);
    displays.scripted->script.AtRetrace(*options.frames, platform::kEscapePress);
    pc.ConnectDisplay(*displays.scripted);
  } else {
    pc.ConnectDisplay(shown);
  }
  return true;
}

// Writes the screenshot and its upscale of the screen as it is now. False,
// with the reason said, when one of them could not be written.
bool WriteScreenshots(const HostOptions& options, const platform::VgaPc& pc) {
  bool ok = true;
  std::string error;
  if (!platform::WriteScreenshotPng(options.screenshot, pc.frame(), pc.dac().Entries(), &error)) {
    std::cerr << "intro: cannot write the screenshot: " << Printable(error) << "\n";
    ok = false;
  }
  const std::string scaled =
      platform::ScaledScreenshotPath(options.screenshot, options.screenshot_scale);
  if (options.screenshot_scale != 0 &&
      !platform::WriteScaledScreenshotPng(scaled, options.screenshot_scale, pc.frame(),
                                          pc.dac().Entries(), &error)) {
    std::cerr << "intro: cannot write the screenshot: " << Printable(error) << "\n";
    ok = false;
  }
  return ok;
}

// The recorder for `path`; null, with the reason said, when it cannot start.
std::unique_ptr<platform::FrameRecorder> StartRecording(const std::string& path,
                                                        const platform::VgaPc& pc) {
  std::string error;
  std::unique_ptr<platform::FrameRecorder> recorder =
      platform::OpenRecorder(path, pc.retrace_timer(), &error);
  if (!recorder) std::cerr << "intro: cannot record: " << Printable(error) << "\n";
  return recorder;
}

// Completes the recording's file. False, with the reason said, when it fails.
bool FinishRecording(platform::FrameRecorder& recorder) {
  std::string error;
  if (recorder.Finish(&error)) return true;
  std::cerr << "intro: cannot record: " << Printable(error) << "\n";
  return false;
}

int Run(const HostOptions& options) {
  if (options.terminal && !isatty(STDOUT_FILENO)) {
    std::cerr << "intro: --terminal draws on a terminal, and standard output is not one\n";
    return kHostFailureExitCode;
  }
  if (options.terminal && !kHasTerminalPicture) {
    std::cerr << "intro: --terminal: this build draws no pictures in a terminal (built without "
                 "libchafa)\n";
    return kHostFailureExitCode;
  }
  std::unique_ptr<platform::Clock> clock;
  if (options.headless)
    clock = std::make_unique<platform::VirtualClock>();
  else
    clock = std::make_unique<platform::MonotonicClock>();

  // The data is built before any window opens, so that running out of memory
  // ends the program while nothing is on the screen.
  platform::HeadlessVgaDisplay headless(*clock);
  platform::NullVgaDisplay nothing;
  platform::VgaPc pc(*clock,
                     options.headless ? static_cast<platform::VgaDisplay&>(headless)
                                      : static_cast<platform::VgaDisplay&>(nothing),
                     {.failing_allocation = platform::FailingAllocationFromEnvironment()});
  intro::Intro state(pc);
  intro::BuildTables(state);

  // A recording that cannot start ends the program before anything is shown.
  std::unique_ptr<platform::FrameRecorder> recorder;
  if (!options.record.empty() && !(recorder = StartRecording(options.record, pc)))
    return kHostFailureExitCode;

  HostDisplays displays;
  if (!ConnectDisplay(options, *clock, headless, pc, displays)) return kHostFailureExitCode;

  // The recording sees every frame the display is shown, the fade included.
  std::optional<platform::RecordingVgaDisplay> recording;
  if (recorder) {
    recording.emplace(pc.display(), *recorder, pc.retrace_timer(), *clock);
    pc.ConnectDisplay(*recording);
  }

  intro::SetUpGraphics(state);
  intro::RunFrameLoop(state);
  int exit_code = 0;
  if (!options.screenshot.empty() && !WriteScreenshots(options, pc))
    exit_code = kHostFailureExitCode;
  intro::ShutDown(state);
  if (recorder && !FinishRecording(*recorder)) exit_code = kHostFailureExitCode;
  return exit_code;
}

// How the run goes: where it is shown and how long it lasts.
void AddRunOptions(CLI::App& app, HostOptions& options) {
  app.add_flag("--headless", options.headless,
               "Run without a window, on a virtual clock, as fast as the CPU allows (with no "
               "key to end it: give --frames)");
  app.add_flag("--terminal", options.terminal,
               "Draw the intro in this terminal: kitty or sixel graphics where it has them, "
               "else Unicode block symbols (what it does anyway with no display, when standard "
               "output is a terminal)")
      ->excludes("--headless");
  app.add_option("--frames", options.frames,
                 "Show exactly N frames, as if a key were pressed during frame N; then fade out "
                 "and exit")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
}

// The window's size, aspect, scaling and pacing.
void AddWindowOptions(CLI::App& app, HostOptions& options) {
  app.add_flag("--fullscreen", options.window.fullscreen,
               "Fill the whole screen (desktop fullscreen)");
  app.add_option_function<std::string>(
         "--window",
         [&options](const std::string& size) {
           const auto x = size.find('x');
           options.window.width = std::stoi(size.substr(0, x));
           options.window.height = std::stoi(size.substr(x + 1));
         },
         "Open a window of W by H pixels (by default 960x720, 960x600 with square pixels)")
      ->type_name("WxH")
      ->check([](const std::string& size) {
        int width = 0, height = 0;
        char end = 0;
        if (std::sscanf(size.c_str(), "%dx%d%c", &width, &height, &end) == 2 && width >= 64 &&
            height >= 40 && width <= 16384 && height <= 16384)
          return std::string();
        return std::string("not a window size from 64x40 to 16384x16384");
      });
  app.add_option_function<std::string>(
         "--aspect",
         [&options](const std::string& aspect) {
           options.window.fit.aspect = aspect == "square" ? platform::PictureAspect::kSquarePixels
                                                          : platform::PictureAspect::kFourByThree;
         },
         "4:3: the picture as a VGA monitor shows it, pixels 1.2 times as tall as wide (the "
         "default); square: 320x200 square pixels, 16:10")
      ->type_name("4:3|square")
      ->check(CLI::IsMember({"4:3", "square"}));
  app.add_flag("--integer-scale", options.window.fit.integer_scale,
               "Scale by whole multiples only, letterboxed: each pixel a block of N x N screen "
               "pixels, N x round(1.2 N) at 4:3 (5x6 in a 1600x1200 picture)");
  app.add_option_function<std::string>(
         "--vsync", [&options](const std::string& vsync) { options.window.vsync = vsync == "on"; },
         "on: show frames in step with the monitor's refresh, never slowing the intro's own "
         "70.086 Hz (on a 60 Hz monitor one frame in seven is left out); off (the default): "
         "show each frame at once")
      ->type_name("on|off")
      ->check(CLI::IsMember({"on", "off"}));
}

// The files a run writes: the screenshot and its upscale, the recording.
void AddOutputOptions(CLI::App& app, HostOptions& options) {
  app.add_option("--screenshot", options.screenshot,
                 "After the last frame, before the fade, write the screen as an indexed PNG "
                 "of 320x200 pixels as they are (marked with the 4:3 pixel aspect and the "
                 "DAC's six bits a colour)")
      ->type_name("FILE.png");
  app.add_option("--screenshot-scale", options.screenshot_scale,
                 "Also write FILE-xN.png next to it: the picture N times as wide and 1.2 N times "
                 "as tall in square pixels, 4:3 in any viewer (N = 5: 1600x1200, each pixel a "
                 "5x6 block)")
      ->type_name("N")
      ->check(CLI::Range(1, platform::kMaxScreenshotScale))
      ->needs("--screenshot");
  app.add_option("--record", options.record,
                 "Record the whole run, fade included: FILE.gif as an animated GIF (every second "
                 "retrace, 35 frames a second); FILE.mp4, .mkv or .webm as a video of every "
                 "retrace at 70.086 frames a second, 4:3, encoded by ffmpeg (which must be "
                 "installed). The file appears only when complete")
      ->type_name("FILE")
      ->check([](const std::string& path) {
        return platform::IsRecordingPath(path)
                   ? std::string()
                   : std::string("not a .gif, .mp4, .mkv or .webm file");
      });
}

// Parses the command line into `options`. An exit code when the program ends
// here: after the help or the version, or on a mistake in the command line.
std::optional<int> ParseCommandLine(int argc, char** argv, HostOptions& options) {
  CLI::App app{"NuX intro: a VGA mode 13h intro on an emulated PC. Any key ends it.", "intro"};
  AddRunOptions(app, options);
  AddOutputOptions(app, options);
  AddWindowOptions(app, options);
  app.set_version_flag("--version", std::string(NUX_VERSION), "Print the version and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "intro: " << Printable(e.what()) << "\n\n" << app.help();
    return kUsageExitCode;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  if (const std::optional<int> ended = ParseCommandLine(argc, argv, options)) return *ended;
  return Run(options);
}
