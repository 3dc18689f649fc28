/*
 * Tests a file name against lower-case endings, folding only the name's letters, so an ending
 * written with a capital never matches.
 */
#include "platform/host/file_endings.h"

#include <algorithm>
#include <cctype>

namespace platform {

bool EndsWith(std::string_view name, std::string_view ending) {
  // Keeps the start of the compared tail inside `name`.
  if (name.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), name.end() - ending.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

bool EndsWithOneOf(std::string_view name, std::span<const std::string_view> endings) {
  return std::any_of(endings.begin(), endings.end(),
                     [&](std::string_view ending) { return EndsWith(name, ending); });
}

}  // namespace platform
