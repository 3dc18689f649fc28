#include "platform/capture/pending_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

std::optional<PendingFile> PendingFile::Create(const std::string& target, std::string* error) {
  // A relative name gets "./" so that no name handed on starts with '-'.
  std::string name = target;
  if (!name.empty() && name[0] != '/') name = "./" + name;
  name += ".XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = ::mkstemp(buffer.data());
  if (fd < 0) {
    if (error != nullptr) *error = target + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // mkstemp makes the file private; a recording gets what any new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return PendingFile(target, std::string(buffer.data()), fd);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(std::exchange(other.fd_, -1)),
      done_(std::exchange(other.done_, true)) {}

PendingFile::~PendingFile() { Discard(); }

int PendingFile::ReleaseFd() { return std::exchange(fd_, -1); }

void PendingFile::CloseFd() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool PendingFile::Commit(std::string* error) {
  if (done_) return false;
  CloseFd();
  if (std::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    if (error != nullptr) *error = target_ + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  done_ = true;
  return true;
}

void PendingFile::Discard() {
  CloseFd();
  if (done_) return;
  ::unlink(temp_path_.c_str());
  done_ = true;
}

}  // namespace platform
