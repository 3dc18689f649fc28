#pragma once
// The mode 13h screen drawn into a terminal with libchafa: as Unicode block
// symbols in coloured character cells, or as sixel or kitty graphics where
// the terminal takes them, sized to the terminal (4:3, centred) on its
// alternate screen, with the cursor hidden.
//
// The PC's 70 Hz clock never waits for the terminal. A frame is drawn at most
// once every frame interval, and not while the previous one is still being
// converted (by chafa, on a thread of its own) or its bytes are still going
// out: those are written on the program's thread, only as fast as the
// terminal takes them, a row at a time between retraces. The frames
// meanwhile are dropped.
//
// Keys: the terminal's input is never read. The first key seen waiting is
// all the intro needs to end, and every key typed, that one too, stays in the
// terminal's input for the shell.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/chafa/frame_pacer.h"
#include "platform/chafa/terminal_picture.h"
#include "platform/pc/clock.h"
#include "platform/pc/vga_display.h"
#include "platform/terminal/terminal_session.h"

namespace platform {

// Two retraces: 35.04 frames a second, every other frame of the PC's.
inline constexpr Micros kTerminalFrameInterval =
    static_cast<Micros>(2 * 1'000'000 / kRetraceHz + 0.5);

struct ChafaDisplayOptions {
  PictureFormat format;
  Micros frame_interval = kTerminalFrameInterval;
};

// The keyboard event given for a key seen waiting in the terminal's input:
// a press that the BIOS stores as 0 (the key itself stays unread).
inline constexpr KeyEvent kWaitingKey{0x00, 0x00};

class ChafaDisplay final : public VgaDisplay {
 public:
  // Draws on the session's output terminal and reads keys from its input.
  ChafaDisplay(TerminalSession& session, Clock& clock, ChafaDisplayOptions options);
  ~ChafaDisplay() override;
  ChafaDisplay(const ChafaDisplay&) = delete;
  ChafaDisplay& operator=(const ChafaDisplay&) = delete;

  // Back in text mode the last frame is written out in full.
  void ModeSet(std::uint8_t mode) override;
  void Present(std::span<const std::uint8_t, kFrameBytes> frame,
               std::span<const std::uint8_t, kDacBytes> dac) override;
  void TakeKeyEvents(std::deque<KeyEvent>& out) override;

  // Writes what is left of the last frame drawn, however long that takes.
  void Finish();

  const FramePacer& pacer() const { return pacer_; }
  std::uint64_t bytes_written() const { return bytes_written_; }

 private:
  struct Chafa;  // the library's objects, kept out of this header

  void Configure();
  // Gives the frame to the converting thread.
  void StartFrame(std::span<const std::uint8_t, kFrameBytes> frame,
                  std::span<const std::uint8_t, kDacBytes> dac);
  // Takes a converted frame to be written, if there is one; with `wait`,
  // waits for the one being converted.
  void CollectFrame(bool wait);
  // Writes waiting bytes, a piece at a time; with `wait` all of them, else
  // only while the terminal takes more without waiting.
  void WriteWaiting(bool wait);
  bool busy() const { return converting_ || written_ < pending_.size(); }

  // The converting thread: a frame to terminal bytes, cut after each row.
  void ConvertLoop();
  void Convert();

  TerminalSession& session_;
  Clock& clock_;
  ChafaDisplayOptions options_;
  FramePacer pacer_;
  Chafa* chafa_ = nullptr;
  bool configured_ = false;
  bool entered_ = false;
  bool key_seen_ = false;
  bool converting_ = false;        // a frame was given and not yet collected
  std::string pending_;            // the frame being written
  std::vector<std::size_t> cuts_;  // where its pieces end
  std::size_t written_ = 0;
  std::size_t next_cut_ = 0;
  std::uint64_t bytes_written_ = 0;

  // Shared with the converting thread, under `mutex_`.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool job_ = false;   // a frame waits to be converted
  bool done_ = false;  // a frame has been converted
  bool stop_ = false;
  CellBox box_;
  std::array<std::uint8_t, kFrameBytes> frame_{};
  std::array<std::uint8_t, kDacBytes> dac_{};
  std::vector<std::uint8_t> rgb_;
  std::string converted_;
  std::vector<std::size_t> converted_cuts_;
  std::thread converter_;
};

}  // namespace platform
