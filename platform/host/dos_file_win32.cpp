// The DOS file writer's system calls on Windows, where a new file gets its
// permissions from its directory.

#include <io.h>

#include "platform/host/dos_file_os.h"

namespace platform::os {

void KeepPermissions(int /*fd*/, const std::string& /*path*/) {}

long WriteSome(int fd, const std::uint8_t* bytes, std::size_t count) {
  return ::_write(fd, bytes, static_cast<unsigned>(count));
}

}  // namespace platform::os
