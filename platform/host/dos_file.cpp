/*
 * Output travels from Write through a 1024-byte buffer and Flush into a pending file, which takes
 * the final name only when Close commits it. That pending file is either one FileService made
 * earlier through Reserve or one the writer's constructor creates. A failure sticks: later writes
 * do nothing, and Close discards instead of committing.
 */
#include "platform/host/dos_file.h"

#include <cerrno>
#include <cstring>

#include "platform/host/dos_file_os.h"

namespace platform {

std::string FileService::PathOf(std::string_view name) const {
  if (directory_.empty() || directory_ == ".") return std::string(name);
  return directory_ + "/" + std::string(name);
}

bool FileService::Reserve(std::string_view name, std::string* error) {
  const std::string path = PathOf(name);
  if (auto file = PendingFile::CreateNameless(path, nullptr)) {
    reserved_.emplace_back(std::string(name), std::move(*file));
    return true;
  }
  if (error != nullptr) *error = path + ": cannot create: " + std::strerror(errno);
  return false;
}

std::optional<PendingFile> FileService::TakeReserved(std::string_view name) {
  for (auto& [reserved_name, reserved] : reserved_) {
    if (reserved_name != name || !reserved) continue;
    std::optional<PendingFile> file(std::move(reserved));
    // Moving out of an optional leaves it engaged, so without this reset a second call would hand
    // over the emptied file.
    reserved.reset();
    return file;
  }
  return std::nullopt;
}

TextFileWriter::TextFileWriter(FileService& files, std::string_view name)
    : path_(files.PathOf(name)), on_done_(files.on_done), hold_(SignalGroup::kFromOutside) {
  // What has the name now decides, whether or not a file was reserved.
  if (const int refusal = ReplaceRefusal(path_); refusal != 0) {
    Fail("cannot create", refusal);
    return;
  }
  if (auto reserved = files.TakeReserved(name)) {
    pending_.emplace(std::move(*reserved));
  } else if (auto created = PendingFile::Create(path_, nullptr)) {
    pending_.emplace(std::move(*created));
  }
  if (!pending_) {
    Fail("cannot create", errno);
    return;
  }
  fd_ = pending_->fd();
  os::KeepPermissions(fd_, path_);
}

TextFileWriter::~TextFileWriter() {
  if (pending_) pending_->Discard();
  // Runs before the members are destroyed, so hold_ still keeps the signals back during the
  // callback.
  if (on_done_) on_done_(path_, written_ ? std::string() : error_.empty() ? "not written" : error_);
}

void TextFileWriter::Fail(const char* what, int error_number) {
  failed_ = true;
  if (error_.empty()) error_ = path_ + ": " + what + ": " + std::strerror(error_number);
}

void TextFileWriter::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || failed_) return;
  for (std::uint8_t b : bytes) {
    // A full buffer is flushed only when another byte arrives: byte 1025 sends the first 1024.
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
    // A short write continues where it stopped: if 1000 of 1024 bytes go out, the next call asks
    // for 24.
    const long n = os::WriteSome(fd_, buffer_.data() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail("write failed", errno);
    } else if (n == 0) {
      // A zero return sets no errno, so a reason is supplied; failing also ends the loop.
      Fail("write failed", ENOSPC);
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  used_ = 0;
}

bool TextFileWriter::Close() {
  // Reached after a failed constructor (false) or on a repeated Close, which returns the earlier
  // result.
  if (!pending_) return !failed_;
  Flush();
  fd_ = -1;
  if (failed_) {
    pending_->Discard();
  } else if (std::string why; !pending_->Commit(&why)) {
    failed_ = true;
    if (error_.empty()) error_ = why;
  }
  pending_.reset();
  written_ = !failed_;
  return !failed_;
}

}  // namespace platform
