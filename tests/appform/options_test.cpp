// appform's command line read in process, natively and in a web page.

#include "appform/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace appform {
namespace {

// Builds the argument array a program gets at its start: the name first, then the words, then a
// null pointer that the count leaves out. The name goes in before any pointer is taken, because
// inserting moves the strings and would leave earlier pointers stale. The words come by value, so
// the array can point at writable characters that last until the call returns.
template <class Options>
platform::HostCommandLine<Options> Read(const platform::HostProgram<Options>& command_line,
                                        std::vector<std::string> words) {
  words.insert(words.begin(), "appform");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return platform::ReadHostCommandLine(static_cast<int>(words.size()), argv.data(), command_line);
}

using platform::HostAction;

TEST(CommandLine, AnyWindowOptionWantsTheWindowAndTheColoursAreTheModesNames) {
  // A fresh command line for each option shows that it asks for the window by itself; only
  // --window also makes the window required.
  for (const char* option : {"--window", "--fullscreen", "--integer-scale"}) {
    const auto line = Read(kCommandLine, {option});
    ASSERT_EQ(line.action, HostAction::kRun) << line.mistake;
    EXPECT_TRUE(line.options.window_wanted) << option;
    EXPECT_EQ(line.options.window_required, std::string(option) == "--window") << option;
  }
  const auto line = Read(kCommandLine, {"--aspect=square", "--colors", "256"});
  ASSERT_EQ(line.action, HostAction::kRun) << line.mistake;
  EXPECT_TRUE(line.options.window_wanted);
  EXPECT_EQ(line.options.window_settings.fit.aspect, platform::PictureAspect::kSquarePixels);
  EXPECT_EQ(line.options.colours, platform::ColourMode::k256);
  // The colour option alone leaves the window unwanted, so in the combined line above it was
  // --aspect that asked for it.
  EXPECT_FALSE(Read(kCommandLine, {"--colors", "16"}).options.window_wanted);
  EXPECT_EQ(Read(kCommandLine, {"--colors", "truecolor"}).mistake,
            "--colors needs one of direct, 256, 16, not \"truecolor\"");
}

// The page takes --headless as the native form does and --answers of its
// own; the native form's other options are not the page's.
TEST(PageCommandLine, TakesHeadlessAsTheFormDoesAndItsOwnAnswers) {
  const auto run = Read(kPageCommandLine, {"--headless", "--answers"});
  ASSERT_EQ(run.action, HostAction::kRun) << run.mistake;
  EXPECT_TRUE(run.options.headless);
  EXPECT_TRUE(run.options.answers_from_page);
  EXPECT_FALSE(Read(kPageCommandLine, {"--headless"}).options.answers_from_page);
  // The two refusals are compared with each other, not with a spelled-out text, so the wording may
  // change as long as both forms share it.
  EXPECT_EQ(Read(kPageCommandLine, {"--headless=0"}).mistake,
            Read(kCommandLine, {"--headless=0"}).mistake);
  EXPECT_EQ(Read(kPageCommandLine, {"--answers=x"}).mistake, "--answers takes no value");
  for (const char* native_only : {"--colors", "--window", "--screenshot", "--help"})
    EXPECT_EQ(Read(kPageCommandLine, {native_only}).mistake,
              std::string("unknown option \"") + native_only + "\"");
}

}  // namespace
}  // namespace appform
