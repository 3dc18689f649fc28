// The DOS file writer on Windows: the same buffered writer on a pending
// file. A read-only file or a directory of that name is refused as DOS
// refuses it. An interrupted run leaves no temporary: the console events
// that end the program (Ctrl+C, Ctrl+Break, the console closed) remove it
// (platform/exit_cleanup.h), and the earlier file stays as it was.

#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_file.h"
#include "platform/exit_cleanup.h"
#include "platform/win32/utf16.h"

namespace platform {

std::string FileService::PathOf(std::string_view name) const {
  if (directory_.empty() || directory_ == ".") return std::string(name);
  return directory_ + "/" + std::string(name);
}

TextFileWriter::TextFileWriter(const FileService& files, std::string_view name)
    : path_(files.PathOf(name)) {
  CleanUpOnEndingSignals();
  struct _stat64 existing {};
  if (::_wstat64(win32::Widen(path_).c_str(), &existing) == 0) {
    if ((existing.st_mode & _S_IFMT) == _S_IFDIR) {
      Fail("cannot create", EISDIR);
      return;
    }
    if ((existing.st_mode & _S_IWRITE) == 0) {
      Fail("cannot create", EACCES);
      return;
    }
  }
  if (auto created = PendingFile::Create(path_, nullptr)) pending_.emplace(std::move(*created));
  if (!pending_) {
    Fail("cannot create", errno);
    return;
  }
  fd_ = pending_->fd();
}

TextFileWriter::~TextFileWriter() {
  if (pending_) pending_->Discard();
}

void TextFileWriter::Fail(const char* what, int error_number) {
  failed_ = true;
  if (error_.empty()) error_ = path_ + ": " + what + ": " + std::strerror(error_number);
}

void TextFileWriter::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || failed_) return;
  for (std::uint8_t b : bytes) {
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
    const int n = ::_write(fd_, buffer_.data() + done, static_cast<unsigned>(used_ - done));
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
  if (!pending_) return !failed_;
  Flush();
  fd_ = -1;
  if (failed_) {
    pending_->Discard();
  } else if (!pending_->Commit(nullptr)) {
    Fail("write failed", errno);
  }
  pending_.reset();
  return !failed_;
}

}  // namespace platform
