/*
 * Makes a randomly named scratch directory, reads back files written there, and turns video memory
 * into rows of text. The directory lasts as long as its object, which deletes it with its
 * contents. File and screen bytes are returned undecoded.
 */
#include "harness.h"

#include <fstream>
#include <iterator>
#include <random>

namespace appform::testing {

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("appform-test-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only parts behind.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  // The iterator yields only what lies inside the directory, so the directory itself needs its own
  // call.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> Harness::ReadFile(const std::string& name) const {
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  std::ifstream in(dir.path() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ScreenText(const platform::TextMemory& video) {
  std::vector<std::string> rows;
  for (int r = 0; r < platform::kTextRows; ++r) {
    std::string row;
    for (int c = 0; c < platform::kTextColumns; ++c)
      row.push_back(static_cast<char>(video.CharAt(r, c)));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace appform::testing
