// Reading piped keys on Windows: PeekNamedPipe tells whether a read from a
// pipe would wait (there is no poll() for pipes); a file or the NUL device
// never waits. The descriptor is read in binary mode, so that CR LF and
// Ctrl+Z reach the decoder as they are.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "platform/pipe/pipe_keys.h"

namespace platform {

void PipeKeys::Fill(bool block) {
  ::_setmode(fd_, _O_BINARY);
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  if (handle == INVALID_HANDLE_VALUE) {
    decoder_.End();
    return;
  }
  const bool pipe = ::GetFileType(handle) == FILE_TYPE_PIPE;
  while (!Decode()) {
    // A pipe is read only as far as what waits in it, so that a read never
    // waits for a whole block; a blocking read of an empty pipe takes one byte.
    unsigned wanted = kBlockBytes;
    if (pipe) {
      DWORD waiting = 0;
      if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr)) {
        decoder_.End();  // the writer has gone (ERROR_BROKEN_PIPE), or an error
        return;
      }
      if (waiting == 0 && !block) return;  // nothing waiting
      wanted = waiting == 0 ? 1u : static_cast<unsigned>(std::min<DWORD>(waiting, kBlockBytes));
    }
    block_.resize(wanted);
    next_ = 0;
    const int n = ::_read(fd_, block_.data(), wanted);
    block_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n <= 0) decoder_.End();  // end of input, or an error that ends it
  }
}

}  // namespace platform
