// What PendingFile is on every system, and the pending files of a run's
// outputs built on it.

#include <utility>

#include "platform/host/pending_file.h"

namespace platform {

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(std::exchange(other.fd_, -1)),
      done_(std::exchange(other.done_, true)) {}

PendingFile::~PendingFile() { Discard(); }

// The caller owns the descriptor from here on. fd_ becomes -1, so a second call returns -1.
int PendingFile::ReleaseFd() { return std::exchange(fd_, -1); }

std::optional<std::vector<PendingFile>> CreatePendingFiles(const std::vector<std::string>& targets,
                                                           std::string* error) {
  std::vector<PendingFile> files;
  files.reserve(targets.size());
  for (const std::string& target : targets) {
    std::optional<PendingFile> file = PendingFile::CreateNameless(target, error);
    // The files made so far are destroyed with the vector and so discarded: the caller gets one
    // per target, in order, or none. No targets give an empty vector, not nullopt.
    if (!file) return std::nullopt;
    files.push_back(std::move(*file));
  }
  return files;
}

bool CommitIfWritten(PendingFile& file, bool written, std::string* error) {
  if (written) return file.Commit(error);
  // *error stays as the caller left it, since the failed write is the caller's to report.
  file.Discard();
  return false;
}

bool CanCreate(const std::string& target, std::string* error) {
  // Tries the real creation and throws the result away without a commit.
  std::optional<PendingFile> file = PendingFile::CreateNameless(target, error);
  if (!file) return false;
  file->Discard();
  return true;
}

}  // namespace platform
