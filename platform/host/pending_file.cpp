#include "platform/host/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/exit_cleanup.h"

namespace platform {

std::optional<PendingFile> PendingFile::Create(const std::string& target, std::string* error) {
  // A relative name gets "./" so that no name handed on starts with '-'.
  std::string name = target;
  if (!name.empty() && name[0] != '/') name = "./" + name;
  name += ".XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = target + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // mkstemp makes the file private; a recording gets what any new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ListTemporary(buffer.data());
  return PendingFile(target, std::string(buffer.data()), fd);
}

namespace {

// Gives the file behind `fd`, which has no name, the name `path`; fails
// with EEXIST when something has that name.
bool LinkNameless(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  // No /proc: the descriptor itself (a privilege that root has).
  return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

std::string DirectoryOf(const std::string& path);

}  // namespace

std::optional<PendingFile> PendingFile::CreateNameless(const std::string& target,
                                                       std::string* error) {
  auto fail = [&](int error_number) {
    if (error != nullptr) *error = target + ": " + std::strerror(error_number);
    return std::nullopt;
  };
  if (target.empty()) return fail(ENOENT);
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return fail(EISDIR);
  if (::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0) {
    const int fd = ::open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return PendingFile(target, "", fd);
    // Only a file system without nameless files gets a named temporary.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(errno);
  }
  return Create(target, error);
}

std::string PendingFile::PathForChild(int child_fd) const {
  return temp_path_.empty() ? "/proc/self/fd/" + std::to_string(child_fd) : temp_path_;
}

void PendingFile::CloseFd() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

namespace {

// fsync that goes on through EINTR; EINVAL means the file system keeps
// nothing to flush for this kind of file.
bool Sync(int fd) {
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 || errno == EINVAL;
}

// The directory part of a path, "." for a bare name.
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool PendingFile::Commit(std::string* error) {
  if (done_) return false;
  const auto fail = [&](int error_number) {
    if (error != nullptr) *error = target_ + ": " + std::strerror(error_number);
    Discard();
    errno = error_number;
    return false;
  };
  // The bytes must be on the disk before the name points at them.
  if (fd_ < 0) {
    const int fd = ::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    const bool synced = Sync(fd);
    const int error_number = errno;
    ::close(fd);
    if (!synced) return fail(error_number);
  } else {
    if (!Sync(fd_)) return fail(errno);
    if (temp_path_.empty()) {
      // A nameless file gets a temporary name of its own first, so that it
      // then replaces the target in one step, as a named one does.
      std::string stem = target_[0] == '/' ? target_ : "./" + target_;
      for (int attempt = 0; temp_path_.empty() && attempt < 100; ++attempt) {
        std::string name = stem + "." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        if (LinkNameless(fd_, name)) {
          temp_path_ = name;
          ListTemporary(temp_path_);
        } else if (errno != EEXIST) {
          return fail(errno);
        }
      }
      if (temp_path_.empty()) return fail(EEXIST);
    }
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return fail(errno);
  }
  if (std::rename(temp_path_.c_str(), target_.c_str()) != 0) return fail(errno);
  UnlistTemporary(temp_path_);
  done_ = true;
  // The rename itself reaches the disk with the directory.
  const int directory = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    const bool synced = Sync(directory);
    const int error_number = errno;
    ::close(directory);
    if (!synced) {
      if (error != nullptr) *error = target_ + ": " + std::strerror(error_number);
      errno = error_number;
      return false;
    }
  }
  return true;
}

void PendingFile::Discard() {
  CloseFd();
  if (done_) return;
  done_ = true;
  if (temp_path_.empty()) return;  // nameless: gone with the descriptor
  ::unlink(temp_path_.c_str());
  UnlistTemporary(temp_path_);
}

}  // namespace platform
