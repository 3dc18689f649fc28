#pragma once
// What a file's name says it is: the endings of the files the programs write
// (a screenshot's .png, a recording's .gif or video container), taken in any
// case. The options check names against them; the recorders pick by them.

#include <span>
#include <string_view>

namespace platform {

inline constexpr std::string_view kScreenshotEndings[] = {".png"};
inline constexpr std::string_view kGifEnding = ".gif";
// A recording: a GIF, or a video that ffmpeg writes.
inline constexpr std::string_view kRecordingEndings[] = {kGifEnding, ".mp4", ".mkv", ".webm"};

// True when `name` ends in `ending` (given in lower case), in any case.
bool EndsWith(std::string_view name, std::string_view ending);

// True when `name` ends in one of `endings`, in any case.
bool EndsWithOneOf(std::string_view name, std::span<const std::string_view> endings);

// True for the names of the recordings the programs make.
inline bool IsRecordingPath(std::string_view name) {
  return EndsWithOneOf(name, kRecordingEndings);
}

}  // namespace platform
