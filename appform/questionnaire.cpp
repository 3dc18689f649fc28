/*
 * Asks the form's questions in order, stores the answers in app.Record and then has the
 * application file written. A yes to programming or to running a board opens follow-up questions;
 * otherwise their fields get the N/A mark, so each run sets every field asked about here.
 */
#include "appform/questionnaire.h"

#include <algorithm>

#include "appform/application_file.h"
#include "appform/prompt_bars.h"

namespace appform {

const AnswerText NotApplicable(
    "\xB0\xB1\xB2\xDB"
    " N/A "
    "\xDB\xB2\xB1\xB0");

// Looks for the letter, not the word: "maybe" is a yes, while "sure" and an empty answer are not.
bool SaysYes(const AnswerText& answer) {
  const auto bytes = answer.bytes();
  return std::any_of(bytes.begin(), bytes.end(),
                     [](std::uint8_t c) { return c == 'y' || c == 'Y'; });
}

void RunQuestionnaire(Appform& app) {
  // Once per run: AskQuestion leaves the bars where they stopped, and the next question moves them
  // on from there.
  PlaceBars(app);

  ApplicationRecord& r = app.Record;
  auto ask = [&app](AnswerText& field, std::string_view prompt) {
    field.Assign(AskQuestion(app, prompt));
  };

  ask(r.handle, "Q. What is your handle?");
  ask(r.position, "Q. What position R U applying for?");
  ask(r.phone, "Q. Number where U can be reached?");
  ask(r.contactName, "Q. Who shall I ask for?");
  ask(r.programming, "Q. Can U program?");
  if (SaysYes(r.programming)) {
    ask(r.languages, "Q. What languages do U know?");
    ask(r.vgaProgramming, "Q. Can U program in VGA?");
  } else {
    r.languages = NotApplicable;
    r.vgaProgramming = NotApplicable;
  }
  ask(r.longDistanceCalls, "Q. Can U call long-distance?");
  ask(r.sysOp, "Q. Do you (help) run a board?");
  if (SaysYes(r.sysOp)) {
    ask(r.boardName, "Q. What is the name of UR board?");
    ask(r.boardNumber, "Q. What is the number & NUP?");
    ask(r.site, "Q. Would U like 2 B a NuX site?");
  } else {
    r.boardName = NotApplicable;
    r.boardNumber = NotApplicable;
    r.site = NotApplicable;
  }

  WriteApplicationFile(app);
}

}  // namespace appform
