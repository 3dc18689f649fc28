/*
 * Ties the form's state to the caller's screen and file services, which must outlive it, and loads
 * both bars.
 */
#include "appform/appform_state.h"

#include "appform/prompt_bars.h"

namespace appform {

Appform::Appform(platform::TextPc& pc_, platform::FileService& files_)
    : pc(pc_), files(files_), QuestionBar(InitialQuestionBar()), AnswerBar(InitialAnswerBar()) {}

}  // namespace appform
