#include "ScriptedHost.h"

#include <gtest/gtest.h>

namespace plova::test {

void ScriptedHost::ReportResult(const std::string& text, const std::string& caption, IconKind icon) {
  reports.push_back({text, caption, icon});
}

void ScriptedHost::ShowProgress(const std::string& text) { progress.push_back(text); }

void ScriptedHost::ShowProgressAmount(int64_t done, int64_t total, ProgressUnit unit) {
  amounts.push_back({done, total, unit});
}

bool ScriptedHost::AskYesNo(Question question, const std::string& text, const std::string& caption) {
  if (consented.count(question) != 0) return true;
  questions.push_back(text);
  questionIds.push_back(question);
  if (yesNoAnswers.empty()) {
    ADD_FAILURE() << "unscripted question: " << caption << ": " << text;
    return false;
  }
  bool answer = yesNoAnswers.front();
  yesNoAnswers.pop_front();
  return answer;
}

bool ScriptedHost::AskPassword(const std::string& caption, const std::string& prompt, std::string& text) {
  (void)caption;
  passwordPrompts.push_back(prompt);
  if (passwordAnswers.empty()) {
    // Running out of passwords counts as Cancel, leaving text untouched, and fails the test only
    // when cancelPasswordWhenOut is false.
    if (!cancelPasswordWhenOut) ADD_FAILURE() << "unscripted password prompt: " << prompt;
    return false;
  }
  text = passwordAnswers.front();
  passwordAnswers.pop_front();
  return true;
}

bool ScriptedHost::StopRequested() {
  ++polls;
  // With stopAfterPolls at 2, polls one and two return false and the third returns true; 0 stops
  // at the first poll.
  return stopAfterPolls >= 0 && polls > stopAfterPolls;
}

const Report& ScriptedHost::Only() const {
  static const Report none{"", "", IconKind::Information};
  EXPECT_EQ(reports.size(), 1u);
  // EXPECT_EQ lets the function go on, so an empty list still needs a reference that outlives the
  // call.
  return reports.empty() ? none : reports.back();
}

}  // namespace plova::test
