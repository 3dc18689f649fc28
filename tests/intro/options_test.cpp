// The intro's command line read in process: each mistake is one plain line,
// and the help keeps to the width it is given.

#include "intro/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/host/command_line.h"

namespace intro {
namespace {

using CommandLine = platform::HostCommandLine<Options>;
using platform::HostAction;

// Puts the program name in front and hands the words to the reader with kCommandLine, the way main
// would. The vector is taken by value, so the insert and the writable pointers touch only this
// call's copy. The insert has to come before any pointer is collected, since growing the vector
// can move its strings.
CommandLine Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "intro");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // argv ends with a null pointer, as C requires, but argc is taken from words and leaves it out:
  // Parse({"--frames", "3"}) passes argc 3 with four entries in argv.
  argv.push_back(nullptr);
  return platform::ReadHostCommandLine(static_cast<int>(words.size()), argv.data(), kCommandLine);
}

// Width plays a part only in the wrapping step; the text underneath is the same for each width,
// which is what lets the Help test compare the words of two widths.
std::string HelpText(int width) {
  return platform::WrapText(platform::HostHelpText("intro", kCommandLine), width);
}

// One bad command line, without the program name, and the full text it must produce. The name
// becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
// underscores, or GoogleTest rejects the suite.
struct MistakeCase {
  const char* name;
  std::vector<std::string> words;
  const char* mistake;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
  // instead of the struct's raw bytes.
  friend void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineMistake : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(CommandLineMistake, IsOnePlainLineNamingTheOptionAndTheValue) {
  const CommandLine line = Parse(GetParam().words);
  EXPECT_EQ(line.action, HostAction::kMistake);
  // The whole text is compared, not a part of it, so a command line that breaks two rules must
  // still give exactly one message.
  EXPECT_EQ(line.mistake, GetParam().mistake);
}

// These two are the openings shared by the messages for --frames and --window; the loops that use
// them append the quoted value.
constexpr const char* kFramesNeeds = "--frames needs a whole number from 1 to 1000000000";
constexpr const char* kWindowNeeds =
    "--window needs a size from 64x40 to 16384x16384, such as 1280x960";

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineMistake,
    ::testing::Values(
        MistakeCase{"frames_word",
                    {"--frames", "abc"},
                    "--frames needs a whole number from 1 to 1000000000, not \"abc\""},
        MistakeCase{"frames_missing", {"--frames"}, "--frames needs a value (N)"},
        MistakeCase{"screenshot_empty",
                    {"--headless", "--frames", "1", "--screenshot", ""},
                    "--screenshot needs a file name ending in .png, not \"\""},
        MistakeCase{"screenshot_not_png",
                    {"--screenshot", "shot.jpg"},
                    "--screenshot needs a file name ending in .png, not \"shot.jpg\""},
        MistakeCase{"control_characters_escaped", {"--\x1b[2J"}, "unknown option \"--\\x1b[2J\""},
        MistakeCase{
            "stray_argument", {"now"}, "unexpected argument \"now\": intro takes only options"},
        MistakeCase{"flag_with_value", {"--headless=yes"}, "--headless takes no value"},
        MistakeCase{
            "aspect", {"--aspect", "16:9"}, "--aspect needs one of 4:3, square, not \"16:9\""},
        MistakeCase{"headless_with_a_window_option",
                    {"--headless", "--frames", "2", "--vsync", "on"},
                    "--headless draws nothing: it takes no window options"},
        MistakeCase{"window_and_terminal",
                    {"--terminal", "--window"},
                    "--terminal and --window do not go together"},
        MistakeCase{"signed_window_size",
                    {"--window", "+800x+600"},
                    "--window needs a size from 64x40 to 16384x16384, such as 1280x960, not "
                    "\"+800x+600\""},
        MistakeCase{"negative_window_size",
                    {"--window", "-5x-5"},
                    "--window needs a size from 64x40 to 16384x16384, such as 1280x960, not "
                    "\"-5x-5\""},
        MistakeCase{"screenshot_at_alone",
                    {"--screenshot-at", "2"},
                    "--screenshot-at needs --screenshot FILE.png"},
        MistakeCase{"vsync", {"--vsync", "maybe"}, "--vsync needs on or off, not \"maybe\""},
        MistakeCase{"record_kind",
                    {"--record", "run.avi"},
                    "--record needs a file name ending in .gif, .mp4, .mkv or .webm, not "
                    "\"run.avi\""},
        MistakeCase{"scale_too_big",
                    {"--screenshot", "s.png", "--screenshot-scale", "17"},
                    "--screenshot-scale needs a whole number from 1 to 16, not \"17\""},
        // The conflict is said before what --headless lacks.
        MistakeCase{"headless_window_without_frames",
                    {"--headless", "--window"},
                    "--headless draws nothing: it takes no window options"},
        MistakeCase{"empty_window_size",
                    {"--window", ""},
                    "--window needs a size from 64x40 to 16384x16384, such as 1280x960, not "
                    "\"\""},
        // Every number is plain digits: no sign.
        MistakeCase{"signed_frames",
                    {"--frames", "+7"},
                    "--frames needs a whole number from 1 to 1000000000, not \"+7\""},
        MistakeCase{"signed_scale",
                    {"--screenshot", "s.png", "--screenshot-scale", "+16"},
                    "--screenshot-scale needs a whole number from 1 to 16, not \"+16\""},
        MistakeCase{"headless_without_frames",
                    {"--headless"},
                    "--headless needs --frames N: without a display no key can end the run"},
        MistakeCase{"headless_and_terminal",
                    {"--terminal", "--headless", "--frames", "2"},
                    "--terminal and --headless do not go together"},
        MistakeCase{"screenshot_scale_alone",
                    {"--screenshot-scale", "5"},
                    "--screenshot-scale needs --screenshot FILE.png"},
        MistakeCase{"record_scale_alone",
                    {"--record-scale", "5"},
                    "--record-scale needs --record FILE.gif"},
        MistakeCase{"record_scale_of_a_video",
                    {"--record", "run.mp4", "--record-scale", "5"},
                    "--record-scale is for a GIF: a video is always 1600x1200, 4:3"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every wrong value of --frames and --window gets the same line.
TEST(CommandLineMistakes, SayWhatTheOptionNeedsAndQuoteWhatItGot) {
  // 0 and 1000000001 lie one step outside the range at each end. The twenty nines exceed the
  // largest 64-bit unsigned number, 18446744073709551615, so they must be refused as too large and
  // not wrap to something that fits. 1e3 fails because only digits count.
  for (const char* value : {"0", "-1", "1e3", "99999999999999999999", "1000000001"})
    EXPECT_EQ(Parse({"--frames", value}).mistake,
              std::string(kFramesNeeds) + ", not \"" + value + "\"");
  // 4294967360 is 2^32 + 64 and 4294967336 is 2^32 + 40. Cut to 32 bits these sizes would read as
  // 64x100 and 64x40, both acceptable, so the range must be checked on the full number. The last
  // two lack a height and fall one short of the least width.
  for (const char* value : {"4294967360x100", "64x4294967336", "640x", "63x40"})
    EXPECT_EQ(Parse({"--window", value}).mistake,
              std::string(kWindowNeeds) + ", not \"" + value + "\"");
}

TEST(CommandLine, ReadsEveryOptionInBothForms) {
  // Several values sit exactly on a limit and must be accepted: 1000000000 frames, scale 16 and a
  // 64x40 window. The options also have to be compatible with each other: --record-scale is
  // allowed here because the recording is a .gif.
  const CommandLine line =
      Parse({"--frames=1000000000", "--screenshot", "A.PNG", "--screenshot-scale=16",
             "--screenshot-at", "2.5", "--record", "r.gif", "--record-scale", "5", "--window=64x40",
             "--aspect", "square", "--vsync=on", "--fullscreen", "--integer-scale"});
  // A fatal check, because the options mean nothing once the reader has reported a mistake; the
  // mistake is printed to say why.
  ASSERT_EQ(line.action, HostAction::kRun) << line.mistake;
  const Options& o = line.options;
  EXPECT_FALSE(o.headless);
  EXPECT_TRUE(o.window_required);
  // The time is stored as a whole number of millionths, so 2.5 becomes 2500000 and the fraction
  // survives.
  EXPECT_EQ(o.screenshot_at, 2'500'000);
  EXPECT_EQ(o.frames, 1000000000u);
  // The .png ending is matched without regard to case, and the name is kept as typed.
  EXPECT_EQ(o.screenshot, "A.PNG");
  EXPECT_EQ(o.screenshot_scale, 16);
  EXPECT_EQ(o.record, "r.gif");
  EXPECT_EQ(o.record_scale, 5);
  EXPECT_EQ(o.window_settings.width, 64);
  EXPECT_EQ(o.window_settings.height, 40);
  EXPECT_EQ(o.window_settings.fit.aspect, platform::PictureAspect::kSquarePixels);
  EXPECT_TRUE(o.window_settings.fit.integer_scale);
  EXPECT_TRUE(o.window_settings.fullscreen);
  EXPECT_TRUE(o.window_settings.vsync);
  EXPECT_EQ(Parse({"--version"}).action, HostAction::kVersion);
  // A request for help wins even over a bad value that stands before it, so the reader can't
  // simply stop at the first mistake.
  EXPECT_EQ(Parse({"--frames", "x", "-h"}).action, HostAction::kHelp);
  EXPECT_TRUE(Parse({"--headless", "--frames", "1"}).options.headless);
  // A bare --window takes no size; the word after it is a size unless it is
  // an option.
  const CommandLine bare = Parse({"--window", "--frames", "3"});
  // Had --frames been swallowed as the size, this would be a mistake. Instead the width stays 0,
  // meaning no size was given, and --frames still gets its 3.
  ASSERT_EQ(bare.action, HostAction::kRun) << bare.mistake;
  EXPECT_TRUE(bare.options.window_required);
  EXPECT_EQ(bare.options.window_settings.width, 0);
  EXPECT_EQ(bare.options.frames, 3u);
  EXPECT_EQ(Parse({"--window", "800x600"}).options.window_settings.width, 800);
}

// Splits at any run of white space, so line breaks and indentation disappear and only the words
// and their order remain. A word broken over two lines would show up as two entries.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Wrapped to any width, the help has the same words (none broken), each line
// within the width, and none of a parser's leftovers.
TEST(Help, KeepsToTheWidthWithoutBreakingAWord) {
  // The reference for the other widths. It is also the text searched for the option names at the
  // end, since entries such as "--frames N" hold a space where a narrow width may break the line.
  const std::string wide = HelpText(400);
  for (int width : {40, 50, 63, 64, 80, 132}) {
    const std::string help = HelpText(width);
    EXPECT_EQ(Words(help), Words(wide)) << width;
    std::istringstream lines(help);
    // getline drops the newline, so the size is the line's own length, counted in bytes.
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), static_cast<std::size_t>(width)) << width << ": " << line;
    // The search respects case and the colon, so the ordinary word "needs" in the help does not
    // trip it.
    for (const char* leftover : {"Excludes", "Needs:", "{", "TEXT", "UINT"})
      EXPECT_EQ(help.find(leftover), std::string::npos) << leftover;
  }
  for (const char* option :
       {"--headless", "--terminal", "--frames N", "--screenshot FILE.png", "--screenshot-scale N",
        "--record FILE", "--record-scale N", "--fullscreen", "--window [WxH]",
        "--aspect 4:3|square", "--integer-scale", "--vsync on|off", "--help", "--version"})
    EXPECT_NE(wide.find(option), std::string::npos) << option;
}

// Windows programs take /? for their help; elsewhere it is an argument.
TEST(CommandLine, SlashQuestionMarkIsTheHelpOnWindowsOnly) {
  const CommandLine line = Parse({"/?"});
#ifdef _WIN32
  EXPECT_EQ(line.action, HostAction::kHelp);
#else
  // Without the Windows rule the word has no leading dash, so it is treated like any other stray
  // argument.
  EXPECT_EQ(line.action, HostAction::kMistake);
  EXPECT_EQ(line.mistake, "unexpected argument \"/?\": intro takes only options");
#endif
}

// The page reads the native intro's table: --headless and --frames with
// the native words and checks, --screenshot without a file; the options
// that choose a window, a terminal or a file are not the page's.
TEST(PageCommandLine, TakesTheNativeRulesForWhatAPageCanDo) {
  // Same steps as Parse, with the page's table in place of the native one. The program name is the
  // same too, so messages that contain it can be compared word for word.
  const auto page = [](std::vector<std::string> words) {
    words.insert(words.begin(), "intro");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return platform::ReadHostCommandLine(static_cast<int>(words.size()), argv.data(),
                                         kPageCommandLine);
  };
  const auto run = page({"--headless", "--frames=37", "--screenshot"});
  ASSERT_EQ(run.action, HostAction::kRun) << run.mistake;
  EXPECT_TRUE(run.options.headless);
  EXPECT_EQ(run.options.frames, 37u);
  EXPECT_TRUE(run.options.screenshot_on_canvas);
  // The request is carried by the flag alone; the file name stays empty because the page's
  // --screenshot takes none.
  EXPECT_TRUE(run.options.screenshot.empty());
  EXPECT_FALSE(page({}).options.screenshot_on_canvas);
  // Each list goes through both readers and the two messages must match, so a change to the native
  // wording needs no edit here as long as the page follows it. No list may be empty, because
  // words[0] labels the failures.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"--headless"},
                                             {"--frames", "0"},
                                             {"--frames", "+7"},
                                             {"--frames"},
                                             {"--headless=1", "--frames", "2"},
                                             {"now"}}) {
    const auto line = page(words);
    EXPECT_EQ(line.action, HostAction::kMistake) << words[0];
    EXPECT_EQ(line.mistake, Parse(words).mistake) << words[0];
  }
  // Options left out of the page's table are unknown to it, --help included, so the message never
  // gets as far as what the option would need.
  for (const char* native_only : {"--window", "--terminal", "--record", "--vsync", "--help"})
    EXPECT_EQ(page({native_only}).mistake, std::string("unknown option \"") + native_only + "\"");
  // Since --screenshot takes no value here, a separate word after it is read as a stray argument,
  // while a value joined with = is blamed on the option itself.
  EXPECT_EQ(page({"--screenshot", "shot.png"}).mistake,
            "unexpected argument \"shot.png\": intro takes only options");
  EXPECT_EQ(page({"--screenshot=shot.png"}).mistake, "--screenshot takes no value");
}

}  // namespace
}  // namespace intro
