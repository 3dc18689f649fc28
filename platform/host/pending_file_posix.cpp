// PendingFile's system calls on POSIX: O_TMPFILE where the file system has
// it, O_EXCL names that nobody can foresee, fsync, rename, and the checks of
// what the kernel would refuse to replace.

#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/pending_file.h"
#include "platform/host/pending_file_os.h"

// Linux's capabilities and file flags; a POSIX system without them (the
// browser's, under emscripten) has neither to ask about.
#if defined(__linux__)
#include <linux/capability.h>
#include <linux/fs.h>
#endif

namespace platform {
namespace {

// The directory part of a path, "." for a bare name.
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Fills `bytes` from the kernel's generator: false where it has none (the
// browser's system under emscripten declares getrandom but lacks it).
bool KernelRandom(unsigned char* bytes, std::size_t count) {
#if defined(__linux__)
  return ::getrandom(bytes, count, GRND_NONBLOCK) == static_cast<ssize_t>(count);
#else
  (void)bytes, (void)count;
  return false;
#endif
}

// Random letters and digits, from the kernel's generator; where it has none,
// from the clock and the process, which another process cannot foresee to
// the nanosecond either.
std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[8];
  if (!KernelRandom(bytes, sizeof bytes)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t bits = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
                         static_cast<std::uint64_t>(now.tv_sec) ^
                         (static_cast<std::uint64_t>(::getpid()) << 44);
    for (unsigned char& byte : bytes) {
      bits = bits * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(bits >> 56);
    }
  }
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kLetters[bytes[i] % (sizeof kLetters - 1)];
  return suffix;
}

// A name for a temporary file beside `target`: its name, a dot and six
// random characters, so that no other process can lay a link in its way. A
// name too long to take the suffix is cut (never inside a UTF-8 character),
// so that any name the file system takes can be written. A relative name
// gets "./", so that no name handed on starts with '-'.
std::string RandomTemporaryNameFor(const std::string& target) {
  const auto slash = target.rfind('/');
  std::string directory = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  constexpr std::size_t kSuffix = 7;  // ".XXXXXX"
  if (name.size() + kSuffix > NAME_MAX) {
    std::size_t keep = NAME_MAX - kSuffix;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return directory + name + "." + RandomSuffix();
}

// Whether this process may remove or replace another user's file in a
// directory with the sticky bit: the capability to act as any file's owner.
bool MayActAsAnyOwner() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ::geteuid() == 0;
  char buffer[4096];
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer + got, sizeof buffer - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (got == sizeof buffer - 1) break;
  }
  ::close(fd);
  buffer[got] = '\0';
  const char* line = std::strstr(buffer, "\nCapEff:");
  if (line == nullptr) return ::geteuid() == 0;
  const unsigned long long effective = std::strtoull(line + 8, nullptr, 16);
#if defined(CAP_FOWNER)
  return (effective >> CAP_FOWNER) & 1;
#else
  (void)effective;
  return ::geteuid() == 0;
#endif
}

// The append-only and immutable flags of a directory or regular file (chattr
// +a, +i), which forbid removing or replacing what is in it (or it); 0 where
// the file system keeps none, or the file cannot be opened to ask.
bool RefusesChange(const std::string& path) {
#if !defined(FS_IOC_GETFLAGS)
  (void)path;
  return false;
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return known && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
#endif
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

int ReplaceRefusal(const std::string& target) {
  if (target.empty()) return ENOENT;
  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  // A name too long, a directory on the way that is not one or may not be
  // searched: no file can have that name.
  if (!exists && errno != ENOENT) return errno;
  if (exists && S_ISDIR(existing.st_mode)) return EISDIR;
  if (exists && S_ISREG(existing.st_mode)) {
    // Read-only by its mode is read-only for everybody, root included, as a
    // read-only file is on Windows.
    if ((existing.st_mode & 0222) == 0) return EACCES;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    if (RefusesChange(target)) return EPERM;
  }
  // The last step renames a file of this directory over the target: what
  // the kernel would refuse then is refused now.
  const std::string directory = DirectoryOf(target);
  struct stat folder {};
  if (::stat(directory.c_str(), &folder) != 0) return errno;
  if (!S_ISDIR(folder.st_mode)) return ENOTDIR;
  if (RefusesChange(directory)) return EPERM;
  if (exists && (folder.st_mode & S_ISVTX) != 0 && existing.st_uid != ::geteuid() &&
      folder.st_uid != ::geteuid() && !MayActAsAnyOwner())
    return EPERM;
  return 0;
}

std::string PendingFile::PathForChild(int child_fd) const {
  return temp_path_.empty() ? "/proc/self/fd/" + std::to_string(child_fd) : temp_path_;
}

namespace os {

std::string TemporaryNameFor(const std::string& target, int /*attempt*/) {
  return RandomTemporaryNameFor(target);
}

int CreateExclusive(const std::string& name) {
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int CreateNamelessBeside(const std::string& target) {
  // A file linked into a directory by its descriptor: through /proc, or as
  // root.
  if (::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0) {
    const int fd = ::open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  }
  errno = 0;
  return -1;
}

bool NameNameless(int fd, const std::string& target, std::string* name) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string candidate = RandomTemporaryNameFor(target);
    if (LinkNameless(fd, candidate)) {
      *name = std::move(candidate);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool Sync(int fd) {
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  // EINVAL: the file system keeps nothing to flush for this kind of file.
  return r == 0 || errno == EINVAL;
}

int OpenToSync(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

const char* Replace(int* fd, const std::string& from, const std::string& to) {
  if (*fd >= 0 && ::close(std::exchange(*fd, -1)) != 0 && errno != EINTR) return "cannot close";
  if (std::rename(from.c_str(), to.c_str()) != 0) return "cannot replace";
  return nullptr;
}

bool SyncDirectoryOf(const std::string& target) {
  const int directory = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return true;
  const bool synced = Sync(directory);
  const int error_number = errno;
  ::close(directory);
  errno = error_number;
  return synced;
}

void KeepWhenClosed(int /*fd*/) {}

void Close(int fd) { ::close(fd); }

void Remove(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace os
}  // namespace platform
