// The pending files of a run's outputs, on whichever system's PendingFile.

#include "platform/host/pending_file.h"

namespace platform {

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
