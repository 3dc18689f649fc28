#include "platform/host/dos_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>

#include "platform/host/exit_cleanup.h"
#include "platform/host/win32_utf16.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

std::string FileService::PathOf(std::string_view name) const {
  if (directory_.empty() || directory_ == ".") return std::string(name);
  return directory_ + "/" + std::string(name);
}

namespace {

#ifdef _WIN32
using FileStatus = struct _stat64;

// What has the name now decides whether the user may replace it: 0, or the
// reason creating it is refused (a directory; a read-only file, as DOS
// refuses it). `existing` gets what has the name.
int RefusalOf(const std::string& path, FileStatus& existing) {
  existing = {};
  if (::_wstat64(win32::Widen(path).c_str(), &existing) != 0) return 0;
  if ((existing.st_mode & _S_IFMT) == _S_IFDIR) return EISDIR;
  if ((existing.st_mode & _S_IWRITE) == 0) return EACCES;
  return 0;
}

// A new file gets its permissions from the directory on Windows.
void KeepPermissions(int /*fd*/, const FileStatus& /*existing*/) {}

long WriteSome(int fd, const std::uint8_t* bytes, std::size_t count) {
  return ::_write(fd, bytes, static_cast<unsigned>(count));
}
#else
using FileStatus = struct stat;

// What has the name now decides whether the user may replace it: 0, or the
// reason creating it is refused. `existing` gets what has the name.
int RefusalOf(const std::string& path, FileStatus& existing) {
  existing = {};
  if (::lstat(path.c_str(), &existing) != 0) return 0;
  if (S_ISDIR(existing.st_mode)) return EISDIR;
  if (S_ISREG(existing.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return errno;
  return 0;
}

// A file that replaces one keeps that file's permissions.
void KeepPermissions(int fd, const FileStatus& existing) {
  if (S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);
}

long WriteSome(int fd, const std::uint8_t* bytes, std::size_t count) {
  return ::write(fd, bytes, count);
}
#endif

}  // namespace

bool FileService::Reserve(std::string_view name, std::string* error) {
  const std::string path = PathOf(name);
  FileStatus existing{};
  int refusal = RefusalOf(path, existing);
  if (refusal == 0) {
    if (auto file = PendingFile::CreateNameless(path, nullptr)) {
      reserved_.emplace_back(std::string(name), std::move(*file));
      return true;
    }
    refusal = errno;
  }
  if (error != nullptr) *error = path + ": cannot create: " + std::strerror(refusal);
  return false;
}

std::optional<PendingFile> FileService::TakeReserved(std::string_view name) {
  for (auto& [reserved_name, reserved] : reserved_) {
    if (reserved_name != name || !reserved) continue;
    std::optional<PendingFile> file(std::move(reserved));
    reserved.reset();
    return file;
  }
  return std::nullopt;
}

TextFileWriter::TextFileWriter(FileService& files, std::string_view name)
    : path_(files.PathOf(name)), on_done_(files.on_done), hold_(SignalGroup::kFromOutside) {
#ifdef _WIN32
  // The console's events are held back as signals are elsewhere; one that
  // ends the program anyway (a close that waited its limit) removes the
  // temporary file.
  CleanUpOnEndingSignals();
#endif
  FileStatus existing{};
  if (const int refusal = RefusalOf(path_, existing); refusal != 0) {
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
  KeepPermissions(fd_, existing);
}

TextFileWriter::~TextFileWriter() {
  if (pending_) pending_->Discard();
  if (on_done_) on_done_(path_, written_ ? std::string() : error_.empty() ? "not written" : error_);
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
    const long n = WriteSome(fd_, buffer_.data() + done, used_ - done);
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
  if (!pending_) return !failed_;
  Flush();
  fd_ = -1;
  if (failed_) {
    pending_->Discard();
  } else if (!pending_->Commit(nullptr)) {
    Fail("write failed", errno);
  }
  pending_.reset();
  written_ = !failed_;
  return !failed_;
}

}  // namespace platform
