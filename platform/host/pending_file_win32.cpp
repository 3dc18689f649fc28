// PendingFile on Windows: always a named temporary beside the target (there
// are no nameless files), created exclusively, flushed with the file's own
// buffers and moved over the target with MoveFileExW, which, unlike
// std::rename there, replaces a file that has the name.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host/exit_cleanup.h"
#include "platform/host/pending_file.h"
#include "platform/host/win32_utf16.h"

namespace platform {
namespace {

bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
         (path.size() >= 2 && path[1] == ':');
}

// Flushes what the file holds to the disk; the descriptor stays open.
bool Sync(int fd) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  if (::FlushFileBuffers(handle)) return true;
  errno = win32::ErrnoOf(::GetLastError());
  return false;
}

}  // namespace

int ReplaceRefusal(const std::string& target) {
  if (target.empty()) return ENOENT;
  struct _stat64 existing {};
  if (::_wstat64(win32::Widen(target).c_str(), &existing) != 0) return 0;
  if ((existing.st_mode & _S_IFMT) == _S_IFDIR) return EISDIR;
  if ((existing.st_mode & _S_IWRITE) == 0) return EACCES;  // the read-only attribute
  return 0;
}

std::optional<PendingFile> PendingFile::Create(const std::string& target, std::string* error) {
  if (const int refusal = ReplaceRefusal(target); refusal != 0) {
    if (error != nullptr) *error = target + ": " + std::strerror(refusal);
    errno = refusal;
    return std::nullopt;
  }
  // A relative name gets "./" so that no name handed on starts with '-'.
  const std::string stem = IsAbsolute(target) ? target : "./" + target;
  const unsigned long long start =
      (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64();
  int error_number = EEXIST;
  for (unsigned attempt = 0; attempt < 100 && error_number == EEXIST; ++attempt) {
    std::string name = stem + ".";
    unsigned long long bits = start * 6364136223846793005ULL + attempt * 1442695040888963407ULL;
    for (int i = 0; i < 6; ++i, bits >>= 5) name += "abcdefghijklmnopqrstuvwxyz012345"[bits & 31];
    const int fd =
        ::_wopen(win32::Widen(name).c_str(),
                 _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      ListTemporary(name);
      return PendingFile(target, name, fd);
    }
    error_number = errno;
  }
  if (error != nullptr) *error = target + ": " + std::strerror(error_number);
  errno = error_number;
  return std::nullopt;
}

std::optional<PendingFile> PendingFile::CreateNameless(const std::string& target,
                                                       std::string* error) {
  auto fail = [&](int error_number) {
    if (error != nullptr) *error = target + ": " + std::strerror(error_number);
    errno = error_number;
    return std::nullopt;
  };
  if (const int refusal = ReplaceRefusal(target); refusal != 0) return fail(refusal);
  return Create(target, error);
}

std::string PendingFile::PathForChild(int) const { return temp_path_; }

void PendingFile::CloseFd() {
  if (fd_ >= 0) ::_close(std::exchange(fd_, -1));
}

bool PendingFile::Commit(std::string* error) {
  if (done_) return false;
  const auto fail = [&](const char* step, int error_number) {
    if (error != nullptr) *error = target_ + ": " + step + ": " + std::strerror(error_number);
    Discard();
    errno = error_number;
    return false;
  };
  // The bytes must be on the disk before the name points at them.
  if (fd_ < 0) {
    const int fd = ::_wopen(win32::Widen(temp_path_).c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return fail("cannot reopen", errno);
    const bool synced = Sync(fd);
    const int error_number = errno;
    ::_close(fd);
    if (!synced) return fail("cannot sync", error_number);
  } else {
    if (!Sync(fd_)) return fail("cannot sync", errno);
    if (::_close(std::exchange(fd_, -1)) != 0) return fail("cannot close", errno);
  }
  if (!::MoveFileExW(win32::Widen(temp_path_).c_str(), win32::Widen(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail("cannot replace", win32::ErrnoOf(::GetLastError()));
  UnlistTemporary(temp_path_);
  done_ = true;
  return true;
}

void PendingFile::Discard() {
  CloseFd();
  if (done_) return;
  done_ = true;
  if (temp_path_.empty()) return;
  ::_wunlink(win32::Widen(temp_path_).c_str());
  UnlistTemporary(temp_path_);
}

}  // namespace platform
