#include "platform/capture/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/capture/exit_cleanup.h"

namespace platform {
namespace {

std::string Reason(const std::string& target, int error_number) {
  return target + ": " + std::strerror(error_number);
}

// The directory a file named `target` goes in.
std::string DirectoryOf(const std::string& target) {
  const auto slash = target.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return target.substr(0, slash);
}

// A name of the form TARGET.XXXXXX that nothing has, made by `make` (which
// creates something under it and fails with EEXIST when the name is taken).
// A relative name gets "./" so that no name handed on starts with '-'.
template <typename Make>
std::optional<std::string> UniqueName(const std::string& target, Make make, int* error_number) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  const std::string stem = (target[0] == '/' ? target : "./" + target) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    if (make(name)) return name;
    if (errno != EEXIST) break;
  }
  *error_number = errno;
  return std::nullopt;
}

// Gives the file behind `fd`, which has no name, the name `path`; fails
// with EEXIST when something has that name.
bool LinkNameless(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  // No /proc: the descriptor itself (a privilege that root has).
  return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

std::optional<PendingFile> PendingFile::Create(const std::string& target, std::string* error) {
  auto fail = [&](int error_number) {
    if (error != nullptr) *error = Reason(target, error_number);
    return std::nullopt;
  };
  if (target.empty()) return fail(ENOENT);
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return fail(EISDIR);

  const bool proc_reachable = ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0;
  if (proc_reachable) {
    const int fd = ::open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return PendingFile(target, "", fd);
    // Only a file system without unnamed files gets a named temporary.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(errno);
  }
  int fd = -1;
  int error_number = 0;
  const auto name = UniqueName(
      target,
      [&fd](const std::string& candidate) {
        fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
      },
      &error_number);
  if (!name) return fail(error_number);
  ListTemporary(*name);
  return PendingFile(target, *name, fd);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(std::exchange(other.fd_, -1)),
      done_(std::exchange(other.done_, true)) {}

PendingFile::~PendingFile() { Discard(); }

std::string PendingFile::PathForChild(int child_fd) const {
  return temp_path_.empty() ? "/proc/self/fd/" + std::to_string(child_fd) : temp_path_;
}

bool PendingFile::Commit(std::string* error) {
  if (done_) return false;
  auto fail = [&](int error_number) {
    if (error != nullptr) *error = Reason(target_, error_number);
    Discard();
    return false;
  };
  if (::fsync(fd_) != 0 && errno != EINVAL) return fail(errno);
  if (temp_path_.empty()) {
    // Straight under the target's name when it is free; else under a name
    // of its own, then renamed over the target in one step.
    if (!LinkNameless(fd_, target_)) {
      if (errno != EEXIST) return fail(errno);
      int error_number = 0;
      const auto name = UniqueName(
          target_, [this](const std::string& candidate) { return LinkNameless(fd_, candidate); },
          &error_number);
      if (!name) return fail(error_number);
      temp_path_ = *name;
      ListTemporary(temp_path_);
    }
  }
  if (!temp_path_.empty() && std::rename(temp_path_.c_str(), target_.c_str()) != 0)
    return fail(errno);
  if (!temp_path_.empty()) UnlistTemporary(temp_path_);
  ::close(std::exchange(fd_, -1));
  done_ = true;
  return true;
}

void PendingFile::Discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (done_) return;
  done_ = true;
  if (temp_path_.empty()) return;
  ::unlink(temp_path_.c_str());
  UnlistTemporary(temp_path_);
}

}  // namespace platform
