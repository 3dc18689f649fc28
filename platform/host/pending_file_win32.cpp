// PendingFile on Windows: always a named temporary beside the target (there
// are no nameless files), created exclusively, flushed with the file's own
// buffers and moved over the target with MoveFileExW, which, unlike
// std::rename there, replaces a file that has the name.
//
// While this process holds the temporary open it is marked for deletion
// (FileDispositionInfo), so that the system removes it with the last handle
// however the process ends: a console closed, TerminateProcess, or under
// wine a Unix signal that no handler of ours sees. The mark is taken off
// for good when the file is handed to another process by name (CloseFd), and
// for each try at the rename. The list of exit_cleanup.h covers the rest.
//
// These are PendingFile's system calls (pending_file_os.h); what it does with
// them is pending_file.cpp's.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/host/pending_file.h"
#include "platform/host/pending_file_os.h"
#include "platform/host/win32_utf16.h"

namespace platform {
namespace {

// How long a replace that another process holds up is tried again. A scanner
// or an indexer that opened the new file, or another run of the program
// replacing the same name, lets go within moments.
constexpr std::chrono::milliseconds kReplaceWait(2000);
constexpr DWORD kFirstPause = 5;  // ms; doubled after each try, up to kLongestPause
constexpr DWORD kLongestPause = 100;

// Windows takes at most 255 UTF-16 units a name, and a temporary's name is
// its target's and 7 more.
constexpr std::size_t kLongestName = 255;

bool NameTooLong(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return path.size() - (slash == std::wstring::npos ? 0 : slash + 1) > kLongestName;
}

bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
         (path.size() >= 2 && path[1] == ':');
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Whether the system removes the file when its last handle closes.
bool MarkForDeletion(int fd, bool marked) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = marked ? TRUE : FALSE;
  return ::SetFileInformationByHandle(HandleOf(fd), FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// What a replace fails with while another process has the target (or the
// temporary) open.
bool HeldByAnother(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

}  // namespace

int ReplaceRefusal(const std::string& target) {
  if (target.empty()) return ENOENT;
  struct _stat64 existing {};
  if (::_wstat64(win32::Widen(target).c_str(), &existing) != 0) return 0;
  if ((existing.st_mode & _S_IFMT) == _S_IFDIR) return EISDIR;
  if ((existing.st_mode & _S_IWRITE) == 0) return EACCES;  // the read-only attribute
  return 0;
}

namespace os {

std::string TemporaryNameFor(const std::string& target, int attempt) {
  // A relative name gets "./" so that no name handed on starts with '-'.
  const std::string stem = IsAbsolute(target) ? target : "./" + target;
  // A target's name too long to take the suffix is cut (never inside a
  // character), so that any name Windows takes can be written.
  std::string cut = stem;
  const std::size_t base = cut.find_last_of("/\\") + 1;
  while (cut.size() > base && NameTooLong(win32::Widen(cut + ".xxxxxx"))) {
    cut.pop_back();
    while (cut.size() > base && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
      cut.pop_back();
    if (cut.size() > base && static_cast<unsigned char>(cut.back()) >= 0xC0) cut.pop_back();
  }
  const unsigned long long start =
      (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64();
  std::string name = cut + ".";
  unsigned long long bits =
      start * 6364136223846793005ULL + static_cast<unsigned>(attempt) * 1442695040888963407ULL;
  for (int i = 0; i < 6; ++i, bits >>= 5) name += "abcdefghijklmnopqrstuvwxyz012345"[bits & 31];
  return name;
}

int CreateExclusive(const std::string& name) {
  const std::wstring wide = win32::Widen(name);
  if (NameTooLong(wide)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // Not inherited; others may open it while it is written, and it may be
  // renamed and deleted while open.
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = win32::ErrnoOf(::GetLastError());
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    const int error_number = errno;
    ::CloseHandle(handle);
    ::DeleteFileW(wide.c_str());
    errno = error_number;
    return -1;
  }
  // A file system that cannot mark it leaves it to the list alone.
  MarkForDeletion(fd, true);
  return fd;
}

// There are no nameless files: every pending file is a named temporary.
int CreateNamelessBeside(const std::string& /*target*/) {
  errno = 0;
  return -1;
}

bool NameNameless(int /*fd*/, const std::string& /*target*/, std::string* /*name*/) {
  errno = EINVAL;
  return false;
}

bool Sync(int fd) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  if (::FlushFileBuffers(handle)) return true;
  errno = win32::ErrnoOf(::GetLastError());
  return false;
}

int OpenToSync(const std::string& path) {
  return ::_wopen(win32::Widen(path).c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
}

const char* Replace(int* fd, const std::string& from_path, const std::string& to_path) {
  // Renamed while still open, so that the mark is off only for each try.
  const std::wstring from = win32::Widen(from_path);
  const std::wstring to = win32::Widen(to_path);
  const auto deadline = std::chrono::steady_clock::now() + kReplaceWait;
  for (DWORD pause = kFirstPause;; pause = std::min(2 * pause, kLongestPause)) {
    if (*fd >= 0) MarkForDeletion(*fd, false);
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      break;
    const DWORD failure = ::GetLastError();
    if (*fd >= 0) MarkForDeletion(*fd, true);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!HeldByAnother(failure) || left.count() <= 0) {
      errno = win32::ErrnoOf(failure);
      return "cannot replace";
    }
    ::Sleep(std::min<DWORD>(pause, static_cast<DWORD>(left.count())));
  }
  // The bytes are on the disk under the target's name: a failed close loses
  // nothing.
  if (*fd >= 0) ::_close(std::exchange(*fd, -1));
  return nullptr;
}

// MoveFileExW with MOVEFILE_WRITE_THROUGH has put the rename on the disk.
bool SyncDirectoryOf(const std::string& /*target*/) { return true; }

void KeepWhenClosed(int fd) { MarkForDeletion(fd, false); }

void Close(int fd) { ::_close(fd); }

void Remove(const std::string& path) { ::_wunlink(win32::Widen(path).c_str()); }

}  // namespace os

std::string PendingFile::PathForChild(int) const { return temp_path_; }

}  // namespace platform
