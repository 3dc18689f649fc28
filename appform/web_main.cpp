// appform in a web page: the form drawn on the page's canvas by the text-mode
// rasterizer, typed at with the page's keys, NuX.App written to the page's
// in-memory file system and then offered by the page as a download.
//
// Arguments (the page passes them from its address):
//   --headless   a virtual clock, nothing drawn, as fast as it can; without
//                --answers the form reads no answers at all, as from an empty
//                pipe (`appform --headless </dev/null`)
//   --answers    the answers, one line each, read as from a pipe: the bytes
//                of Module.nuxAnswers, NUL bytes and all
//
// For a screen reader the page is told in words what the form shows: the
// question and the answer as typed (Module.nuxAsking), and the text of each
// whole screen once it is in view (Module.nuxScreenSaid); and where the
// answer bar's answer starts (Module.nuxAnswerAt, a 0-based row and column),
// where it shows a word being composed.

#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "appform/appform_state.h"
#include "appform/art.h"
#include "appform/choreography.h"
#include "appform/crunched.h"
#include "appform/options.h"
#include "appform/prompt_bars.h"
#include "platform/charset/cp437.h"
#include "platform/headless/headless_text.h"
#include "platform/host/command_line.h"
#include "platform/host/dos_file.h"
#include "platform/host/host_options.h"
#include "platform/pc/clock.h"
#include "platform/pipe/pipe_keys.h"
#include "platform/text_pc/text_pc.h"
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
EM_JS(void, nux_refused, (const char* message), {
  if (typeof Module.nuxRefused === 'function') Module.nuxRefused(UTF8ToString(message));
});
EM_JS(int, nux_answers_size, (), {
  return Module.nuxAnswers instanceof Uint8Array ? Module.nuxAnswers.length : 0;
});
EM_JS(void, nux_answers_copy, (std::uint8_t* to), { HEAPU8.set(Module.nuxAnswers, to); });
EM_JS(void, nux_asking, (const char* prompt, const char* answer), {
  if (typeof Module.nuxAsking === 'function')
    Module.nuxAsking(UTF8ToString(prompt), UTF8ToString(answer));
});
EM_JS(void, nux_answer_at, (int row, int column), {
  if (typeof Module.nuxAnswerAt === 'function') Module.nuxAnswerAt(row, column);
});
EM_JS(void, nux_screen_said, (const char* text), {
  if (typeof Module.nuxScreenSaid === 'function') Module.nuxScreenSaid(UTF8ToString(text));
});
// clang-format on

