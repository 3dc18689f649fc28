// Keys from standard input as the Windows programs read it: a pipe (read by
// a thread of its own), a file (read as far as the keys need), and a handle
// that cannot be read, which is an error and not the end of the input.

#include "platform/pipe/pipe_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

// A Windows pipe: its read end as a descriptor, its write end as a handle.
struct Pipe {
  Pipe() {
    HANDLE read = nullptr;
    EXPECT_TRUE(::CreatePipe(&read, &writer, nullptr, 0));
    reader = ::_open_osfhandle(reinterpret_cast<intptr_t>(read), _O_RDONLY | _O_BINARY);
  }
  ~Pipe() {
    CloseWriter();
    ::_close(reader);
  }
  void Write(const std::string& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(
        ::WriteFile(writer, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
  }
  void CloseWriter() {
    if (writer != nullptr) ::CloseHandle(writer);
    writer = nullptr;
  }
  int reader = -1;
  HANDLE writer = nullptr;
};

std::vector<int> Take(PipeKeys& keys, std::size_t count) {
  std::vector<int> taken;
  while (taken.size() < count) taken.push_back(keys.Take());
  return taken;
}

TEST(WindowsPipeKeys, APipeIsReadAsItIsWrittenAndEndsWhenTheWriterGoes) {
  for (const bool polls_wait : {false, true}) {
    Pipe pipe;
    PipeKeys keys(pipe.reader, polls_wait, /*line_capacity=*/34);
    // Nothing written: a poll that does not wait says so at once.
    if (!polls_wait) {
      EXPECT_FALSE(keys.Poll());
    }
    pipe.Write("Zed\r\nab\x08");
    // A poll that waits comes back with the key; one that does not finds it
    // once the thread has read it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!keys.Poll() && std::chrono::steady_clock::now() < deadline) ::Sleep(1);
    EXPECT_TRUE(keys.Poll()) << polls_wait;
    EXPECT_EQ(Take(keys, 7), (std::vector<int>{'Z', 'e', 'd', 13, 'a', 'b', 8})) << polls_wait;
    if (!polls_wait) {
      EXPECT_FALSE(keys.Poll());  // all taken, the writer still there
    }
    pipe.Write("\xc3\xa9");
    pipe.CloseWriter();
    EXPECT_EQ(Take(keys, 3), (std::vector<int>{130, 13, 13})) << polls_wait;  // then Enter
    EXPECT_TRUE(keys.Poll()) << polls_wait;
  }
}

TEST(WindowsPipeKeys, AFileIsReadAsFarAsTheKeysNeedAndTheRestGivenBack) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("pipe_keys_" + std::to_string(::GetCurrentProcessId()) + ".txt");
  std::ofstream(path, std::ios::binary) << "ab\nrest";
  const int fd = ::_wopen(path.wstring().c_str(), _O_RDONLY | _O_BINARY);
  ASSERT_GE(fd, 0);
  {
    PipeKeys keys(fd);
    EXPECT_EQ(Take(keys, 3), (std::vector<int>{'a', 'b', 13}));
  }
  char rest[8] = {};
  EXPECT_EQ(::_read(fd, rest, sizeof rest), 4);
  EXPECT_STREQ(rest, "rest");
  ::_close(fd);
  std::filesystem::remove(path);
}

// A read that fails is not the end of the input: the keys say why instead
// of answering Enter. (Whether the write end of a pipe can be read is wine's
// to decide: under load it was seen to block, so a directory stands for
// every handle that cannot be read.)
TEST(WindowsPipeKeys, AReadThatFailsIsAnErrorWithItsReason) {
  const HANDLE directory =
      ::CreateFileW(std::filesystem::temp_directory_path().wstring().c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(directory, INVALID_HANDLE_VALUE);
  const int directory_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(directory), _O_RDONLY);
  for (const bool polls_wait : {false, true}) {
    PipeKeys keys(directory_fd, polls_wait);
    try {
      keys.Take();
      ADD_FAILURE() << "read as the end of the input";
    } catch (const InputReadError& error) {
      EXPECT_EQ(error.what(), std::string(std::strerror(EISDIR)));
    }
  }
  ::_close(directory_fd);
}

}  // namespace
}  // namespace platform
