// PendingFile on every system, on the calls of pending_file_os.h, and the
// pending files of a run's outputs built on it.

#include "platform/host/pending_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host/exit_cleanup.h"
#include "platform/host/pending_file_os.h"

namespace platform {
namespace {

// Nothing, with "<target>: <reason>" in *error and the reason in errno.
std::nullopt_t Refused(const std::string& target, int error_number, std::string* error) {
  if (error != nullptr) *error = target + ": " + std::strerror(error_number);
  errno = error_number;
  return std::nullopt;
}

}  // namespace

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(std::exchange(other.fd_, -1)),
      done_(std::exchange(other.done_, true)) {}

PendingFile::~PendingFile() { Discard(); }

std::optional<PendingFile> PendingFile::Create(const std::string& target, std::string* error) {
  if (const int refusal = ReplaceRefusal(target); refusal != 0)
    return Refused(target, refusal, error);
  for (int attempt = 0; attempt < os::kTemporaryNameAttempts; ++attempt) {
    const std::string name = os::TemporaryNameFor(target, attempt);
    // A new file gets what any new file gets from the umask.
    const int fd = os::CreateExclusive(name);
    if (fd >= 0) {
      ListTemporary(name);
      return PendingFile(target, name, fd);
    }
    if (errno != EEXIST) return Refused(target, errno, error);
  }
  return Refused(target, EEXIST, error);
}

std::optional<PendingFile> PendingFile::CreateNameless(const std::string& target,
                                                       std::string* error) {
  if (const int refusal = ReplaceRefusal(target); refusal != 0)
    return Refused(target, refusal, error);
  const int fd = os::CreateNamelessBeside(target);
  if (fd >= 0) return PendingFile(target, "", fd);
  // Only a file system without nameless files gets a named temporary.
  if (errno != 0) return Refused(target, errno, error);
  return Create(target, error);
}

int PendingFile::ReleaseFd() { return std::exchange(fd_, -1); }

void PendingFile::CloseFd() {
  if (fd_ < 0) return;
  // Whoever opens it by name next needs it kept.
  os::KeepWhenClosed(fd_);
  os::Close(std::exchange(fd_, -1));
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
    const int fd = os::OpenToSync(temp_path_);
    if (fd < 0) return fail("cannot reopen", errno);
    const bool synced = os::Sync(fd);
    const int error_number = errno;
    os::Close(fd);
    if (!synced) return fail("cannot sync", error_number);
  } else {
    if (!os::Sync(fd_)) return fail("cannot sync", errno);
    // A nameless file gets a temporary name of its own first, so that it
    // then replaces the target in one step, as a named one does.
    if (temp_path_.empty()) {
      if (!os::NameNameless(fd_, target_, &temp_path_)) return fail("cannot create", errno);
      ListTemporary(temp_path_);
    }
  }
  if (const char* step = os::Replace(&fd_, temp_path_, target_)) return fail(step, errno);
  UnlistTemporary(temp_path_);
  done_ = true;
  // The rename itself reaches the disk with the directory.
  if (!os::SyncDirectoryOf(target_)) {
    const int error_number = errno;
    if (error != nullptr)
      *error = target_ + ": cannot sync its directory: " + std::strerror(error_number);
    errno = error_number;
    return false;
  }
  return true;
}

void PendingFile::Discard() {
  // A descriptor closed here takes the file with it where the system marks
  // it so (Windows); one handed over by name goes by name.
  if (fd_ >= 0) os::Close(std::exchange(fd_, -1));
  if (done_) return;
  done_ = true;
  if (temp_path_.empty()) return;  // nameless: gone with the descriptor
  os::Remove(temp_path_);
  UnlistTemporary(temp_path_);
}

std::optional<std::vector<PendingFile>> CreatePendingFiles(const std::vector<std::string>& targets,
                                                           std::string* error) {
  std::vector<PendingFile> files;
  files.reserve(targets.size());
  for (const std::string& target : targets) {
    std::optional<PendingFile> file = PendingFile::CreateNameless(target, error);
    if (!file) return std::nullopt;
    files.push_back(std::move(*file));
  }
  return files;
}

bool CommitIfWritten(PendingFile& file, bool written, std::string* error) {
  if (written) return file.Commit(error);
  file.Discard();
  return false;
}

bool CanCreate(const std::string& target, std::string* error) {
  std::optional<PendingFile> file = PendingFile::CreateNameless(target, error);
  if (!file) return false;
  file->Discard();
  return true;
}

}  // namespace platform
