// Every way keys reach the form, fed the same key scripts (keys/*.txt), must
// leave the NuX.App that the headless program leaves for that script, byte
// for byte: piped (a slow writer) and from a file, headless and on the real
// clock; typed into a terminal, and a terminal with the answers from a file;
// typed into the window through XTEST. The headless file is checked in turn
// against the separate model of the form's rules.
//
// The runs of a table play side by side: each on the real clock spends its
// some 17 seconds waiting for the program's own time.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_output.h"
#include "form_model.h"
#include "platform/charset/utf8_decoder.h"
#include "pty_process.h"
#include "runs.h"

#if NUX_CONFORMANCE_WINDOW
#include "virtual_x.h"
// After gtest: Xlib's macros would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "window_pixels.h"
#endif

namespace conformance {
namespace {

using namespace std::chrono_literals;

// NuX.App of `script` from the headless program reading it from a file.
std::string HeadlessFile(const KeyScript& script) {
  Scratch dir("reference-" + script.name);
  Launch launch;
  launch.argv = {AppformBinary(), "--headless"};
  launch.directory = dir.path();
  launch.input = Input::kFile;
  launch.input_bytes = script.bytes;
  const Finished run = RunToEnd(launch);
  EXPECT_TRUE(run.exited && run.code == 0) << script.name << ": " << Describe(run);
  return ReadAll(dir.path() / "NuX.App");
}

std::map<std::string, std::string> HeadlessFiles() {
  std::map<std::string, std::string> files;
  for (const KeyScript& script : KeyScripts()) files[script.name] = HeadlessFile(script);
  return files;
}

TEST(KeyPaths, TheHeadlessFileIsTheOneTheFormsRulesGive) {
  for (const KeyScript& script : KeyScripts()) {
    const std::string expected =
        appform::model::FileOf(appform::model::AnswersOf(appform::model::PipedKeys(script.bytes)));
    EXPECT_EQ(HeadlessFile(script), expected) << script.name;
  }
}

// The ways that read the answers as text from standard input.
struct TextWay {
  const char* name;
  bool headless;
  Input input;
};

constexpr TextWay kTextWays[] = {
    {"headless_pipe", true, Input::kPipe},
    {"pipe", false, Input::kPipe},
    {"file", false, Input::kFile},
};

TEST(KeyPaths, PipedOrFromAFileEveryScriptWritesTheHeadlessFile) {
  const auto expected = HeadlessFiles();
  struct Cell {
    std::string label;
    std::unique_ptr<Scratch> dir;
    std::unique_ptr<Running> run;
  };
  std::vector<Cell> cells;
  for (const TextWay& way : kTextWays) {
    for (const KeyScript& script : KeyScripts()) {
      Cell cell{std::string(way.name) + "/" + script.name,
                std::make_unique<Scratch>(std::string(way.name) + "-" + script.name), nullptr};
      Launch launch;
      launch.argv = {AppformBinary()};
      launch.directory = cell.dir->path();
      launch.input = way.input;
      launch.input_bytes = script.bytes;
      if (way.headless) launch.argv.push_back("--headless");
      cell.run = std::make_unique<Running>(launch);
      cells.push_back(std::move(cell));
    }
  }
  for (Cell& cell : cells) {
    const std::optional<Finished> done = cell.run->Wait(300s);
    ASSERT_TRUE(done) << cell.label << ": did not end";
    EXPECT_TRUE(done->exited && done->code == 0) << cell.label << ": " << Describe(*done);
    EXPECT_EQ(done->out, "") << cell.label << ": nothing is drawn off a terminal";
    const std::string name = cell.label.substr(cell.label.find('/') + 1);
    EXPECT_EQ(ReadAll(cell.dir->path() / "NuX.App"), expected.at(name)) << cell.label;
  }
}

// Answers that cannot be read are not empty answers: one line, and the
// earlier file stays.
TEST(KeyPaths, AnInputThatCannotBeReadIsRefusedAndNothingIsWritten) {
  for (const bool headless : {true, false}) {
    Scratch dir(headless ? "unreadable-headless" : "unreadable");
    WriteAll(dir.path() / "NuX.App", "the earlier file\n");
    Launch launch;
    launch.argv = {AppformBinary()};
    if (headless) launch.argv.push_back("--headless");
    launch.directory = dir.path();
    launch.input = Input::kDirectory;
    const Finished run = RunToEnd(launch);
    EXPECT_TRUE(run.exited && run.code == 1) << Describe(run);
    EXPECT_EQ(run.err, "appform: cannot read the answers: Is a directory: nothing written\n");
    EXPECT_EQ(ReadAll(dir.path() / "NuX.App"), "the earlier file\n");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"NuX.App"});
  }
}

