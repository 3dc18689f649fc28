// The DOS file writer's system calls on POSIX.

#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/dos_file_os.h"

namespace platform::os {

void KeepPermissions(int fd, const std::string& path) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    ::fchmod(fd, existing.st_mode & 07777);
}

long WriteSome(int fd, const std::uint8_t* bytes, std::size_t count) {
  return ::write(fd, bytes, count);
}

}  // namespace platform::os
