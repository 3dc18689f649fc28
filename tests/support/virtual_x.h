#pragma once
// Xvfb for the window tests and benchmarks: an X server of its own (no GPU)
// on a display number it picks itself (-displayfd), stopped when this goes.

#include <sys/types.h>

#include <string>

namespace test_support {

class VirtualX {
 public:
  // Starts Xvfb (from /usr/bin) with a screen of `screen` (WIDTHxHEIGHTxDEPTH),
  // its messages to `log_path`, on `display` (":N"; by default the lowest
  // free one); waits up to a minute for it to say its display number.
  explicit VirtualX(const std::string& log_path, const std::string& screen = "1024x768x24",
                    const std::string& display = "");
  ~VirtualX();
  VirtualX(const VirtualX&) = delete;
  VirtualX& operator=(const VirtualX&) = delete;

  // ":N", or empty when no server could be started.
  const std::string& name() const { return name_; }
  // The server's process, to measure what it spends.
  pid_t pid() const { return pid_; }
  // Ends the server at once, as a crash would, and waits for it.
  void Kill();

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace test_support
