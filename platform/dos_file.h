#pragma once
// DOS file services behind a buffered text-file writer: create or truncate a
// file, write, close. Lines end with CR LF. Failures are recorded with the
// system's reason rather than thrown, so the caller decides what to do.

#include <array>
#include <csignal>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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
  // Creates the file, or truncates an existing one. While the writer is open,
  // the signals that end or suspend the program are held back, so that no
  // file is left half written by an interrupted run.
  TextFileWriter(const FileService& files, std::string_view name);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Buffered; after a failed write the rest of the output is dropped.
  void Write(std::span<const std::uint8_t> bytes);
  void WriteLine(std::span<const std::uint8_t> bytes);
  // Flushes and closes. True when every byte reached the file.
  bool Close();
  // The first failure, as "<path>: <reason>"; empty when there was none.
  const std::string& error() const { return error_; }

 private:
  void Flush();
  void Fail(const char* what, int error_number);

  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
  std::array<std::uint8_t, 1024> buffer_{};
  std::size_t used_ = 0;
  std::string error_;
  sigset_t saved_mask_{};
  bool mask_saved_ = false;
};

}  // namespace platform
