#pragma once
// A file written out of sight and put under its target's name only once it is
// complete, so that a failed or cut-off run never leaves a half-written file
// under the name the user asked for, nor a temporary beside it.
//
// Where the file system allows, the file has no name at all until it is
// complete (O_TMPFILE in the target's directory): however the process ends,
// even by SIGKILL, nothing is left. Elsewhere it is a temporary file
// "TARGET.XXXXXX" beside the target, listed for removal when a signal or
// exit() ends the run (platform/capture/exit_cleanup.h).

#include <optional>
#include <string>

namespace platform {

class PendingFile {
 public:
  // Makes the file (empty, with the permissions a new file gets from the
  // umask). Nothing, with the target and the reason in *error, when the
  // target's directory does not take it or the target is a directory.
  static std::optional<PendingFile> Create(const std::string& target, std::string* error);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  ~PendingFile();  // discards the file unless committed

  // The open descriptor of the file, held until Commit or Discard.
  int fd() const { return fd_; }
  // A name under which another process that inherits the descriptor as
  // `child_fd` opens this same file; never starting with '-'.
  std::string PathForChild(int child_fd) const;
  const std::string& target() const { return target_; }

  // Flushes the file to the disk and puts it under the target's name,
  // replacing what was there. False, with the target and the reason in
  // *error, when that fails; the file is then discarded.
  bool Commit(std::string* error);
  // Closes the descriptor and removes the file.
  void Discard();

 private:
  PendingFile(std::string target, std::string temp_path, int fd)
      : target_(std::move(target)), temp_path_(std::move(temp_path)), fd_(fd) {}

  std::string target_;
  std::string temp_path_;  // empty for a file without a name
  int fd_;
  bool done_ = false;
};

}  // namespace platform
