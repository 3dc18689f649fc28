// The Windows pending file: a temporary that the system removes with its
// last handle until it is committed, a replace that another process holds
// up for a moment tried again, names in any script, and the names that are
// refused at once.

#include "platform/host/pending_file.h"

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

fs::path FromUtf8(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8(const fs::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

class WindowsPendingFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pending_" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir_, ignored))
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  // A name in the directory, as UTF-8.
  std::string PathOf(const std::string& name) const { return Utf8(dir_ / FromUtf8(name)); }
  static std::string Read(const std::string& path) {
    std::ifstream in(FromUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(FromUtf8(path), std::ios::binary) << bytes;
  }
  static void Put(PendingFile& file, const std::string& bytes) {
    ASSERT_EQ(::_write(file.fd(), bytes.data(), static_cast<unsigned>(bytes.size())),
              static_cast<int>(bytes.size()));
  }
  // The names in the directory.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(Utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(WindowsPendingFile, NamesInAnyScriptAreWrittenAsTyped) {
  for (const std::string name : {"\xce\xa9.png", "Zo\xc3\xab.png", "\xe4\xb8\xad.png",
                                 "\xd0\xbc\xd0\xb8\xd1\x80.gif", "\xf0\x9f\x98\x80.png"}) {
    std::optional<PendingFile> file = PendingFile::CreateNameless(PathOf(name), nullptr);
    ASSERT_TRUE(file) << name << ": " << std::strerror(errno);
    Put(*file, name);
    std::string error;
    ASSERT_TRUE(file->Commit(&error)) << error;
    EXPECT_EQ(Read(PathOf(name)), name);
  }
  EXPECT_EQ(Names().size(), 5u);  // nothing else: no stray name, no temporary
}

// As the process's end closes it: the file goes with its last handle unless
// it was handed over by name or committed.
TEST_F(WindowsPendingFile, AnUncommittedFileGoesWithItsHandle) {
  std::optional<PendingFile> file = PendingFile::Create(PathOf("a.png"), nullptr);
  ASSERT_TRUE(file);
  const std::string temporary = file->temp_path();
  EXPECT_TRUE(fs::exists(FromUtf8(temporary)));
  ::_close(file->ReleaseFd());
  EXPECT_FALSE(fs::exists(FromUtf8(temporary)));
  file->Discard();

  // Closed for another process to open by name: kept, and committed by name.
  std::optional<PendingFile> handed = PendingFile::Create(PathOf("b.mp4"), nullptr);
  ASSERT_TRUE(handed);
  Put(*handed, "frames");
  handed->CloseFd();
  EXPECT_TRUE(fs::exists(FromUtf8(handed->temp_path())));
  std::string error;
  ASSERT_TRUE(handed->Commit(&error)) << error;
  EXPECT_EQ(Read(PathOf("b.mp4")), "frames");
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.mp4"}));
}

// Another handle on the target keeps the rename from replacing it (as a
// virus scanner's does, or another run's).
TEST_F(WindowsPendingFile, AReplaceHeldUpForAMomentIsTriedAgainAndOneHeldOnFails) {
  const std::string target = PathOf("NuX.App");
  for (const bool let_go : {true, false}) {
    Write(target, "earlier");
    const HANDLE held =
        ::CreateFileW(FromUtf8(target).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::optional<PendingFile> file = PendingFile::Create(target, nullptr);
    ASSERT_TRUE(file);
    Put(*file, "new");
    std::string error;
    bool committed = false;
    int error_number = 0;
    std::thread commit([&] {
      committed = file->Commit(&error);
      error_number = errno;
    });
    // Let go while the commit tries (a moment far shorter than its bound),
    // or only once it has given up.
    if (let_go) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::CloseHandle(held);
    }
    commit.join();
    if (!let_go) ::CloseHandle(held);
    EXPECT_EQ(committed, let_go) << error;
    EXPECT_EQ(Read(target), let_go ? "new" : "earlier");
    if (!let_go) {
      EXPECT_EQ(error_number, EACCES);
      EXPECT_EQ(error, target + ": cannot replace: " + std::strerror(EACCES));
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"NuX.App"})) << let_go;  // no temporary
  }
}

TEST_F(WindowsPendingFile, ADirectoryOrAReadOnlyFileIsRefusedAtOnce) {
  fs::create_directory(FromUtf8(PathOf("shot.png")));
  Write(PathOf("run.gif"), "mine");
  fs::permissions(FromUtf8(PathOf("run.gif")), fs::perms::owner_write, fs::perm_options::remove);
  struct Case {
    const char* name;
    int error_number;
  };
  for (const Case& c : {Case{"shot.png", EISDIR}, Case{"run.gif", EACCES}}) {
    std::string error;
    errno = 0;
    EXPECT_FALSE(PendingFile::CreateNameless(PathOf(c.name), &error)) << c.name;
    EXPECT_EQ(errno, c.error_number) << c.name;
    EXPECT_EQ(error, PathOf(c.name) + ": " + std::strerror(c.error_number));
  }
  EXPECT_EQ(Read(PathOf("run.gif")), "mine");
  EXPECT_EQ(Names(), (std::vector<std::string>{"run.gif", "shot.png"}));
}

}  // namespace
}  // namespace platform
