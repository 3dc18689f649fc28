// Reading piped keys on POSIX: poll() tells whether a read would wait, and
// the descriptor is read in blocks.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/pipe/pipe_keys.h"
#include "platform/pipe/pipe_keys_os.h"

namespace platform {

namespace os {

long ReadSome(int fd, std::uint8_t* bytes, std::size_t count) { return ::read(fd, bytes, count); }

long long Seek(int fd, long long offset, int whence) {
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}

}  // namespace os

void PipeKeys::LookAheadInStream() {
  // A line end, the end of the input, or nothing waiting yet stops the look;
  // more than a line's bound without a line end is an endless line.
  while (block_.size() - next_ <= kLongestLine) {
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, 0) <= 0 || (pfd.revents & (POLLIN | POLLHUP)) == 0) return;
    const std::size_t old = block_.size();
    block_.resize(old + kBlockBytes);
    const ssize_t n = ::read(fd_, block_.data() + old, kBlockBytes);
    block_.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) read_error_ = errno;
    if (n <= 0) return;
    if (std::any_of(block_.begin() + static_cast<std::ptrdiff_t>(old), block_.end(),
                    [](std::uint8_t b) { return b == '\r' || b == '\n'; }))
      return;
  }
  throw OverlongInput();
}

void PipeKeys::Fill(bool block) {
  while (!Decode()) {
    if (read_error_ != 0) throw InputReadError(std::strerror(read_error_));
    pollfd pfd{fd_, POLLIN, 0};
    int ready = ::poll(&pfd, 1, block ? -1 : 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw InputReadError(std::strerror(errno));
    }
    if (ready == 0) return;  // nothing waiting
    block_.resize(kBlockBytes);
    next_ = 0;
    const ssize_t n = ::read(fd_, block_.data(), block_.size());
    block_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n > 0) continue;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) throw InputReadError(std::strerror(errno));
    decoder_.End();  // the end of the input
  }
}

}  // namespace platform
