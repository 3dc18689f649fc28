#pragma once
// What every build tool writes: a C++ source holding a byte array, written
// whole or not at all.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tools {

// How the bytes of an array are laid out in the generated source.
struct ArrayStyle {
  std::size_t per_line = 16;
  bool hex = false;  // 0x1F instead of 31
  // The comment after each line (given its number, from 0); empty for none.
  std::function<std::string(std::size_t line)> comment;
};

// `declaration = {` then the bytes, four spaces in, then `};`, each on its
// own line.
std::string ByteArray(std::string_view declaration, std::span<const std::uint8_t> bytes,
                      const ArrayStyle& style = {});

// The comment that opens every generated source: which tool wrote it from
// which sources.
std::string GeneratedBanner(std::string_view tool, std::string_view sources);

// Writes `text` to `path` as a platform::PendingFile, so that a failed write
// leaves the old file or none, never half of one. False, with `error` set,
// when that fails.
bool WriteGenerated(const std::string& path, std::string_view text, std::string* error);

}  // namespace tools
