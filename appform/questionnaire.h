#pragma once
// The questions, asked in the bouncing bars, with two groups of follow-up
// questions that only a yes opens; then the application file is written.

#include "appform/appform_state.h"

namespace appform {

// Stored in the fields of the questions a branch skips: "░▒▓█ N/A █▓▒░".
extern const AnswerText NotApplicable;

// Any y or Y anywhere in the answer counts as yes.
bool SaysYes(const AnswerText& answer);

void RunQuestionnaire(Appform& app);

}  // namespace appform
