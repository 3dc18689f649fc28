// Starting ffmpeg on Windows: ffmpeg.exe from PATH, started with
// CreateProcessW and no shell, the frames on a pipe to its standard input.
// It runs in a console process group of its own (Ctrl+C is for the intro,
// which then stops it) and in a job that ends it when the intro ends,
// however it ends. It writes the pending file by its temporary name.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/capture/video_recorder_os.h"
#include "platform/host/exit_cleanup.h"
#include "platform/host/win32_utf16.h"

namespace platform::os {
namespace {

// The exit status of an ffmpeg ended by Kill: an NTSTATUS, as a process that
// Windows ended has (STATUS_CONTROL_C_EXIT), which Wait says was killed.
constexpr UINT kKilledStatus = 0xC000013A;

// ffmpeg.exe in a directory of PATH, in order; empty when none has it.
std::wstring FindOnPath(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return L"";
  std::wstring dirs(size, L'\0');
  dirs.resize(::GetEnvironmentVariableW(L"PATH", dirs.data(), size));
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(L';', start);
    if (end == std::wstring::npos) end = dirs.size();
    std::wstring dir = dirs.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"')
      dir = dir.substr(1, dir.size() - 2);
    if (dir.empty()) continue;
    const std::wstring candidate = dir + L"\\" + name;
    const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return candidate;
  }
  return L"";
}

// One word of a command line as the C runtime of the started program splits
// it again: in quotes, with the backslashes before a quote doubled.
void AppendQuoted(const std::wstring& word, std::wstring& line) {
  if (!line.empty()) line += L' ';
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::string Reason(DWORD error) { return std::strerror(win32::ErrnoOf(error)); }

}  // namespace

std::optional<FfmpegProcess> StartFfmpeg(PendingFile& file, const std::string& path,
                                         const char* container, const RecordingFormat& format,
                                         Look look, std::string* error) {
  const std::wstring program = FindOnPath(L"ffmpeg.exe");
  if (program.empty()) {
    if (error != nullptr)
      *error = "ffmpeg.exe is not on PATH (it is needed to record " + path + ")";
    return std::nullopt;
  }
  // ffmpeg opens the temporary file by its name.
  file.CloseFd();
  std::wstring line;
  AppendQuoted(program, line);
  const std::vector<std::string> words =
      FfmpegArguments(container, file.PathForChild(0), format, look);
  for (std::size_t i = 1; i < words.size(); ++i) AppendQuoted(win32::Widen(words[i]), line);

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE frames_read = nullptr, frames_write = nullptr;
  if (!::CreatePipe(&frames_read, &frames_write, &inheritable, 0)) {
    if (error != nullptr) *error = "cannot make a pipe: " + Reason(::GetLastError());
    return std::nullopt;
  }
  ::SetHandleInformation(frames_write, HANDLE_FLAG_INHERIT, 0);
  const HANDLE none = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr);
  // Only the three standard handles are handed to ffmpeg.
  HANDLE handed[3] = {frames_read, none, ::GetStdHandle(STD_ERROR_HANDLE)};
  int count = 2;
  if (handed[2] != nullptr && handed[2] != INVALID_HANDLE_VALUE &&
      ::SetHandleInformation(handed[2], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    count = 3;
  SIZE_T attributes_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributes_size);
  std::vector<unsigned char> attributes_buffer(attributes_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_buffer.data());
  const bool listed = ::InitializeProcThreadAttributeList(attributes, 1, 0, &attributes_size) &&
                      ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  handed, count * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = frames_read;
  startup.StartupInfo.hStdOutput = none;
  startup.StartupInfo.hStdError = count == 3 ? handed[2] : none;
  startup.lpAttributeList = listed ? attributes : nullptr;
  PROCESS_INFORMATION started{};
  const DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                      (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const bool ok = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                   nullptr, nullptr, &startup.StartupInfo, &started) != 0;
  const DWORD start_error = ::GetLastError();
  if (listed) ::DeleteProcThreadAttributeList(attributes);
  ::CloseHandle(frames_read);
  if (none != INVALID_HANDLE_VALUE) ::CloseHandle(none);
  if (!ok) {
    ::CloseHandle(frames_write);
    if (error != nullptr) *error = "cannot start ffmpeg: " + Reason(start_error);
    return std::nullopt;
  }
  // ffmpeg ends with this process: the job's last handle is closed then.
  const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    ::AssignProcessToJobObject(job, started.hProcess);
  }
  ::ResumeThread(started.hThread);
  ::CloseHandle(started.hThread);
  ListChild(static_cast<pid_t>(started.dwProcessId));

  const int pipe =
      ::_open_osfhandle(reinterpret_cast<intptr_t>(frames_write), _O_WRONLY | _O_BINARY);
  return FfmpegProcess{.pid = static_cast<pid_t>(started.dwProcessId),
                       .frames = pipe,
                       .process = started.hProcess,
                       .job = job};
}

long WriteFrames(int pipe, const std::uint8_t* data, std::size_t size) {
  return ::_write(pipe, data, static_cast<unsigned>(size));
}

// ffmpeg's messages are its own console's here.
std::string FfmpegMessages(int /*messages*/) { return ""; }

void CloseMessages(int /*messages*/) {}

void Kill(const FfmpegProcess& ffmpeg) {
  if (ffmpeg.process != nullptr)
    ::TerminateProcess(static_cast<HANDLE>(ffmpeg.process), kKilledStatus);
}

int Wait(FfmpegProcess& ffmpeg) {
  if (ffmpeg.frames >= 0) ::_close(ffmpeg.frames);
  ffmpeg.frames = -1;
  DWORD status = 1;
  const HANDLE process = static_cast<HANDLE>(ffmpeg.process);
  if (process != nullptr) {
    ::WaitForSingleObject(process, INFINITE);
    if (!::GetExitCodeProcess(process, &status)) status = 1;
    ::CloseHandle(process);
  }
  if (ffmpeg.job != nullptr) ::CloseHandle(static_cast<HANDLE>(ffmpeg.job));
  ffmpeg.process = ffmpeg.job = nullptr;
  // A process that Windows ended has an NTSTATUS code: "killed".
  return status >= 0xC0000000u ? -1 : static_cast<int>(status);
}

}  // namespace platform::os
