// The real program, fed from a file and writing to no terminal: it must run
// to the end, waits included, and leave the exact file behind.

#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appform/choreography.h"
#include "built_files.h"
#include "child_wait.h"
#include "emulation.h"
#include "form_model.h"
#include "harness.h"
#include "platform/text_pc/text_screenshot.h"
#include "png_file.h"

namespace appform {
namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code = -1;
  std::string stderr_text;
  std::string stdout_text;
};

// Runs appform in `dir` with `args`, after `set_up` (in the child) has put
// its standard streams in place; the wait status.
int RunIn(const fs::path& dir, const std::vector<std::string>& args,
          const std::function<void()>& set_up) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(100);
    signal(SIGPIPE, SIG_DFL);
    set_up();
    std::vector<char*> argv = {const_cast<char*>(APPFORM_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(APPFORM_BINARY, argv.data());
    _exit(101);
  }
  return test_support::WaitForChild(pid, std::chrono::seconds(300));
}

// Runs appform in `dir` with `input` as standard input and files as output.
Result RunAppform(const fs::path& dir, const std::string& input,
                  const std::vector<std::string>& args = {}) {
  std::ofstream(dir / "in.txt", std::ios::binary) << input;
  const int status = RunIn(dir, args, [] {
    int in = open("in.txt", O_RDONLY);
    int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
  });
  Result r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  r.stderr_text = slurp(dir / "err.txt");
  r.stdout_text = slurp(dir / "out.txt");
  return r;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The answers as a pipe gives them, read on the virtual clock: a piped run
// reads them the same way and writes the same file (the next test).
TEST(AppformBinary, PipedAnswersWriteTheExactFile) {
  testing::TempDir dir;
  // UTF-8 in, code page 437 out; CR LF and LF both end an answer; a DEL
  // erases; the input ends before the last questions, which get empty answers.
  const std::string input =
      "Zed\r\nco\x7F"
      "oder\n555-0199\nZed\nyes\nasm, c\ny\nsometimes\nyup\nThe Lair \xC3\xA9\n";
  const Result r = RunAppform(dir.path(), input, {"--headless"});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_EQ(r.stderr_text, "");
  EXPECT_EQ(r.stdout_text, "") << "nothing is drawn when output is not a terminal";
  const std::string file = ReadAll(dir.path() / "NuX.App");
  EXPECT_NE(file.find("\xC4\xCD\xF0 Position: coder \xF0\xCD\xC4\r\n"), std::string::npos);
  EXPECT_NE(file.find("\xC4\xCD\xF0 Languages: asm, c \xF0\xCD\xC4\r\n"), std::string::npos);
  EXPECT_NE(file.find("\xC4\xCD\xF0 Board Name: The Lair \x82 \xF0\xCD\xC4\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("\xC4\xCD\xF0 Board Number & NUP:  \xF0\xCD\xC4\r\n"), std::string::npos);
  EXPECT_NE(file.find("\xC4\xCD\xF0 NuX Site:  \xF0\xCD\xC4\r\n"), std::string::npos);
  EXPECT_EQ(file.substr(file.size() - 25), "    NO COMMENT INCLUDED\r\n");
}

// --headless reads the answers as a pipe does and writes the same file, byte
// for byte, without the waits. The runs go side by side, each in its own
// directory.
TEST(AppformBinary, HeadlessWritesTheFileAPipedRunWrites) {
  const std::string kInputs[] = {
      // Erasing, Esc ending an answer, an answer longer than the field, UTF-8,
      // CR LF, the "yes" branch, and input that ends inside the last answer.
      "Zed\r\nco\x7F\x08"
      "der\x1B"
      "555\nZed Zed Zed Zed Zed Zed Zed Zed Zed Zed Zed\nYes\nasm, c\ny\nsome\nyup\nL\xC3\xA9",
      // The other branch, characters with no code page 437 form, control bytes.
      "\xE2\x9C\x93"
      "Ann\x01\n\tlead\nno\nnope\nnever\n\n\n\n\n\n\n\n\n\n",
      // No input at all: every answer empty.
      "",
  };
  struct Runs {
    testing::TempDir piped_dir, headless_dir;
    Result piped, headless;
  };
  std::vector<Runs> runs(std::size(kInputs));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    threads.emplace_back(
        [&, i] { runs[i].piped = RunAppform(runs[i].piped_dir.path(), kInputs[i]); });
    threads.emplace_back([&, i] {
      runs[i].headless = RunAppform(runs[i].headless_dir.path(), kInputs[i], {"--headless"});
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].piped.exit_code, 0) << i << ": " << runs[i].piped.stderr_text;
    EXPECT_EQ(runs[i].headless.exit_code, 0) << i << ": " << runs[i].headless.stderr_text;
    EXPECT_EQ(runs[i].headless.stdout_text, "") << i;
    EXPECT_EQ(runs[i].headless.stderr_text, "") << i;
    const std::string piped = ReadAll(runs[i].piped_dir.path() / "NuX.App");
    const std::string headless = ReadAll(runs[i].headless_dir.path() / "NuX.App");
    EXPECT_GT(piped.size(), 500u) << i;
    EXPECT_EQ(headless, piped) << i;
  }
}

// The screenshot of a headless run is the screen of the same run on the
// in-memory PC at that moment, drawn through the text-mode font; the upscale
// beside it is 4:3.
TEST(AppformBinary, HeadlessScreenshotIsTheScreenAtTheMoment) {
  const platform::Micros kAt = 7'200'000;  // the first question, its answer being typed
  testing::Harness model;
  model.keys.Add("Zed\rcoder\r");
  appform::RunAppform(model.app);
  const platform::HeadlessTextDisplay::Frame* shown = nullptr;
  for (const auto& frame : model.display.frames) {
    if (frame.at <= kAt) shown = &frame;
  }
  ASSERT_NE(shown, nullptr);
  platform::TextMemory memory;
  for (std::size_t i = 0; i < shown->cells.size(); ++i)
    memory.Write(static_cast<std::int64_t>(i), shown->cells[i]);
  platform::TextFrame expected{};
  platform::DrawTextScreen(memory, shown->cursor, kAt, expected);

  testing::TempDir dir;
  const Result r = RunAppform(dir.path(), "Zed\ncoder\n",
                              {"--headless", "--screenshot", "shot.png", "--screenshot-at", "7.2",
                               "--screenshot-scale", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  test_support::PngFile png, scaled;
  ASSERT_TRUE(test_support::ReadPng((dir.path() / "shot.png").string(), png));
  ASSERT_EQ(png.width * png.height, expected.size());
  EXPECT_EQ(png.palette.size(), 16u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), png.pixels.begin()));
  ASSERT_TRUE(test_support::ReadPng((dir.path() / "shot-x1.png").string(), scaled));
  EXPECT_EQ(scaled.width, 720u);
  EXPECT_EQ(scaled.height, 540u);
}

#if NUX_WITH_CAPTURE
// --record: the whole run as a GIF at the display's rate; the frame that
// stands 3 seconds in is the screenshot of that moment, and the frames' delays
// add up to the run's length on its clock.
TEST(AppformBinary, HeadlessRecordingIsTheRunFrameByFrame) {
  testing::Harness model;
  model.keys.Add("Zed\r");
  appform::RunAppform(model.app);
  const platform::Micros run_length = model.clock.Now();

  testing::TempDir dir;
  const Result recorded = RunAppform(dir.path(), "Zed\n", {"--headless", "--record", "run.gif"});
  ASSERT_EQ(recorded.exit_code, 0) << recorded.stderr_text;
  const Result shot = RunAppform(dir.path(), "Zed\n",
                                 {"--headless", "--screenshot", "at3.png", "--screenshot-at", "3"});
  ASSERT_EQ(shot.exit_code, 0) << shot.stderr_text;
  test_support::PngFile png;
  ASSERT_TRUE(test_support::ReadPng((dir.path() / "at3.png").string(), png));

  int error = 0;
  GifFileType* gif = DGifOpenFileName((dir.path() / "run.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 720);
  EXPECT_EQ(gif->SHeight, 400);
  EXPECT_EQ(gif->AspectByte, 32) << "text mode's pixels, 20 wide to 27 tall at 4:3";
  EXPECT_GT(gif->ImageCount, 20);
  long centiseconds = 0;
  bool compared = false;
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    const SavedImage& image = gif->SavedImages[i];
    if (!compared && centiseconds <= 300 && centiseconds + control.DelayTime > 300) {
      compared = true;
      const ColorMapObject* map =
          image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      ASSERT_NE(map, nullptr);
      int differing = 0;
      for (std::size_t p = 0; p < png.pixels.size(); ++p) {
        const GifColorType a = map->Colors[image.RasterBits[p]];
        const png_color b = png.palette[png.pixels[p]];
        differing += a.Red != b.red || a.Green != b.green || a.Blue != b.blue;
      }
      EXPECT_EQ(differing, 0) << "the frame at 3 s against the screenshot at 3 s";
    }
    centiseconds += control.DelayTime;
  }
  EXPECT_TRUE(compared);
  EXPECT_NEAR(static_cast<double>(centiseconds) * 10'000, static_cast<double>(run_length), 50'000)
      << "the GIF lasts as long as the run";
  DGifCloseFile(gif, &error);
}

// Through ffmpeg: a 4:3 video of every retrace at the display's rate.
TEST(AppformBinary, AHeadlessVideoHasEveryRetraceAtTheDisplaysRate) {
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ffmpeg";
  testing::TempDir dir;
  const Result r = RunAppform(dir.path(), "Zed\n", {"--headless", "--record", "run.mp4"});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  const std::string probe =
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=width,height,r_frame_rate -of csv=p=0 " +
      (dir.path() / "run.mp4").string() + " > " + (dir.path() / "probe.txt").string();
  ASSERT_EQ(std::system(probe.c_str()), 0);
  EXPECT_EQ(ReadAll(dir.path() / "probe.txt"), "1440,1080,35043/500\n");
}
#endif

// NuX.App is made before the run: a name that cannot be written is refused
// before a question is asked, not after the last one.
TEST(AppformBinary, AFileThatCannotBeWrittenIsRefusedBeforeTheRun) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "NuX.App");
  const Result r = RunAppform(dir.path(), "Zed\ncoder\n", {"--headless", "--record", "r.gif"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_text.find("NuX.App"), std::string::npos) << r.stderr_text;
  EXPECT_NE(r.stderr_text.find("Is a directory"), std::string::npos) << r.stderr_text;
  EXPECT_EQ(std::count(r.stderr_text.begin(), r.stderr_text.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(dir.path() / "r.gif")) << "the run went on";
}

// Every output is a pending file made before the run: it appears only whole,
// under its own name, and an earlier file of that name survives a failure.
TEST(AppformBinary, ScreenshotsAppearOnlyWholeAndNeverThroughAnotherFile) {
  const std::vector<std::string> kShot = {"--headless", "--screenshot", "s.png", "--screenshot-at",
                                          "7.2"};
  const std::string kAnswers = "Zed\ncoder\n";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::function<void()> limit;  // in the child, before appform starts
    int exit_code;
    bool shot_written;  // else an earlier s.png stands as it was
  };
  const auto earlier = [](const fs::path& d) { std::ofstream(d / "s.png") << "earlier"; };
  const Case kCases[] = {
      {"s.png a link to NuX.App",
       [](const fs::path& d) { fs::create_symlink("NuX.App", d / "s.png"); }, [] {}, 0, true},
      {"s.png a FIFO nobody reads", [](const fs::path& d) { mkfifo((d / "s.png").c_str(), 0600); },
       [] {}, 0, true},
      {"a file-size limit of 2 KB", earlier,
       [] {
         const rlimit two_kb{2048, 2048};
         setrlimit(RLIMIT_FSIZE, &two_kb);
       },
       1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    c.prepare(dir.path());
    const std::vector<std::string>& args = kShot;
    std::ofstream(dir.path() / "in.txt", std::ios::binary) << kAnswers;
    const int status = RunIn(dir.path(), args, [&] {
      int in = open("in.txt", O_RDONLY);
      int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(in, 0), dup2(null_fd, 1), dup2(err, 2);
      c.limit();
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << ReadAll(dir.path() / "err.txt");
    const std::string answers = model::FileOf(model::AnswersOf(model::PipedKeys(kAnswers)));
    EXPECT_EQ(ReadAll(dir.path() / "NuX.App"), answers) << "NuX.App";
    if (c.shot_written) {
      EXPECT_FALSE(fs::is_symlink(dir.path() / "s.png"));
      test_support::PngFile png;
      EXPECT_TRUE(test_support::ReadPng((dir.path() / "s.png").string(), png));
    } else {
      EXPECT_EQ(ReadAll(dir.path() / "s.png"), "earlier");
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "s.png" || name == "NuX.App" || name == "in.txt" || name == "err.txt")
          << "left behind: " << name;
    }
  }
}

// A full disk (a 64 KB tmpfs in a mount namespace of this test's own): the
// upscale that does not fit is refused with the reason, the earlier file of
// its name stays, and the answers and the raw screenshot are written.
TEST(AppformBinary, AFullDiskKeepsTheEarlierScreenshot) {
  testing::TempDir dir;
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  std::ofstream(dir.path() / "s-x8.png") << "earlier";
  const Result r = RunAppform(
      dir.path(), "Zed\ncoder\n",
      {"--headless", "--screenshot", "s.png", "--screenshot-at", "7.2", "--screenshot-scale", "8"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.stderr_text,
            "appform: cannot write the screenshot: s-x8.png: No space left on device\n");
  EXPECT_EQ(ReadAll(dir.path() / "s-x8.png"), "earlier");
  test_support::PngFile png;
  EXPECT_TRUE(test_support::ReadPng((dir.path() / "s.png").string(), png));
  EXPECT_EQ(ReadAll(dir.path() / "NuX.App"),
            model::FileOf(model::AnswersOf(model::PipedKeys("Zed\ncoder\n"))));
  ::umount(dir.path().c_str());
}

// 30 copies at once writing the same screenshot in one directory: the file
// left is one of them whole, ending with its IEND chunk.
TEST(AppformBinary, CopiesAtOnceLeaveOneWholeScreenshot) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "in.txt", std::ios::binary) << "Zed\ncoder\n";
  std::vector<pid_t> copies;
  for (int i = 0; i < 30; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(100);
      const int in = open("in.txt", O_RDONLY);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(in, 0), dup2(null_fd, 1), dup2(null_fd, 2);
      execl(APPFORM_BINARY, APPFORM_BINARY, "--headless", "--screenshot", "s.png",
            "--screenshot-at", "7.2", static_cast<char*>(nullptr));
      _exit(101);
    }
    copies.push_back(pid);
  }
  for (const pid_t pid : copies) {
    const int status = test_support::WaitForChild(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  const std::string png = ReadAll(dir.path() / "s.png");
  const std::string kIend("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
  EXPECT_TRUE(png.ends_with(kIend)) << png.size() << " bytes";
  test_support::PngFile read;
  EXPECT_TRUE(test_support::ReadPng((dir.path() / "s.png").string(), read));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NuX.App", "in.txt", "s.png"}));
}

// Characters that cannot change an answer cost no frame: a 100,000-character
// line and 5,000 DEL bytes add nothing to the run's own waits. Without that
// the run took more than an hour of bar frames.
TEST(AppformBinary, LongPipedLinesFinishWithTheSameFile) {
  testing::TempDir dir;
  const std::string input = std::string(100000, 'x') + "\ncoder\n" + std::string(5000, '\x7f') +
                            "555\nab" + std::string(5000, '\x7f') + "Zed\nyes\n";
  const auto start = std::chrono::steady_clock::now();
  const Result r = RunAppform(dir.path(), input);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("a piped run with a 100,000-character line and 10,000 DEL bytes: %.1f s\n",
              took.count());
  EXPECT_EQ(r.exit_code, 0);
  const std::string expected = model::FileOf(model::AnswersOf(model::PipedKeys(input)));
  EXPECT_EQ(ReadAll(dir.path() / "NuX.App"), expected);
  EXPECT_NE(expected.find("Handle: " + std::string(34, 'x') + " "), std::string::npos);
  EXPECT_NE(expected.find("Phone: 555 "), std::string::npos);
  EXPECT_NE(expected.find("Name: Zed "), std::string::npos);
}

#if NUX_WITH_CAPTURE
// A full disk (a 256 KB tmpfs in a mount namespace of the test's own): the
// recording fails, with one line of ours (none of ffmpeg's), and NuX.App is
// written all the same: the space the recording took never fails it.
TEST(AppformBinary, OnAFullDiskARecordingNeverCostsTheAnswers) {
  testing::TempDir scratch;
  const fs::path dir = scratch.path() / "small";
  fs::create_directory(dir);
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  const std::string answers = "Zed\ncoder\n";
  const std::string expected = model::FileOf(model::AnswersOf(model::PipedKeys(answers)));
  const bool has_ffmpeg = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
  for (const char* record : {"r.gif", "r.mp4"}) {
    SCOPED_TRACE(record);
    if (std::string_view(record).ends_with(".mp4") && !has_ffmpeg) continue;
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    const Result r = RunAppform(dir, answers, {"--headless", "--record", record});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.stderr_text.starts_with(
        "appform: cannot write the recording: " + std::string(record) + ": "))
        << r.stderr_text;
    EXPECT_EQ(std::count(r.stderr_text.begin(), r.stderr_text.end(), '\n'), 1) << r.stderr_text;
    EXPECT_EQ(ReadAll(dir / "NuX.App"), expected);
    EXPECT_FALSE(fs::exists(dir / record));
  }
  ::umount(dir.c_str());
}
#endif

// An endless stream with no line end is refused after 1 MiB of one line:
// one line on stderr, exit code 2, no NuX.App and no recording. Every byte
// counts toward the line, NULs too: /dev/zero is refused as a writer of 'y'
// is.
TEST(AppformBinary, AnEndlessLineIsRefusedAndNothingIsWritten) {
  const auto zero = [] { open("/dev/zero", O_RDONLY); };
  const auto endless_y = [] {
    // As `yes | tr -d '\n'`: a writer that never ends its line.
    int p[2];
    if (pipe(p) != 0) _exit(102);
    if (fork() == 0) {
      close(p[0]);
      const std::string block(4096, 'y');
      while (write(p[1], block.data(), block.size()) > 0) {
      }
      _exit(0);
    }
    close(p[1]);
  };
  const struct {
    const char* name;
    std::function<void()> input;
    std::vector<std::string> args;
  } kCases[] = {
      {"/dev/zero, headless", zero, {"--headless"}},
      {"endless y, headless, recorded", endless_y, {"--headless", "--record", "run.gif"}},
      {"/dev/zero, piped", zero, {}},
  };
  for (const auto& c : kCases) {
    testing::TempDir dir;
    const int status = RunIn(dir.path(), c.args, [&c] {
      // The input's descriptor is the lowest free one: close 0 first.
      close(0);
      c.input();
      int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1), dup2(err, 2);
    });
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.name;
    EXPECT_EQ(ReadAll(dir.path() / "err.txt"),
              "appform: a line of the input is longer than 1 MiB: refused, nothing written\n")
        << c.name;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename() != "out.txt" && entry.path().filename() != "err.txt")
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << c.name << ": " << left.front();
  }
}

// A small stack is enough: the frames and the form live on the heap, and
// 64 KB of stack runs the form. A stack too small to live in is refused
// with one line, never a crash (below some 20 KB the loader itself may fail,
// before the program runs).
TEST(AppformBinary, ASmallStackRunsAndATinyOneIsRefused) {
  NUX_SKIP_WHEN_EMULATED(test_support::kEmulatorIgnoresLimits);
  const struct {
    rlim_t stack;
    int exit_code;
  } kCases[] = {{600 * 1024, 0}, {256 * 1024, 0}, {64 * 1024, 0}, {32 * 1024, 1}};
  for (const auto& c : kCases) {
    testing::TempDir dir;
    std::ofstream(dir.path() / "in.txt") << "Zed\n";
    const int status = RunIn(dir.path(), {"--headless"}, [&c] {
      const rlimit limit{c.stack, c.stack};
      setrlimit(RLIMIT_STACK, &limit);
      int in = open("in.txt", O_RDONLY);
      int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0), dup2(err, 2);
    });
    ASSERT_TRUE(WIFEXITED(status)) << c.stack << ": killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.stack;
    EXPECT_EQ(fs::exists(dir.path() / "NuX.App"), c.exit_code == 0) << c.stack;
    if (c.exit_code != 0) {
      EXPECT_TRUE(ReadAll(dir.path() / "err.txt").starts_with("appform: out of memory"));
    }
  }
}

TEST(AppformBinary, HelpAndVersionSucceedAndEachMistakeIsOneLineWithExitCode2) {
  testing::TempDir dir;
  const Result help = RunAppform(dir.path(), "", {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.stdout_text.starts_with("Usage: appform [OPTION]...\n")) << help.stdout_text;
  EXPECT_NE(help.stdout_text.find("  --colors MODE  "), std::string::npos);
  for (const char* section : {"\nHow it runs:\n", "\nFiles it writes", "\nThe window:\n"})
    EXPECT_NE(help.stdout_text.find(section), std::string::npos) << section;
  const Result version = RunAppform(dir.path(), "", {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.stdout_text, "appform 1.0.0\n");
  const struct {
    std::vector<std::string> args;
    const char* error;
  } kErrors[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"extra"}, "unexpected argument \"extra\": appform takes only options"},
      {{"--colors", "rainbow"}, "--colors needs one of direct, 256, 16, not \"rainbow\""},
      {{"--colors"}, "--colors needs a value (MODE)"},
      {{"--screenshot", "shot.gif", "--screenshot-at", "1"},
       "--screenshot needs a file name ending in .png, not \"shot.gif\""},
      {{"--record", "run.mp4", "--record-scale", "2"},
       "--record-scale is for a GIF: a video is always 1440x1080, 4:3"},
      {{"--record", "run.avi"},
       "--record needs a file name ending in .gif, .mp4, .mkv or .webm, not \"run.avi\""},
      {{"--record-scale", "2"}, "--record-scale needs --record FILE.gif"},
      {{"--window", "10x10"},
       "--window needs a size from 64x40 to 16384x16384, such as 1280x960, not \"10x10\""},
      {{"--window=800x"},
       "--window needs a size from 64x40 to 16384x16384, such as 1280x960, not \"800x\""},
      {{"--window", "-5x-5"},
       "--window needs a size from 64x40 to 16384x16384, such as 1280x960, not \"-5x-5\""},
      {{"--window", "+800x+600"},
       "--window needs a size from 64x40 to 16384x16384, such as 1280x960, not \"+800x+600\""},
      {{"--aspect", "wide"}, "--aspect needs one of 4:3, square, not \"wide\""},
      {{"--headless", "--window"}, "--headless draws nothing: it takes no window options"},
      {{"--integer-scale", "--headless"}, "--headless draws nothing: it takes no window options"},
      {{"--screenshot-at", "1"}, "--screenshot-at needs --screenshot FILE.png"},
      {{"--screenshot", "s.png", "--screenshot-at", "1.2.3"},
       "--screenshot-at needs a number of seconds from 0 to 3600, not \"1.2.3\""},
      {{"--screenshot", "s.png", "--screenshot-at", "-1"},
       "--screenshot-at needs a number of seconds from 0 to 3600, not \"-1\""},
      {{"--screenshot", "s.png", "--screenshot-at", "1", "--screenshot-scale", "17"},
       "--screenshot-scale needs a whole number from 1 to 16, not \"17\""},
  };
  for (const auto& bad : kErrors) {
    const Result r = RunAppform(dir.path(), "", bad.args);
    EXPECT_EQ(r.exit_code, 2) << bad.error;
    EXPECT_EQ(r.stderr_text, "appform: " + std::string(bad.error) + "\nTry 'appform --help'.\n");
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_FALSE(fs::exists(dir.path() / "NuX.App"));
  }
}

// The options both programs take get the same verdict from both: the same
// exit code and the same line (the program's name aside). The intro is given
// --frames first, which it needs with --headless and which changes no verdict.
TEST(AppformBinary, BothProgramsGiveTheSameVerdictOnEverySharedOption) {
  const std::vector<std::vector<std::string>> kLines = {
      {"--headless", "--window", "800x600"},
      {"--headless", "--fullscreen"},
      {"--headless", "--aspect", "square"},
      {"--headless", "--integer-scale"},
      {"--window", "+800x+600"},
      {"--window", "-5x-5"},
      {"--window", "10x10"},
      {"--window=800x"},
      {"--aspect", "wide"},
      {"--screenshot", "s.gif"},
      {"--screenshot", "s.png", "--screenshot-scale", "17"},
      {"--screenshot", "s.png", "--screenshot-scale", "0"},
      {"--screenshot", "s.png", "--screenshot-at", "1.2.3"},
      {"--screenshot", "s.png", "--screenshot-at", "3601"},
      {"--screenshot-at", "1"},
      {"--screenshot-scale", "2"},
      {"--record", "r.avi"},
      {"--record", "r.gif", "--record-scale", "17"},
      {"--record-scale", "2"},
      {"--headless=yes"},
      {"--screenshot"},
      {"now"},
      {"--bogus", "--help"},
  };
  // Runs `binary` in a fresh directory: exit code and stderr with the
  // program's name taken out.
  const auto verdict = [](const char* binary, const char* name, std::vector<std::string> args) {
    testing::TempDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(100);
      const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0), dup2(null_fd, 1), dup2(err, 2);
      std::vector<char*> argv = {const_cast<char*>(binary)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      execv(binary, argv.data());
      _exit(101);
    }
    const int status = test_support::WaitForChild(pid);
    std::string err = ReadAll(dir.path() / "err.txt");
    for (std::size_t at; (at = err.find(name)) != std::string::npos;)
      err.replace(at, std::strlen(name), "PROGRAM");
    return std::pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, err);
  };
  for (const auto& line : kLines) {
    std::string shown;
    for (const auto& word : line) shown += word + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> intro_line = {"--frames", "5"};
    intro_line.insert(intro_line.end(), line.begin(), line.end());
    const auto form = verdict(APPFORM_BINARY, "appform", line);
    const auto intro = verdict(INTRO_BINARY, "intro", intro_line);
    EXPECT_EQ(form.first, 2) << form.second;
    EXPECT_EQ(form, intro);
  }
  // A window asked for with no display is refused at once, in one line
  // (appform waited for ever).
  const auto form = verdict(APPFORM_BINARY, "appform", {"--window"});
  const auto intro = verdict(INTRO_BINARY, "intro", {"--window"});
  for (const auto& [code, err] : {form, intro}) {
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.starts_with("PROGRAM: cannot open a window: no display for the window")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

// Runs appform in `dir` with `args`, standard stream `fd` replaced by what
// `open_fd` opens and the others on /dev/null; the wait status.
int StatusWith(const fs::path& dir, const std::vector<std::string>& args, int fd,
               const std::function<int()>& open_fd) {
  return RunIn(dir, args, [&] {
    const int replacement = open_fd();
    dup2(replacement, fd);
    const int null_fd = open("/dev/null", O_RDWR);
    for (int other : {0, 1, 2})
      if (other != fd) dup2(null_fd, other);
  });
}

TEST(AppformBinary, MessagesThatCannotBeWrittenKeepTheExitCode) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "NuX.App");  // for the run whose file fails
  const auto full = [] { return open("/dev/full", O_WRONLY); };
  const auto broken_pipe = [] {
    int p[2];
    if (pipe(p) != 0) _exit(102);
    close(p[0]);
    return p[1];
  };
  const struct {
    const char* what;
    std::vector<std::string> args;
    int fd;
    std::function<int()> open_fd;
    int exit_code;
  } kCases[] = {
      {"--help on a full disk", {"--help"}, 1, full, 1},
      {"--version on a full disk", {"--version"}, 1, full, 1},
      {"--help into a closed pipe", {"--help"}, 1, broken_pipe, 1},
      {"an error into a closed pipe", {"--bogus"}, 2, broken_pipe, 2},
      {"NuX.App's error line into a closed pipe", {"--headless"}, 2, broken_pipe, 1},
  };
  for (const auto& c : kCases) {
    const int status = StatusWith(dir.path(), c.args, c.fd, c.open_fd);
    ASSERT_TRUE(WIFEXITED(status)) << c.what << ": killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.what;
  }
}

TEST(AppformBinary, HelpIsWrappedToTheWidthWithoutBreakingWords) {
  testing::TempDir dir;
  const std::string wide = RunAppform(dir.path(), "", {"--help"}).stdout_text;
  setenv("COLUMNS", "40", 1);
  const std::string narrow = RunAppform(dir.path(), "", {"--help"}).stdout_text;
  unsetenv("COLUMNS");
  const auto words = [](const std::string& text) {
    std::istringstream in(text);
    return std::vector<std::string>(std::istream_iterator<std::string>(in),
                                    std::istream_iterator<std::string>());
  };
  EXPECT_EQ(words(narrow), words(wide));
  std::istringstream lines(narrow);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 40u) << line;
  std::istringstream wide_lines(wide);
  for (std::string line; std::getline(wide_lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace appform