// Keys as a terminal sends them: Enter as CR, Backspace as DEL.
std::string TerminalKeys(const std::string& script) {
  std::string keys;
  for (char c : script) keys += c == '\n' ? '\r' : c == '\b' ? '\x7f' : c;
  return keys;
}

TEST(KeyPaths, InATerminalEveryScriptWritesTheHeadlessFile) {
  const auto expected = HeadlessFiles();
  struct Cell {
    std::string label, script;
    bool typed = false;
    std::unique_ptr<Scratch> dir;
    std::unique_ptr<test_support::PtyProcess> process;
    bool sent = false;
    std::optional<test_support::ExitStatus> status;
  };
  std::vector<Cell> cells;
  for (const bool typed : {true, false}) {
    for (const KeyScript& script : KeyScripts()) {
      const std::string way = typed ? "typed" : "file";
      Cell cell;
      cell.label = way + "/" + script.name;
      cell.script = script.name;
      cell.typed = typed;
      cell.dir = std::make_unique<Scratch>("pty-" + way + "-" + script.name);
      test_support::PtyOptions options;
      if (typed) {
        options.argv = {AppformBinary()};
      } else {
        // The answers from a file, the screen on the terminal.
        WriteAll(cell.dir->path() / "answers.in", script.bytes);
        options.argv = {"/bin/sh", "-c", "exec \"$0\" < answers.in", AppformBinary()};
      }
      options.directory = cell.dir->path().string();
      options.Set("TERM", "xterm-256color").Set("COLORTERM", "truecolor");
      cell.process = std::make_unique<test_support::PtyProcess>(options);
      cells.push_back(std::move(cell));
    }
  }
  const auto scripts = KeyScripts();
  const auto deadline = std::chrono::steady_clock::now() + 5min;
  for (bool all_done = false; !all_done && std::chrono::steady_clock::now() < deadline;) {
    all_done = true;
    for (Cell& cell : cells) {
      if (cell.status) continue;
      all_done = false;
      cell.process->Pump(10ms);
      // Typed ahead all at once as soon as the first question stands.
      if (cell.typed && !cell.sent && cell.process->screen().Contains("handle")) {
        for (const KeyScript& s : scripts)
          if (s.name == cell.script) cell.process->Send(TerminalKeys(s.bytes));
        cell.sent = true;
      }
      cell.status = cell.process->WaitForExit(0ms);
    }
  }
  for (Cell& cell : cells) {
    ASSERT_TRUE(cell.status) << cell.label << ": did not end";
    EXPECT_TRUE(cell.status->exited && cell.status->code == 0) << cell.label;
    EXPECT_EQ(ReadAll(cell.dir->path() / "NuX.App"), expected.at(cell.script)) << cell.label;
  }
}

#if NUX_CONFORMANCE_WINDOW
// xdotool on `display`, bounded; its output.
std::string XDoTool(const std::string& display, const std::string& args) {
  return test_support::CommandOutput("DISPLAY=" + display + " timeout 60 xdotool " + args);
}

using test_support::ShowsTheQuestionBars;

// The script as xdotool types it: text in single quotes, Enter and
// Backspace as their keys; a key every 200 ms, twice the slowest bar frame
// (96 ms), so the 15 keys the window holds never fill on a busy machine
// either. xdotool types a capital letter beyond ASCII as its small one (seen
// with a bare Xlib client too), so those are sent as Shift and the small
// letter's key.
std::vector<std::string> XDoToolCommands(const std::string& script) {
  std::vector<std::string> commands;
  std::string text;
  const auto flush = [&] {
    if (!text.empty()) commands.push_back("type --delay 200 -- '" + text + "'");
    text.clear();
  };
  for (std::size_t i = 0; i < script.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(script[i]);
    if (c == '\n' || c == '\b') {
      flush();
      commands.push_back(std::string("key --delay 200 ") + (c == '\n' ? "Return" : "BackSpace"));
    } else if (c == '\'') {
      flush();
      commands.push_back("key apostrophe");
    } else if (c == 0xC3 && i + 1 < script.size()) {
      // U+00C0 to U+00FF: capitals from U+00C0 to U+00DE (but U+00D7, the
      // multiplication sign) have their small letter 0x20 above.
      const unsigned code = 0xC0 + (static_cast<unsigned char>(script[i + 1]) & 0x3F);
      if (code <= 0xDE && code != 0xD7) {
        flush();
        char key[32];
        std::snprintf(key, sizeof key, "key --delay 200 shift+U%04X", code + 0x20);
        commands.push_back(key);
        ++i;
      } else {
        text += script.substr(i, 2);
        ++i;
      }
    } else {
      text += static_cast<char>(c);
    }
  }
  flush();
  return commands;
}

