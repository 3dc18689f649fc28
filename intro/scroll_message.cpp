/*
 * Turns the message literal into a byte array at compile time and checks its length, characters
 * and box-character placement there, so an edit that breaks one of these stops the build. At run
 * time the accessor only hands out a view of that constant array.
 */
#include "intro/scroll_message.h"

#include <array>
#include <cstddef>

namespace intro {
namespace {

// The scroller shows 40 characters at a time; the line ends in a frame of
// box-drawing characters (196 single, 205 double) and three spaces, after
// which the start comes round again.
constexpr char kText[] =
    "NuX proudly presents its new release...   "
    "code by Zyrax   gfx by Pixelpunk   music: none this time   "
    "greetings to all groups and boards   "
    "run the appform and join NuX, or run a NuX distribution site!   "
    "\xC4\xCD NuX \xCD\xC4   ";

constexpr std::array<std::uint8_t, 215> kMessage = [] {
  std::array<std::uint8_t, 215> message{};
  // Stops before the literal's own terminator; the zero-initialised array already holds the final
  // 0.
  for (std::size_t i = 0; i + 1 < sizeof kText; ++i) {
    // Where char is signed, \xC4 reads as -60; the cast makes it 196.
    message[i] = static_cast<std::uint8_t>(kText[i]);
  }
  return message;
}();

constexpr int CountInTail(std::uint8_t code, std::size_t tail) {
  int count = 0;
  // A tail of 30 scans 184..213. One above 214 would wrap the unsigned start and count nothing.
  for (std::size_t i = kScrollMessageLength - tail; i < kScrollMessageLength; ++i) {
    count += kMessage[i] == code ? 1 : 0;
  }
  return count;
}

constexpr bool OnlyScrollerCharacters() {
  for (std::size_t i = 0; i < kScrollMessageLength; ++i) {
    const std::uint8_t c = kMessage[i];
    if ((c < 32 || c > 122) && c != 196 && c != 205) return false;
  }
  return true;
}

static_assert(sizeof kText - 1 == kScrollMessageLength, "the message is 214 characters long");
static_assert(kMessage[kScrollMessageLength] == 0, "code 0 follows the message");
static_assert(OnlyScrollerCharacters(), "only codes 32..122 and the box characters 196, 205");
// Equal counts over the whole text and its tail mean that none stands earlier.
static_assert(CountInTail(196, kScrollMessageLength) == 2 && CountInTail(196, 30) == 2,
              "code 196 occurs twice, both in the last 30 characters");
static_assert(CountInTail(205, kScrollMessageLength) == 2 && CountInTail(205, 30) == 2,
              "code 205 occurs twice, both in the last 30 characters");

}  // namespace

std::span<const std::uint8_t, 215> ShippedScrollMessage() { return kMessage; }

}  // namespace intro
