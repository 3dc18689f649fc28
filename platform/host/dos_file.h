#pragma once
// DOS file services behind a buffered text-file writer: create or replace a
// file, write, close. Lines end with CR LF. Failures are recorded with the
// system's reason rather than thrown, so the caller decides what to do.
//
// The file is written the way careful programs write: into a temporary file
// in the same directory, flushed to the disk and renamed over the name on
// Close. A failed or interrupted write leaves the earlier file of that name
// as it was and no part of the new one.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/pending_file.h"
#include "platform/host/signals.h"

namespace platform {

// The directory files are created in: the current one in normal runs.
class FileService {
 public:
  explicit FileService(std::string directory = ".") : directory_(std::move(directory)) {}
  std::string PathOf(std::string_view name) const;

  // Told of every file a writer is done with, before the writer lets the
  // held-back signals through: its path, and empty or the reason it was not
  // written. The host shows where the file went (a window's title).
  std::function<void(const std::string& path, const std::string& error)> on_done;

  // Makes the pending file of `name` now, before the run, so that a name
  // that cannot be written is refused before anything is shown; the writer
  // that creates `name` later writes into it. False, with "<path>: cannot
  // create: <reason>" in *error, when the file could not be created.
  bool Reserve(std::string_view name, std::string* error);
  // The file reserved for `name`, handed over once; nothing when none is.
  std::optional<PendingFile> TakeReserved(std::string_view name);

 private:
  std::string directory_;
  std::vector<std::pair<std::string, std::optional<PendingFile>>> reserved_;
};

class TextFileWriter {
 public:
  // Starts the file. An existing file of that name that the user may not
  // write (a read-only file, a directory) is refused, as creating it would be
  // by DOS; anything else of that name (a symbolic link, a FIFO, a device) is
  // replaced on Close, never opened. While the writer is open, the signals
  // that end or suspend the program from outside are held back, so that an
  // interrupted run leaves no temporary file behind.
  TextFileWriter(FileService& files, std::string_view name);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Buffered; after a failed write the rest of the output is dropped.
  void Write(std::span<const std::uint8_t> bytes);
  void WriteLine(std::span<const std::uint8_t> bytes);
  // Flushes, syncs and renames the file over its name. True when every byte
  // reached the file; on false the earlier file is untouched and the
  // temporary is gone. A writer destroyed without Close discards its file.
  bool Close();
  // The first failure, as "<path>: <reason>"; empty when there was none.
  const std::string& error() const { return error_; }

 private:
  void Flush();
  void Fail(const char* what, int error_number);

  std::string path_;
  std::function<void(const std::string&, const std::string&)> on_done_;
  bool written_ = false;
  // The signals that end or stop the program from outside, held back while
  // the writer is open (before the file is made, released after the pending
  // file is gone). The faults a program raises itself cannot be held, and
  // SIGKILL and SIGSTOP never can.
  SignalHold hold_;
  std::optional<PendingFile> pending_;
  int fd_ = -1;
  bool failed_ = false;
  std::array<std::uint8_t, 1024> buffer_{};
  std::size_t used_ = 0;
  std::string error_;
};

}  // namespace platform
