/*
 * Writes a text file through a fixed buffer to a POSIX descriptor. The constructor blocks four
 * signals and opens the file; Write fills the buffer, Flush empties it and Close ends the output.
 * The first failure sticks, and later writes are dropped.
 */
#include "platform/dos_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::string FileService::PathOf(std::string_view name) const {
  if (directory_.empty() || directory_ == ".") return std::string(name);
  return directory_ + "/" + std::string(name);
}

TextFileWriter::TextFileWriter(const FileService& files, std::string_view name)
    : path_(files.PathOf(name)) {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&held, sig);
  mask_saved_ = sigprocmask(SIG_BLOCK, &held, &saved_mask_) == 0;

  do {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) Fail("cannot create", errno);
}

TextFileWriter::~TextFileWriter() {
  // Closing comes first, since a signal held until now may end the process once the mask is
  // restored.
  Close();
  if (mask_saved_) sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
}

void TextFileWriter::Fail(const char* what, int error_number) {
  failed_ = true;
  if (error_.empty()) error_ = path_ + ": " + what + ": " + std::strerror(error_number);
}

void TextFileWriter::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || failed_) return;
  for (std::uint8_t b : bytes) {
    // A full buffer waits for the next byte: 1024 bytes stay here, the 1025th flushes them.
    if (used_ == buffer_.size()) Flush();
    if (failed_) return;
    buffer_[used_++] = b;
  }
}

void TextFileWriter::WriteLine(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kCrLf[] = {13, 10};
  Write(bytes);
  Write(kCrLf);
}

void TextFileWriter::Flush() {
  std::size_t done = 0;
  while (done < used_ && !failed_) {
    // After a short write the loop resumes: 1000 of 1024 taken leaves 24 at offset 1000.
    ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail("write failed", errno);
    } else if (n == 0) {
      Fail("write failed", ENOSPC);
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  used_ = 0;
}

bool TextFileWriter::Close() {
  if (fd_ < 0) return !failed_;
  Flush();
  // Not retried on EINTR: the descriptor may already be released and its number reused.
  if (::close(fd_) != 0 && errno != EINTR) Fail("close failed", errno);
  fd_ = -1;
  return !failed_;
}

}  // namespace platform
