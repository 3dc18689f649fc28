#pragma once
// The intro's command line: the options that choose how the emulated PC is
// shown and what a run writes, their checks and their help. The options never
// change what the intro itself does.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/sdl/sdl_display.h"

namespace intro {

struct HostOptions {
  bool headless = false;
  bool terminal = false;
  std::optional<std::uint64_t> frames;
  std::string screenshot;    // FILE.png; empty for none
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

// `text` with every byte outside printable ASCII written as \xNN: option
// words and file names come from the user, error texts from libraries, and
// none of them may reach the terminal as a control character.
std::string Printable(std::string_view text);

// Reads the words after the program's name.
CommandLine ParseCommandLine(std::span<const std::string_view> words);

// The help, each line at most `width` columns (40 at least) where its words
// allow, ending with a newline.
std::string HelpText(int width);

}  // namespace intro
