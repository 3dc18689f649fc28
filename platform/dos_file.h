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
#include <csignal>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/pending_file.h"

namespace platform {

// The directory files are created in: the current one in normal runs.
class FileService {
 public:
  explicit FileService(std::string directory = ".") : directory_(std::move(directory)) {}
  std::string PathOf(std::string_view name) const;

 private:
  std::string directory_;
};

class TextFileWriter {
 public:
  // Starts the file. An existing file of that name that the user may not
  // write (a read-only file, a directory) is refused, as creating it would be
  // by DOS; anything else of that name (a symbolic link, a FIFO, a device) is
  // replaced on Close, never opened. While the writer is open, the signals
  // that end or suspend the program from outside are held back, so that an
  // interrupted run leaves no temporary file behind.
  TextFileWriter(const FileService& files, std::string_view name);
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
  std::optional<PendingFile> pending_;
  int fd_ = -1;
  bool failed_ = false;
  std::array<std::uint8_t, 1024> buffer_{};
  std::size_t used_ = 0;
  std::string error_;
#ifndef _WIN32
  sigset_t saved_mask_{};
  bool mask_saved_ = false;
#endif
};

}  // namespace platform
