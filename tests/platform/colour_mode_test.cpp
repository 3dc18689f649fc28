/*
 * Pins down the two ways a terminal colour mode is chosen: guessed from two environment strings,
 * either of which may be null, or parsed from an exact word, where an unknown or empty one gives
 * nullopt.
 */
#include "platform/terminal/colour_mode.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ColourMode, IsDetectedFromTheEnvironment) {
  struct Case {
    const char* colorterm;
    const char* term;
    ColourMode mode;
  };
  // A first string of truecolor or 24bit wins outright. Another value, such as "yes", is passed
  // over and the second string decides.
  const Case cases[] = {
      {"truecolor", "xterm", ColourMode::kDirect},
      {"24bit", nullptr, ColourMode::kDirect},
      {"truecolor", "xterm-256color", ColourMode::kDirect},
      {nullptr, "xterm-256color", ColourMode::k256},
      {"yes", "screen-256color", ColourMode::k256},
      {nullptr, "xterm", ColourMode::k16},
      {"", "linux", ColourMode::k16},
      {nullptr, nullptr, ColourMode::k16},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DetectColourMode(c.colorterm, c.term), c.mode)
        << (c.colorterm ? c.colorterm : "(none)") << " / " << (c.term ? c.term : "(none)");
}

TEST(ColourMode, IsParsedFromTheCommandLine) {
  EXPECT_EQ(ParseColourMode("direct"), ColourMode::kDirect);
  EXPECT_EQ(ParseColourMode("256"), ColourMode::k256);
  EXPECT_EQ(ParseColourMode("16"), ColourMode::k16);
  EXPECT_EQ(ParseColourMode("truecolor"), std::nullopt);
  EXPECT_EQ(ParseColourMode(""), std::nullopt);
}

}  // namespace
}  // namespace platform
