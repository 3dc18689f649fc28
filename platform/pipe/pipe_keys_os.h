#pragma once
// What pipe_keys.cpp asks of the system, from pipe_keys_posix.cpp or
// pipe_keys_win32.cpp (which also hold the reading itself: PipeKeys::Fill
// and PipeKeys::LookAheadInStream).

#include <cstddef>
#include <cstdint>

namespace platform::os {

// One read of up to `count` bytes: how many came, 0 at the end, -1 on an
// error.
long ReadSome(int fd, std::uint8_t* bytes, std::size_t count);
// lseek: the new offset, or -1.
long long Seek(int fd, long long offset, int whence);

}  // namespace platform::os
