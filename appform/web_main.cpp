// appform in a web page: the form drawn on the page's canvas by the text-mode
// rasterizer, typed at with the page's keys, NuX.App written to the page's
// in-memory file system and then offered by the page as a download.
//
// Arguments (the page passes them from its address):
//   --headless        a virtual clock, nothing drawn, as fast as it can
//   --answers TEXT    the answers, one line each, read as from a pipe

#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appform/appform_state.h"
#include "appform/choreography.h"
#include "platform/charset/cp437.h"
#include "platform/headless/headless_text.h"
#include "platform/host/dos_file.h"
#include "platform/pc/clock.h"
#include "platform/pipe/pipe_keys.h"
#include "platform/text_pc/pc.h"
#include "platform/web/canvas_text_display.h"
#include "platform/web/page_clock.h"
#include "platform/web/page_exit.h"
#include "platform/web/page_keys.h"

// The file as written (code page 437, CR LF), and the same as UTF-8 text to
// show on the page.
// clang-format off
EM_JS(void, nux_file_written, (const std::uint8_t* bytes, int size, const char* readable),
      { Module.nuxFileWritten(HEAPU8.slice(bytes, bytes + size), UTF8ToString(readable)); });
EM_JS(void, nux_file_failed, (const char* reason), { Module.nuxFileFailed(UTF8ToString(reason)); });
// clang-format on

namespace {

struct PageOptions {
  bool headless = false;
  std::optional<std::string> answers;
};

PageOptions ReadArguments(int argc, char** argv) {
  PageOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0)
      options.headless = true;
    else if (std::strcmp(argv[i], "--answers") == 0 && i + 1 < argc)
      options.answers = argv[++i];
  }
  return options;
}

// Code page 437 text with CR LF line ends as UTF-8 with LF.
std::string Readable(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (bytes[i] == '\n')
      text += '\n';
    else
      platform::AppendUtf8(text, platform::Cp437ToUnicode(bytes[i]));
  }
  return text;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  std::uint8_t buffer[512];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  ::close(fd);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // The in-memory file system starts with a umask that masks every
  // permission away, so a new NuX.App could not even be read back: give it
  // the usual one.
  ::umask(022);
  const PageOptions options = ReadArguments(argc, argv);
  std::unique_ptr<platform::Clock> clock;
  if (options.headless)
    clock = std::make_unique<platform::VirtualClock>();
  else
    clock = std::make_unique<platform::PageClock>();

  std::unique_ptr<platform::TextDisplay> display;
  if (options.headless)
    display = std::make_unique<platform::NullTextDisplay>();
  else
    display = std::make_unique<platform::CanvasTextDisplay>(*clock);
  std::unique_ptr<platform::KeySource> keys;
  if (options.answers)
    keys = std::make_unique<platform::TextKeys>(*options.answers);
  else
    keys = std::make_unique<platform::PageKeys>();

  platform::TextPc pc(*clock, *display, *keys);
  platform::FileService files;
  appform::Appform app(pc, files);
  const int code = appform::RunAppform(app);
  if (!app.FileError.empty()) {
    nux_file_failed(app.FileError.c_str());
    platform::ExitPage(1);
  }
  const std::vector<std::uint8_t> written = ReadWholeFile(files.PathOf("NuX.App"));
  nux_file_written(written.data(), static_cast<int>(written.size()), Readable(written).c_str());
  platform::ExitPage(code);
}
