#pragma once
// Runs a command on a pseudo-terminal of a given size and environment, the
// way a user's terminal would: whatever it writes is shown on a
// VirtualScreen, bytes can be typed at it, the terminal can be resized, and at
// the end its exit status and the terminal's modes can be read.
//
// Every wait has a real-time limit and sleeps in poll(); nothing spins.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "virtual_screen.h"

namespace test_support {

struct PtyOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  int rows = 25;
  int columns = 80;
  // The child's whole environment; by default PATH (from this process),
  // TERM=xterm-256color and LANG=C.UTF-8.
  std::vector<std::string> environment = DefaultEnvironment();
  // Working directory of the child; empty: this process's.
  std::string directory;

  static std::vector<std::string> DefaultEnvironment();
  // Replaces or adds NAME=value.
  PtyOptions& Set(std::string_view name, std::string_view value);
  PtyOptions& Unset(std::string_view name);
};

// How the child ended.
struct ExitStatus {
  bool exited = false;  // by exit(): `code` holds the exit code
  int code = -1;
  bool signalled = false;  // by a signal: `signal_number` holds it
  int signal_number = 0;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

class PtyProcess {
 public:
  using Duration = std::chrono::milliseconds;
  static constexpr Duration kPatience = std::chrono::seconds(20);

  // Starts the command; throws std::runtime_error when it cannot.
  explicit PtyProcess(const PtyOptions& options);
  // Kills the child if it still runs.
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Types bytes at the child, as keys.
  void Send(std::string_view bytes);
  // Reads what the child has written, for up to `wait` (0: only what is
  // there already), onto the screen.
  void Pump(Duration wait = Duration(0));
  // Pumps until `done(screen())` holds; false if it did not within `limit`.
  bool WaitUntil(const std::function<bool(const VirtualScreen&)>& done, Duration limit = kPatience);
  // Pumps until the screen shows `utf8` somewhere.
  bool WaitForText(std::string_view utf8, Duration limit = kPatience);
  // Pumps until the child has ended; nothing if it did not within `limit`.
  std::optional<ExitStatus> WaitForExit(Duration limit = kPatience);

  // The terminal gets a new size, and the child SIGWINCH; the screen follows.
  void Resize(int rows, int columns);
  void Signal(int signal_number);

  // The terminal goes away: its master side is closed, which hangs it up.
  // Only the child's end can be waited for after that.
  void HangUp();

  // The terminal stops reading what the child writes, as a stopped terminal
  // emulator does: its output buffer is filled to the brim and nothing more is
  // read from it (the child's end is still seen) until Unstall().
  void Stall();
  void Unstall() { stalled_ = false; }
  // After Stall(): waits until the child has finished a write call since (to
  // the full terminal, that is one that did not hang); false if it did not
  // within `limit`.
  bool WaitForWriteAfterStall(Duration limit = kPatience);

  pid_t pid() const { return pid_; }
  const VirtualScreen& screen() const { return screen_; }
  // Every byte the child has written so far.
  const std::string& output() const { return output_; }
  // The terminal's modes now, as the child left or set them.
  termios Modes() const;
  // Bytes typed that nobody has read yet (left in the terminal's input queue).
  int PendingInput() const;

 private:
  // Waits up to `wait` for output or the child's end; reads what came.
  void PumpOnce(Duration wait);
  void Reap(bool block);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;  // kept open so that the modes can be read after the end
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
  bool stalled_ = false;
  long writes_at_stall_ = -1;
  VirtualScreen screen_;
  std::string output_;
};

}  // namespace test_support
