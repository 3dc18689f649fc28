#pragma once
// The two framed bars that bounce in opposite directions while a question is
// asked: the question bar shows the prompt, the answer bar "A. " and what has
// been typed so far.

#include <string_view>

#include "appform/appform_state.h"

namespace appform {

// The bar images as stored, field dots included.
PromptBar InitialQuestionBar();
PromptBar InitialAnswerBar();

// Field byte k (1-based, 19..55) of a bar image, shown in bar column k - 14.
constexpr std::size_t kFieldFirst = 19;
constexpr std::size_t kFieldLast = 55;
constexpr std::size_t kAnswerFirst = 22;
// The characters an answer's field holds: what is typed past them is dropped.
constexpr std::size_t kAnswerWidth = kFieldLast - kAnswerFirst + 1;

// Puts the bars where a questionnaire starts them: the question bar at column
// 20, row 2, the answer bar at column 20, row 22, moving apart.
void PlaceBars(Appform& app);

// Shows `prompt` and reads an answer until Enter or Esc, one frame at a time:
// save the cells under both bars, draw the bars, wait, restore, move, read at
// most one key. Returns what was typed: at most 34 characters.
AnswerText AskQuestion(Appform& app, std::string_view prompt);

}  // namespace appform
