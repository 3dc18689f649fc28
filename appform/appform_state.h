#pragma once
// Everything the form keeps while it runs, in one plain struct that the entry
// owns and hands to every procedure.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "appform/short_string.h"
#include "platform/host/dos_file.h"
#include "platform/text_pc/text_pc.h"

namespace appform {

inline constexpr std::size_t kBarImageBytes = 73;
inline constexpr std::size_t kBarSaveBytes = 270;  // 45 x 3 cells, character then attribute

using AnswerText = ShortString<35>;
using PromptBar = std::array<std::uint8_t, kBarImageBytes>;
using BlockSave = std::array<std::uint8_t, kBarSaveBytes>;

// The applicant's answers, in the order the fields lie.
struct ApplicationRecord {
  AnswerText handle;
  AnswerText position;
  AnswerText phone;
  AnswerText contactName;
  AnswerText programming;
  AnswerText languages;
  AnswerText vgaProgramming;
  AnswerText sysOp;
  AnswerText boardName;
  AnswerText longDistanceCalls;
  AnswerText boardNumber;
  AnswerText site;
};

struct Appform {
  explicit Appform(platform::TextPc& pc_, platform::FileService& files_);

  platform::TextPc& pc;
  platform::FileService& files;

  // Where the sliding screens are drawn: their first cell's 1-based position.
  std::int16_t SlideColumn = 1;
  std::int16_t SlideRow = 1;

  // The cells under each bar, saved before the bars are drawn.
  BlockSave QuestionBarSave{};
  BlockSave AnswerBarSave{};

  // The two bar images; their field bytes are rewritten in place.
  PromptBar QuestionBar;
  PromptBar AnswerBar;

  // Top-left cells of the bars, 1-based, and which way they move.
  std::int16_t QuestionBarColumn = 20;
  std::int16_t QuestionBarRow = 2;
  std::int16_t AnswerBarColumn = 20;
  std::int16_t AnswerBarRow = 22;
  std::uint8_t BarDirection = 1;

  ApplicationRecord Record;

  // Why the application file could not be written in full; empty when it was.
  std::string FileError;

  // For a host that says in words what the bars show (a web page's screen
  // reader text): called with the prompt and the answer as typed when a
  // question is first shown and after every key that changed the answer,
  // then with an empty prompt once it is answered. Unset, nothing is told.
  std::function<void(std::string_view prompt, const AnswerText& answer)> OnAsking;
};

}  // namespace appform
