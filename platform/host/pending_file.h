#pragma once
// A file written under a temporary name in the directory of its target and
// renamed to the target only once it is complete and on the disk, so that a
// failed or cut-off run never leaves a half-written file under the name the
// user asked for, nor destroys the file that had that name before. The rename
// replaces whatever has the target's name (a symbolic link is replaced, never
// followed); nothing outside the target's directory is touched.
//
// A nameless pending file (CreateNameless) goes further where the file
// system allows: it has no name at all until it is complete (O_TMPFILE in
// the target's directory), so that however the process ends, even by
// SIGKILL, nothing is left; elsewhere it is the named temporary. Named
// temporaries are listed for removal when a signal or exit() ends the run
// (platform/host/exit_cleanup.h).

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Why `target` cannot be replaced by a file made beside it, as an errno
// value; 0 when it can. A directory of that name (EISDIR) or a file its mode
// makes read-only (EACCES, root included) is refused, as DOS refused
// creating them; so is what the last step, the rename, would be refused:
// another user's file in a shared directory with the sticky bit, an
// append-only or immutable directory or file (EPERM). Anything else of that
// name (a symbolic link, a FIFO, a device) is replaced, never opened.
int ReplaceRefusal(const std::string& target);

class PendingFile {
 public:
  // Creates the temporary file (empty, with the permissions a new file gets
  // from the umask) under a name no other process can foresee. Nothing, with
  // the reason in *error and errno, when the target is refused
  // (ReplaceRefusal) or its directory does not take the file.
  static std::optional<PendingFile> Create(const std::string& target, std::string* error);
  // The same without a name until Commit where the file system allows.
  static std::optional<PendingFile> CreateNameless(const std::string& target, std::string* error);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  ~PendingFile();  // removes the temporary file unless committed

  // The open descriptor of the temporary file; -1 once released or closed.
  int fd() const { return fd_; }
  // Hands the descriptor over to somebody who closes it.
  int ReleaseFd();
  // Closes the descriptor if still held.
  void CloseFd();
  // The temporary file's name, never starting with '-'; empty for a
  // nameless file.
  const std::string& temp_path() const { return temp_path_; }
  // A name under which another process that inherits the descriptor as
  // `child_fd` opens this same file; never starting with '-'.
  std::string PathForChild(int child_fd) const;
  const std::string& target() const { return target_; }

  // Flushes the file to the disk, closes the descriptor if held, renames the
  // file to the target and flushes the directory. On failure the temporary
  // file is removed, *error says "<target>: <step that failed>: <reason>"
  // and errno holds the reason.
  bool Commit(std::string* error);
  // Closes the descriptor if held and removes the temporary file.
  void Discard();

 private:
  PendingFile(std::string target, std::string temp_path, int fd)
      : target_(std::move(target)), temp_path_(std::move(temp_path)), fd_(fd) {}

  std::string target_;
  std::string temp_path_;
  int fd_;
  bool done_ = false;
};

// The pending files of a run's outputs, made before the run starts so that a
// name that cannot be written is refused before anything is shown. Nothing,
// with "<target>: <reason>" in *error, when one of them cannot be made (those
// made already are discarded).
std::optional<std::vector<PendingFile>> CreatePendingFiles(const std::vector<std::string>& targets,
                                                           std::string* error);

// Commits `file` when `written`, else discards it. False, with the reason in
// *error (as set by the writer, or by Commit), when the file is not in place.
bool CommitIfWritten(PendingFile& file, bool written, std::string* error);

// Whether a file can be made under `target` now (its directory takes a new
// file, and ReplaceRefusal allows it), for an output that a library opens by
// name later: checked before the run, so that the run is refused at once.
bool CanCreate(const std::string& target, std::string* error);

}  // namespace platform
