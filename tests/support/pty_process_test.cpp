// The pseudo-terminal harness itself: a condition is judged on whole frames
// only, and the output read after the child's end is all of it.

#include "pty_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::PtyOptions;
using test_support::PtyProcess;
using test_support::VirtualScreen;

PtyOptions Shell(const std::string& script) {
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", script};
  return options;
}

TEST(PtyProcess, JudgesAConditionOnWholeFramesOnly) {
  // One frame in two writes, far apart: what shows after the first is not
  // the frame yet.
  PtyProcess child(
      Shell("printf '\\033[?2026hHALF'; sleep 0.3; printf ' WHOLE\\033[?2026l'; read line"));
  ASSERT_TRUE(child.WaitForText("HALF")) << child.screen().Text();
  EXPECT_TRUE(child.screen().Contains("HALF WHOLE")) << child.screen().Text();
  EXPECT_FALSE(child.InFrame());
  child.Send("\r");
  EXPECT_TRUE(child.WaitForExit().has_value());
}

TEST(PtyProcess, ReadsEverythingTheChildWroteBeforeItsEnd) {
  // More than the terminal holds at once, written just before the end.
  PtyProcess child(Shell("i=0; while [ $i -lt 2000 ]; do echo \"line $i\"; i=$((i+1)); done"));
  const auto status = child.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited && status->code == 0);
  EXPECT_TRUE(child.output().ends_with("line 1999\r\n")) << child.output().substr(0, 200);
  EXPECT_TRUE(child.screen().Contains("line 1999"));
  // Not judged as the end before all was read.
  EXPECT_TRUE(child.WaitForText("line 1999"));
}

}  // namespace
