#pragma once
// What dos_file.cpp asks of the system, from dos_file_posix.cpp or
// dos_file_win32.cpp.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::os {

// A file that replaces `path` keeps the permissions of what has the name
// now, where the system has permissions to keep.
void KeepPermissions(int fd, const std::string& path);
// One write of up to `count` bytes: how many were written, or -1 with the
// reason in errno.
long WriteSome(int fd, const std::uint8_t* bytes, std::size_t count);

}  // namespace platform::os