namespace {

// The page's answers, as bytes (a C string would end at a NUL).
std::string PageAnswers() {
  std::string bytes(static_cast<std::size_t>(nux_answers_size()), '\0');
  if (!bytes.empty()) nux_answers_copy(reinterpret_cast<std::uint8_t*>(bytes.data()));
  return bytes;
}

// Code page 437 text with CR LF line ends as UTF-8 with LF.
std::string Readable(std::span<const std::uint8_t> bytes) {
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

// The words on a text screen, for a screen reader: each row's characters
// with the frames, blocks, shades and dots of the art taken as spaces, runs
// of spaces as one, empty rows left out, the rows one a line.
std::string ScreenText(const platform::TextMemory& memory) {
  std::string text;
  for (int row = 0; row < platform::kTextRows; ++row) {
    std::string line;
    bool space = false;
    for (int column = 0; column < platform::kTextColumns; ++column) {
      const std::uint8_t c = memory.CharAt(row, column);
      const bool art = c <= ' ' || (c >= 0xB0 && c <= 0xDF) || c >= 0xF9;
      if (art) {
        space = !line.empty();
        continue;
      }
      if (space) line += ' ';
      space = false;
      platform::AppendUtf8(line, platform::Cp437ToUnicode(c));
    }
    if (line.empty()) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// The words of one of the form's full screens, as ScreenText reads it.
std::string WordsOf(appform::CrunchedImage image) {
  platform::TextMemory memory;
  memory.FillCells(0, platform::kTextColumns * platform::kTextRows, ' ', 0x07);
  appform::DecodeCrunched(memory, image, 0);
  return ScreenText(memory);
}

// Shows on `inner` and tells the page the words of a full screen once the
// whole of it is in view (a sliding screen is, at the end of its slide).
class SayingTextDisplay final : public platform::TextDisplay {
 public:
  explicit SayingTextDisplay(platform::TextDisplay& inner)
      : inner_(inner),
        screens_{WordsOf(appform::InfoScreen()), WordsOf(appform::LogoScreen()),
                 WordsOf(appform::ClosingScreen())} {}

  // The form whose answer bar the page is told the place of.
  void Follow(const appform::Appform& app) { app_ = &app; }

  void ModeSet(std::uint8_t mode) override { inner_.ModeSet(mode); }
  void Show(const platform::TextMemory& memory, platform::TextCursor cursor) override {
    inner_.Show(memory, cursor);
    // Where the answer bar's answer starts, as the bars bounce: the page
    // shows a word being composed there.
    if (app_ != nullptr) {
      const AnswerAt at{app_->AnswerBarRow,
                        static_cast<int>(app_->AnswerBarColumn - 1 + appform::kAnswerFirst - 15)};
      if (at != answer_at_) {
        answer_at_ = at;
        nux_answer_at(at.row, at.column);
      }
    }
    const std::string words = ScreenText(memory);
    if (words == said_) return;
    for (const std::string& screen : screens_) {
      if (words == screen && !screen.empty()) {
        said_ = words;
        nux_screen_said(words.c_str());
      }
    }
  }
  platform::Micros NextRefreshDue(platform::Micros now) override {
    return inner_.NextRefreshDue(now);
  }
  void Refresh(const platform::TextMemory& memory, platform::TextCursor cursor,
               platform::Micros now) override {
    inner_.Refresh(memory, cursor, now);
  }

 private:
  platform::TextDisplay& inner_;
  std::string screens_[3];
  std::string said_;
  const appform::Appform* app_ = nullptr;
  struct AnswerAt {
    int row = -1;
    int column = -1;
    friend bool operator==(const AnswerAt&, const AnswerAt&) = default;
  };
  AnswerAt answer_at_;
};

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
  const platform::HostCommandLine<appform::PageOptions> line =
      platform::ReadHostCommandLine(argc, argv, appform::kPageCommandLine);
  if (line.action != platform::HostAction::kRun) {
    nux_refused(("appform: " + line.mistake).c_str());
    platform::ExitPage(platform::kUsageExit);
  }
  const appform::PageOptions& options = line.options;
  // Without the page's answers the headless form reads none at all, as from
  // an empty pipe.
  std::optional<std::string> answers;
  if (options.answers_from_page)
    answers = PageAnswers();
  else if (options.headless)
    answers.emplace();
  std::unique_ptr<platform::Clock> clock;
  if (options.headless)
    clock = std::make_unique<platform::VirtualClock>();
  else
    clock = std::make_unique<platform::PageClock>();

  std::unique_ptr<platform::TextDisplay> canvas;
  std::unique_ptr<platform::TextDisplay> display;
  SayingTextDisplay* saying = nullptr;
  if (options.headless) {
    display = std::make_unique<platform::NullTextDisplay>();
  } else {
    canvas = std::make_unique<platform::CanvasTextDisplay>(*clock);
    auto shown = std::make_unique<SayingTextDisplay>(*canvas);
    saying = shown.get();
    display = std::move(shown);
  }
  std::unique_ptr<platform::KeySource> keys;
  if (answers)
    keys = std::make_unique<platform::TextKeys>(*answers);
  else
    keys = std::make_unique<platform::PageKeys>();

  platform::TextPc pc(*clock, *display, *keys);
  platform::FileService files;
  appform::Appform app(pc, files);
  if (saying != nullptr) saying->Follow(app);
  if (!options.headless) {
    app.OnAsking = [](std::string_view prompt, const appform::AnswerText& answer) {
      nux_asking(std::string(prompt).c_str(), Readable(answer.bytes()).c_str());
    };
  }
  const int code = appform::RunAppform(app);
  if (!app.FileError.empty()) {
    nux_file_failed(app.FileError.c_str());
    platform::ExitPage(1);
  }
  const std::vector<std::uint8_t> written = ReadWholeFile(files.PathOf("NuX.App"));
  nux_file_written(written.data(), static_cast<int>(written.size()), Readable(written).c_str());
  platform::ExitPage(code);
}
