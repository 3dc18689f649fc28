// Reading piped keys on Windows, which has no poll(). A file on a disk never
// waits: it is read when a key is asked for, as far as the key needs. Any
// other handle (a pipe, the NUL device, a console) may wait, and whether a
// read would wait cannot always be asked: PeekNamedPipe fails for some pipes
// (under wine, for every Unix pipe, with ERROR_NOT_SUPPORTED). Such a handle
// is read by a thread of its own with blocking reads, which hands each block
// over and reads the next once it is taken; a poll looks at what it has
// handed over. The thread ends at the end of the input, and is left blocked
// in its read when the keys go first (the process ends it).
//
// The end of the input is a read of 0 bytes, ERROR_BROKEN_PIPE (the writer
// has gone) or ERROR_HANDLE_EOF; any other failure is InputReadError.

#include <io.h>
#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/host/win32_utf16.h"
#include "platform/pipe/pipe_keys.h"
#include "platform/pipe/pipe_keys_os.h"

namespace platform {

namespace os {

long ReadSome(int fd, std::uint8_t* bytes, std::size_t count) {
  return ::_read(fd, bytes, static_cast<unsigned>(count));
}

long long Seek(int fd, long long offset, int whence) { return ::_lseeki64(fd, offset, whence); }

}  // namespace os

struct PipeReader {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint8_t> block;  // read and not yet taken
  bool ended = false;
  std::string error;  // why a read failed; empty while none has
};

namespace {

// The reason a read of `handle` failed, as the system names it elsewhere.
std::string ReasonOf(HANDLE handle, DWORD error) {
  FILE_STANDARD_INFO info{};
  if (::GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) &&
      info.Directory)
    return std::strerror(EISDIR);
  return std::strerror(win32::ErrnoOf(error));
}

// One read of up to `size` bytes into `bytes`: the count (0 at the end of
// the input), or why it failed.
struct Read {
  DWORD bytes = 0;
  std::string error;
};

Read ReadSome(HANDLE handle, std::uint8_t* bytes, DWORD size) {
  DWORD got = 0;
  if (::ReadFile(handle, bytes, size, &got, nullptr)) return {got, {}};
  const DWORD error = ::GetLastError();
  // A message longer than the block: the rest comes with the next read.
  if (error == ERROR_MORE_DATA) return {got, {}};
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {};
  return {0, ReasonOf(handle, error)};
}

void ReadUntilTheEnd(HANDLE handle, PipeReader& reader) {
  std::vector<std::uint8_t> block(PipeKeys::kBlockBytes);
  for (;;) {
    const Read read = ReadSome(handle, block.data(), static_cast<DWORD>(block.size()));
    std::unique_lock lock(reader.mutex);
    if (read.bytes == 0) {
      reader.ended = read.error.empty();
      reader.error = read.error;
      lock.unlock();
      reader.changed.notify_all();
      return;
    }
    // One block at a time: an endless writer is not read faster than the
    // keys are taken.
    reader.changed.wait(lock, [&] { return reader.block.empty(); });
    block.resize(read.bytes);
    reader.block.swap(block);
    block.resize(PipeKeys::kBlockBytes);
    lock.unlock();
    reader.changed.notify_all();
  }
}

}  // namespace

// Anything but a file is read by a thread of its own, which looks ahead as
// it reads.
void PipeKeys::LookAheadInStream() {}

void PipeKeys::Fill(bool block) {
  if (Decode()) return;
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  if (handle == INVALID_HANDLE_VALUE) throw InputReadError(std::strerror(EBADF));
  if (reader_ == nullptr && ::GetFileType(handle) == FILE_TYPE_DISK) {
    do {
      block_.resize(kBlockBytes);
      next_ = 0;
      const Read read = ReadSome(handle, block_.data(), kBlockBytes);
      block_.resize(read.bytes);
      if (!read.error.empty()) throw InputReadError(read.error);
      if (read.bytes == 0) decoder_.End();
    } while (!Decode());
    return;
  }
  if (reader_ == nullptr) {
    reader_ = std::make_shared<PipeReader>();
    try {
      std::thread([handle, reader = reader_] { ReadUntilTheEnd(handle, *reader); }).detach();
    } catch (const std::system_error& error) {
      reader_.reset();
      throw InputReadError(std::string("cannot start reading: ") + error.what());
    }
  }
  PipeReader& reader = *reader_;
  while (!Decode()) {
    std::unique_lock lock(reader.mutex);
    if (block)
      reader.changed.wait(
          lock, [&] { return !reader.block.empty() || reader.ended || !reader.error.empty(); });
    if (!reader.block.empty()) {
      block_.swap(reader.block);
      reader.block.clear();
      next_ = 0;
      lock.unlock();
      reader.changed.notify_all();
    } else if (!reader.error.empty()) {
      throw InputReadError(reader.error);
    } else if (reader.ended) {
      decoder_.End();
    } else {
      return;  // nothing waiting
    }
  }
}

}  // namespace platform
