// The real program's recording options: the files it leaves, and the errors
// it gives when it cannot record.

#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "built_files.h"
#include "child_wait.h"
#include "command_output.h"
#include "png_file.h"
#include "test_directory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using intro::test::Entries;
using intro::test::FreshDirectory;

struct Outcome {
  int exit_code = -1;
  std::string err;
  std::chrono::steady_clock::duration took{};  // from the start to the end, as the test saw it
};

// An empty directory of the test's own.

// Runs the program with `args` in `dir`, stderr kept, with the environment
// of the test minus any display, plus `env` (VAR=value words).
Outcome RunIntro(const fs::path& dir, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string word = *e;
    if (word.rfind("DISPLAY=", 0) == 0 || word.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    bool replaced = false;
    for (const std::string& mine : env)
      replaced |= word.substr(0, word.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
    if (!replaced) environment.push_back(word);
  }
  // No window unless a test names a video driver.
  environment.push_back("SDL_VIDEODRIVER=none");
  for (const std::string& mine : env) {
    if (mine.rfind("SDL_VIDEODRIVER=", 0) == 0) environment.pop_back();
    environment.push_back(mine);
  }

  const fs::path err = dir.string() + ".err";
  std::vector<std::string> words = {INTRO_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = intro::test::ExecWords(words);
  std::vector<char*> envp = intro::test::ExecWords(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    const int status = test_support::WaitForChild(child);
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  outcome.took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  outcome.err = text.str();
  fs::remove(err);
  return outcome;
}

// Retrace n begins at line 449 n + 412, at 70.086 * 449 lines a second.
long Centiseconds(long retrace) {
  return std::lround(100.0 * static_cast<double>(retrace * 449 + 412) / (70.086 * 449));
}

// 40 frames and a fade of 128 retraces: 84 frames taken, at most.
TEST(RecordOption, GifOfAHeadlessRunLastsTheRunAndLeavesNothingElse) {
  const fs::path dir = FreshDirectory("intro_capture_");
  const Outcome run = RunIntro(dir, {"--headless", "--frames", "40", "--record", "run.gif"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"run.gif"});

  int code = 0;
  GifFileType* gif = DGifOpenFileName((dir / "run.gif").c_str(), &code);
  ASSERT_NE(gif, nullptr) << GifErrorString(code);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_GT(gif->ImageCount, 1);
  EXPECT_LE(gif->ImageCount, 84);
  long total = 0;
  for (int k = 0; k < gif->ImageCount; ++k) {
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
    total += control.DelayTime;
  }
  EXPECT_EQ(total, Centiseconds(168) - Centiseconds(0));
  DGifCloseFile(gif, &code);
}

// The GIF upscaled by 5 is the plain one with each pixel an exact 5x6 block:
// 1600x1200, the same frames, colours and delays.
TEST(RecordOption, ScaledGifIsThePlainOneInExactBlocks) {
  const fs::path dir = FreshDirectory("intro_capture_");
  ASSERT_EQ(RunIntro(dir, {"--headless", "--frames", "20", "--record", "plain.gif"}).exit_code, 0);
  const Outcome run =
      RunIntro(dir, {"--headless", "--frames", "20", "--record", "big.gif", "--record-scale", "5"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  int code = 0;
  GifFileType* plain = DGifOpenFileName((dir / "plain.gif").c_str(), &code);
  GifFileType* big = DGifOpenFileName((dir / "big.gif").c_str(), &code);
  ASSERT_TRUE(plain != nullptr && big != nullptr);
  ASSERT_EQ(DGifSlurp(plain), GIF_OK);
  ASSERT_EQ(DGifSlurp(big), GIF_OK);
  EXPECT_EQ(big->SWidth, 1600);
  EXPECT_EQ(big->SHeight, 1200);
  // The plain one's pixels are the PC's, 5 wide to 6 tall on a 4:3 monitor:
  // its screen descriptor says so ((38 + 15) / 64); the upscale's are square.
  EXPECT_EQ(plain->AspectByte, 38);
  EXPECT_EQ(big->AspectByte, 0);
  ASSERT_EQ(big->ImageCount, plain->ImageCount);
  for (int k = 0; k < big->ImageCount; ++k) {
    const SavedImage& a = plain->SavedImages[k];
    const SavedImage& b = big->SavedImages[k];
    ASSERT_EQ(b.ImageDesc.Width, 1600);
    ASSERT_EQ(b.ImageDesc.Height, 1200);
    const ColorMapObject* ca = a.ImageDesc.ColorMap;
    const ColorMapObject* cb = b.ImageDesc.ColorMap;
    ASSERT_TRUE(ca != nullptr && cb != nullptr);
    ASSERT_EQ(ca->ColorCount, cb->ColorCount);
    for (int i = 0; i < ca->ColorCount; ++i) {
      ASSERT_EQ(ca->Colors[i].Red, cb->Colors[i].Red);
      ASSERT_EQ(ca->Colors[i].Green, cb->Colors[i].Green);
      ASSERT_EQ(ca->Colors[i].Blue, cb->Colors[i].Blue);
    }
    GraphicsControlBlock ga{}, gb{};
    DGifSavedExtensionToGCB(plain, k, &ga);
    DGifSavedExtensionToGCB(big, k, &gb);
    EXPECT_EQ(ga.DelayTime, gb.DelayTime) << k;
    int wrong = 0;
    for (int y = 0; y < 1200; ++y)
      for (int x = 0; x < 1600; ++x)
        wrong += b.RasterBits[y * 1600 + x] != a.RasterBits[y / 6 * 320 + x / 5] ? 1 : 0;
    ASSERT_EQ(wrong, 0) << "frame " << k;
  }
  DGifCloseFile(plain, &code);
  DGifCloseFile(big, &code);
}

// A window with every option, on SDL's dummy driver, recorded as it runs on
// the real clock: one frame and the fade, 129 retraces.
TEST(RecordOption, GifOfAWindowedRunWithEveryWindowOption) {
  const fs::path dir = FreshDirectory("intro_capture_");
  const Outcome run = RunIntro(dir,
                               {"--frames", "1", "--fullscreen", "--window", "800x600", "--aspect",
                                "square", "--integer-scale", "--vsync", "on", "--record", "w.gif"},
                               {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  int code = 0;
  GifFileType* gif = DGifOpenFileName((dir / "w.gif").c_str(), &code);
  ASSERT_NE(gif, nullptr) << GifErrorString(code);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  long total = 0;
  for (int k = 0; k < gif->ImageCount; ++k) {
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
    total += control.DelayTime;
  }
  // From the first retrace taken to two after the last: 129 or 130 retraces
  // at least. A machine too busy to see every retrace takes later ones, and
  // the recording lasts as long as the run did: never longer than the program
  // ran, plus the two retraces after the last one and the rounding.
  EXPECT_GE(total, Centiseconds(129) - Centiseconds(0) - 1);
  const long ran = std::chrono::ceil<std::chrono::duration<long, std::centi>>(run.took).count();
  EXPECT_LE(total, ran + Centiseconds(2) - Centiseconds(0) + 1) << "the run took " << ran << " cs";
  DGifCloseFile(gif, &code);
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  int exit_code;
  const char* err_has;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class OptionFailure : public ::testing::TestWithParam<FailureCase> {};

// Each ends with a clear message and leaves the directory as it was.
TEST_P(OptionFailure, ExitsWithAMessageAndLeavesNoFile) {
  const FailureCase& c = GetParam();
  const fs::path dir = FreshDirectory("intro_capture_");
  // A stand-in for ffmpeg that fails at once without reading a frame.
  const fs::path bin = dir.parent_path() / (dir.filename().string() + "_bin");
  fs::create_directories(bin);
  {
    std::ofstream script(bin / "ffmpeg");
    script << "#!/bin/sh\necho 'no encoder here' >&2\nexit 3\n";
  }
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  std::vector<std::string> env = c.env;
  for (std::string& e : env)
    if (e == "PATH=@fake") e = "PATH=" + bin.string();
  const Outcome run = RunIntro(dir, c.args, env);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
  EXPECT_TRUE(Entries(dir).empty());
  fs::remove_all(bin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionFailure,
    ::testing::Values(
        FailureCase{"unwritable_gif",
                    {"--headless", "--frames", "3", "--record", "/nonexistent/run.gif"},
                    {},
                    1,
                    "/nonexistent/run.gif"},
        FailureCase{"unknown_kind",
                    {"--headless", "--frames", "3", "--record", "run.avi"},
                    {},
                    2,
                    "--record"},
        FailureCase{"no_ffmpeg",
                    {"--headless", "--frames", "3", "--record", "run.mp4"},
                    {"PATH=/nonexistent"},
                    1,
                    "ffmpeg is not installed"},
        FailureCase{"ffmpeg_fails",
                    {"--headless", "--frames", "200", "--record", "-run.mkv"},
                    {"PATH=@fake"},
                    1,
                    "ffmpeg failed"},
        FailureCase{"crt_gif",
                    {"--headless", "--frames", "3", "--look", "crt", "--record", "run.gif"},
                    {},
                    2,
                    "--look crt cannot be recorded in a GIF"},
        FailureCase{"look", {"--look", "tv"}, {}, 2, "--look"},
        FailureCase{"window_size", {"--window", "640x"}, {}, 2, "--window"},
        FailureCase{"aspect", {"--aspect", "16:9"}, {}, 2, "--aspect"},
        FailureCase{"vsync", {"--vsync", "maybe"}, {}, 2, "--vsync"},
        FailureCase{
            "scale_without_screenshot", {"--screenshot-scale", "5"}, {}, 2, "--screenshot"}),
    [](const auto& info) { return std::string(info.param.name); });

// The raw picture says its pixels are 5 wide to 6 tall and its colours six
// bits deep; the upscale by 5 is 1600x1200, each pixel an exact 5x6 block.
TEST(ScreenshotOption, RawPictureKeepsItsAspectAndDepthAndTheUpscaleHasExactBlocks) {
  const fs::path dir = FreshDirectory("intro_capture_");
  const Outcome run = RunIntro(
      dir, {"--headless", "--frames", "95", "--screenshot", "shot.png", "--screenshot-scale", "5"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  test_support::PngFile raw, big;
  ASSERT_TRUE(test_support::ReadPng(dir / "shot.png", raw));
  ASSERT_TRUE(test_support::ReadPng(dir / "shot-x5.png", big));
  EXPECT_EQ(raw.width, 320u);
  EXPECT_EQ(raw.height, 200u);
  EXPECT_EQ(raw.unit, PNG_RESOLUTION_UNKNOWN);
  EXPECT_EQ(raw.per_unit_x * 5, raw.per_unit_y * 6);  // 6 pixels across per 5 down
  EXPECT_EQ((std::array<int, 3>{raw.red_bits, raw.green_bits, raw.blue_bits}),
            (std::array<int, 3>{6, 6, 6}));
  EXPECT_EQ((std::array<int, 3>{big.red_bits, big.green_bits, big.blue_bits}),
            (std::array<int, 3>{6, 6, 6}));
  EXPECT_EQ(big.per_unit_x, big.per_unit_y);
  ASSERT_EQ(big.width, 1600u);
  ASSERT_EQ(big.height, 1200u);
  ASSERT_EQ(big.palette.size(), raw.palette.size());
  for (std::size_t i = 0; i < raw.palette.size(); ++i) {
    ASSERT_EQ(big.palette[i].red, raw.palette[i].red);
    ASSERT_EQ(big.palette[i].green, raw.palette[i].green);
    ASSERT_EQ(big.palette[i].blue, raw.palette[i].blue);
  }
  int wrong = 0;
  for (std::size_t y = 0; y < 1200; ++y)
    for (std::size_t x = 0; x < 1600; ++x)
      wrong += big.pixels[y * 1600 + x] != raw.pixels[y / 6 * 320 + x / 5] ? 1 : 0;
  EXPECT_EQ(wrong, 0);
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --look sharp writes the very files of no --look; --look crt the same raw
// picture and, as the upscale, the monitor's picture in RGB at its size.
TEST(ScreenshotOption, LookChangesTheUpscaleAlone) {
  const std::vector<std::string> shot = {"--headless", "--frames",           "95", "--screenshot",
                                         "shot.png",   "--screenshot-scale", "4"};
  std::map<std::string, fs::path> dirs;
  for (const char* look : {"", "sharp", "crt"}) {
    std::vector<std::string> args = shot;
    if (*look != '\0') args.insert(args.end(), {"--look", look});
    dirs[look] = FreshDirectory("intro_capture_");
    const Outcome run = RunIntro(dirs[look], args);
    ASSERT_EQ(run.exit_code, 0) << look << ": " << run.err;
  }
  for (const char* look : {"sharp", "crt"})
    EXPECT_EQ(FileBytes(dirs[look] / "shot.png"), FileBytes(dirs[""] / "shot.png")) << look;
  EXPECT_EQ(FileBytes(dirs["sharp"] / "shot-x4.png"), FileBytes(dirs[""] / "shot-x4.png"));
  test_support::PngFile crt;
  ASSERT_TRUE(test_support::ReadPng(dirs["crt"] / "shot-x4.png", crt));
  EXPECT_EQ(crt.width, 1280u);
  EXPECT_EQ(crt.height, 960u);
  EXPECT_EQ(crt.colour_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(crt.per_unit_x, crt.per_unit_y);
}

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string Probe(const fs::path& file, const char* entries) {
  const std::string command = std::string("ffprobe -v error -select_streams v:0 -count_frames ") +
                              "-show_entries " + entries + " -of default=nw=1 '" + file.string() +
                              "'";
  return test_support::CommandOutput(command);
}

// 30 frames and a fade of 128 retraces: 158 frames at 70.086 a second, 4:3,
// in either look.
TEST(RecordOption, VideoHasEveryRetraceAtThePcsRate) {
  if (!OnPath("ffmpeg") || !OnPath("ffprobe")) GTEST_SKIP() << "ffmpeg or ffprobe not installed";
  for (const char* look : {"sharp", "crt"}) {
    SCOPED_TRACE(look);
    const fs::path dir = FreshDirectory("intro_capture_");
    const Outcome run =
        RunIntro(dir, {"--headless", "--frames", "30", "--look", look, "--record", "run.mp4"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"run.mp4"});
    const std::string probed =
        Probe(dir / "run.mp4", "stream=r_frame_rate,nb_read_frames,width,height,duration");
    EXPECT_NE(probed.find("r_frame_rate=35043/500\n"), std::string::npos) << probed;
    EXPECT_NE(probed.find("nb_read_frames=158\n"), std::string::npos) << probed;
    EXPECT_NE(probed.find("width=1600\n"), std::string::npos) << probed;
    EXPECT_NE(probed.find("height=1200\n"), std::string::npos) << probed;
    const auto at = probed.find("duration=");
    ASSERT_NE(at, std::string::npos) << probed;
    EXPECT_NEAR(std::stod(probed.substr(at + 9)), 158 / 70.086, 0.002) << probed;
  }
}

}  // namespace
