#pragma once
// A length-prefixed string of code page 437 bytes with a fixed capacity, as the
// program's text values are: assigning or appending past the capacity keeps
// only the characters that fit.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace appform {

template <std::size_t Capacity>
class ShortString {
  static_assert(Capacity <= 255, "the length is one byte");

 public:
  constexpr ShortString() = default;
  // Implicit, so that literals read naturally in assignments.
  constexpr ShortString(std::string_view text) { Assign(text); }               // NOLINT
  constexpr ShortString(const char* text) { Assign(std::string_view(text)); }  // NOLINT

  constexpr void Assign(std::span<const std::uint8_t> bytes) {
    length_ = static_cast<std::uint8_t>(std::min(bytes.size(), Capacity));
    std::copy_n(bytes.begin(), length_, chars_.begin());
  }
  constexpr void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    for (std::size_t i = 0; i < length_; ++i) chars_[i] = static_cast<std::uint8_t>(text[i]);
  }
  template <std::size_t Other>
  constexpr void Assign(const ShortString<Other>& other) {
    Assign(other.bytes());
  }
  constexpr void Append(std::uint8_t c) {
    if (length_ < Capacity) chars_[length_++] = c;
  }
  constexpr void RemoveLast() {
    if (length_ > 0) --length_;
  }
  constexpr void Clear() { length_ = 0; }

  constexpr std::size_t size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr std::uint8_t operator[](std::size_t i) const { return chars_[i]; }
  constexpr std::span<const std::uint8_t> bytes() const { return {chars_.data(), length_}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(chars_.data()), length_}; }
  static constexpr std::size_t capacity() { return Capacity; }

  friend constexpr bool operator==(const ShortString& a, const ShortString& b) {
    return a.view() == b.view();
  }

 private:
  std::uint8_t length_ = 0;
  std::array<std::uint8_t, Capacity> chars_{};
};

}  // namespace appform
