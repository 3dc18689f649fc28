// Reading piped keys on Windows: PeekNamedPipe tells whether a read from a
// pipe would wait (there is no poll() for pipes); a file or the NUL device
// never waits. The descriptor is read in binary mode, so that CR LF and
// Ctrl+Z reach the decoder as they are.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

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
  while (!decoder_.HasKey()) {
    if (pipe && !block) {
      DWORD waiting = 0;
      if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr)) {
        decoder_.End();  // the writer has gone (ERROR_BROKEN_PIPE), or an error
        return;
      }
      if (waiting == 0) return;  // nothing waiting
    }
    std::uint8_t byte = 0;
    if (::_read(fd_, &byte, 1) == 1) {
      decoder_.Feed(byte);
    } else {
      decoder_.End();  // end of input, or an error that ends it
    }
  }
}

}  // namespace platform
