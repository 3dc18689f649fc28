#pragma once
// The intro's command line: the options that choose how the emulated PC is
// shown and what a run writes, their checks and their help. The options never
// change what the intro itself does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sdl/window_options.h"

namespace intro {

struct HostOptions {
  bool headless = false;
  bool terminal = false;
  // --window given: the window or nothing, never the terminal instead.
  bool window_only = false;
  std::optional<std::uint64_t> frames;
  std::string screenshot;  // FILE.png; empty for none
  // --screenshot-at: microseconds from the start on the PC's clock; nothing:
  // after the last frame, before the fade.
  std::optional<std::int64_t> screenshot_at;
  int screenshot_scale = 0;  // 0: no upscale
  std::string record;        // FILE.gif, .mp4, .mkv or .webm; empty for none
  int record_scale = 0;      // GIF only; 0: 320x200 as it is
  platform::SdlWindowOptions window;
};

inline constexpr std::uint64_t kMaxFrames = 1'000'000'000;

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kMistake };
  Action action = Action::kRun;
  HostOptions options;
  // For kMistake: what is wrong, one line without the program's name.
  std::string mistake;
};

// Reads argv[1..].
CommandLine ParseCommandLine(int argc, char** argv);

// The help for the program called `program`, to be wrapped to the terminal
// (platform::WrapText).
std::string HelpText(std::string_view program);

}  // namespace intro
