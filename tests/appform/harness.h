#pragma once
// A form on the in-memory PC: virtual clock, recorded frames, scripted keys,
// files in a fresh temporary directory.

#include <filesystem>
#include <string>
#include <vector>

#include "appform/appform_state.h"
#include "platform/headless/headless_text.h"
#include "platform/host/dos_file.h"
#include "platform/pc/clock.h"
#include "platform/text_pc/text_pc.h"

namespace appform::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Harness {
  Harness()
      : display(clock),
        keys(clock),
        pc(clock, display, keys),
        files(dir.path().string()),
        app(pc, files) {}

  platform::VirtualClock clock;
  platform::HeadlessTextDisplay display;
  platform::ScriptedKeys keys;
  platform::TextPc pc;
  TempDir dir;
  platform::FileService files;
  Appform app;

  std::vector<std::uint8_t> ReadFile(const std::string& name) const;
};

// The visible screen as 25 strings of 80 raw bytes (characters only).
std::vector<std::string> ScreenText(const platform::TextMemory& video);

}  // namespace appform::testing