// xdotool types a character missing from the keyboard map by binding it to a
// spare key for that one keystroke and unbinding it right after; a window
// that reads the key once it is unbound (a busy machine, a sanitizer build)
// gets no character. Every character of the script beyond ASCII is bound to
// a spare key of its own (small and capital) for the whole run instead, so
// xdotool finds each in the map.
void BindScriptCharacters(Display* x, const std::string& utf8) {
  int first = 0, last = 0;
  XDisplayKeycodes(x, &first, &last);
  int per = 0;
  KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(first), last - first + 1, &per);
  if (map == nullptr) return;
  std::vector<int> spare;
  for (int code = first; code <= last; ++code) {
    bool empty = true;
    for (int k = 0; k < per; ++k) empty = empty && map[(code - first) * per + k] == NoSymbol;
    if (empty) spare.push_back(code);
  }
  XFree(map);
  std::set<KeySym> bound;
  for (const char32_t code : platform::DecodeUtf8(utf8).value_or(std::u32string())) {
    if (code < 0x80) continue;
    const KeySym symbol = code < 0x100 ? code : 0x01000000 | code;
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(symbol, &lower, &upper);
    if (bound.contains(lower) || XKeysymToKeycode(x, lower) != 0 || spare.empty()) continue;
    bound.insert(lower);
    KeySym pair[2] = {lower, upper};
    XChangeKeyboardMapping(x, spare.back(), 2, pair, 1);
    spare.pop_back();
    XSync(x, False);
  }
}

// A sanitizer build's leak check is not for the X and D-Bus libraries' own.
std::string NoLeakCheck() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
         "detect_leaks=0";
}

TEST(KeyPaths, TypedIntoTheWindowEveryScriptWritesTheHeadlessFile) {
  if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "needs xdotool";
  const auto expected = HeadlessFiles();
  const auto scripts = KeyScripts();
  std::vector<std::thread> threads;
  std::vector<std::string> failures(scripts.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    threads.emplace_back([&, i] {
      const KeyScript& script = scripts[i];
      Scratch dir("window-" + script.name);
      fs::create_directories(dir.path() / "form");
      test_support::VirtualX server((dir.path() / "xvfb.log").string());
      if (server.name().empty()) {
        failures[i] = "no X server";
        return;
      }
      Launch launch;
      launch.argv = {AppformBinary(), "--window"};
      launch.directory = dir.path() / "form";
      launch.environment = {"DISPLAY=" + server.name(), NoLeakCheck()};
      Running form(launch);
      const std::string found =
          XDoTool(server.name(), "search --sync --onlyvisible --pid " + std::to_string(form.pid()));
      Display* x = XOpenDisplay(server.name().c_str());
      if (found.empty() || x == nullptr) {
        failures[i] = "no window came up";
        if (x != nullptr) XCloseDisplay(x);
        return;
      }
      BindScriptCharacters(x, script.bytes);
      const unsigned long window = std::stoul(found.substr(0, found.find('\n')));
      XDoTool(server.name(), "windowfocus --sync " + std::to_string(window));
      const auto give_up = std::chrono::steady_clock::now() + 2min;
      while (!ShowsTheQuestionBars(x, window) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(50ms);
      XCloseDisplay(x);
      for (const std::string& command : XDoToolCommands(script.bytes))
        XDoTool(server.name(), command);
      const std::optional<Finished> done = form.Wait(180s);
      if (!done) {
        failures[i] = "the form did not end";
      } else if (!done->exited || done->code != 0) {
        failures[i] = Describe(*done);
      } else if (const std::string got = ReadAll(dir.path() / "form" / "NuX.App");
                 got != expected.at(script.name)) {
        failures[i] = "NuX.App differs from the headless one:\n" + got;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < scripts.size(); ++i)
    EXPECT_EQ(failures[i], "") << "window/" << scripts[i].name;
}
#endif

}  // namespace
}  // namespace conformance
