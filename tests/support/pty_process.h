#pragma once
// Runs a command on a pseudo-terminal of a given size and environment, the
// way a user's terminal would: whatever it writes is shown on a
// VirtualScreen, bytes can be typed at it, the terminal can be resized, and at
// the end its exit status and the terminal's modes can be read.
//
// Every wait is for a whole condition, with a real-time limit that only a
// fault reaches, and sleeps in poll(); nothing spins. A condition is tried
// only between frames: a program that brackets its frames with synchronized
// output (ESC[?2026h ... ESC[?2026l) is never judged on half a frame, just as
// such a terminal never shows one. After the child's end, waits read its
// output to the very end (the terminal hangs up) before they judge it.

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
  // How long a wait goes on by default: far longer than anything takes on a
  // slow, busy machine with the sanitizers, so that only a fault reaches it.
  static constexpr Duration kPatience = std::chrono::minutes(2);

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
  // Pumps until `done(screen())` holds at the end of a frame (or when no
  // frame is open); false if it did not within `limit`, or if the child ended
  // and all of its output did not make it hold.
  bool WaitUntil(const std::function<bool(const VirtualScreen&)>& done, Duration limit = kPatience);
  // Pumps until the screen shows `utf8` somewhere.
  bool WaitForText(std::string_view utf8, Duration limit = kPatience);
  // Pumps until the child has ended and all it wrote has been read; nothing
  // if it did not end within `limit`.
  std::optional<ExitStatus> WaitForExit(Duration limit = kPatience);
  // Is a synchronized-output frame begun and not yet ended?
  bool InFrame() const { return in_frame_; }

  // The terminal gets a new size, and the child SIGWINCH; the screen follows.
  void Resize(int rows, int columns);
  void Signal(int signal_number);

  // The terminal goes away: its master side is closed, which hangs it up.
  // Only the child's end can be waited for after that.
  void HangUp();

  // The terminal stops reading what the child writes, as a stopped terminal
  // emulator does: its output buffer is filled to the brim and nothing more is
  // read from it (the child's end is still seen) until Unstall() or the
  // child's end.
  void Stall();
  void Unstall() { stalled_ = false; }
  // After Stall(): waits until the child has finished a write call since (to
  // the full terminal, that is one that did not hang); false if it did not
  // within `limit`.
  bool WaitForWriteAfterStall(Duration limit = kPatience);

  pid_t pid() const { return pid_; }
  const VirtualScreen& screen() const { return screen_; }
  // Every byte the child has written so far, as far as the screen shows it.
  const std::string& output() const { return output_; }
  // The terminal's modes now, as the child left or set them (after its end:
  // as it left them).
  termios Modes() const;
  // Sets the terminal's modes, as another program on the terminal would (a
  // shell putting back its own).
  void SetModes(const termios& modes);
  // Bytes typed that nobody has read yet (left in the terminal's input queue;
  // after the child's end: what was left then).
  int PendingInput() const;
  // The processes of the child's session, one line each: pid, command,
  // state, process group, the terminal's foreground group, and the pending,
  // blocked and caught signal masks. For failure messages.
  std::string Processes() const;

 private:
  // Waits up to `wait` for output or the child's end; reads what came.
  void PumpOnce(Duration wait);
  void Reap(bool block);
  // Once the child has ended: notes the modes and the input left, lets go of
  // the terminal's side, and reads until the terminal hangs up (every byte
  // the child wrote is then read), for at most kPatience.
  void Drain();
  // Feeds what has been read to the screen, frame by frame. With `done`, it
  // is tried at each frame's end and once all is fed outside a frame; where
  // it holds, the rest waits for the next Feed and this returns true.
  bool Feed(const std::function<bool(const VirtualScreen&)>* done);
  void FeedBytes(std::string_view bytes);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;  // kept open so that the modes can be read after the end
  int pidfd_ = -1;
  bool hung_up_ = false;  // the master read the end: nothing more can come
  bool drained_ = false;  // the child ended and its output has been read
  std::optional<ExitStatus> status_;
  termios final_modes_{};
  int final_pending_input_ = -1;
  bool stalled_ = false;
  long writes_at_stall_ = -1;
  VirtualScreen screen_;
  std::string output_;  // every byte fed to the screen
  std::string unfed_;   // read from the terminal, not fed yet
  bool in_frame_ = false;
};

}  // namespace test_support
