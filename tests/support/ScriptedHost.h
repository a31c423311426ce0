#pragma once
// A job host for tests: records every report, progress text, progress amount and question,
// answers questions from a script, and can request a stop after a given number of polls.
#include <cstdint>
#include <deque>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "job/JobHost.h"

namespace plova::test {

struct Report {
  std::string text;
  std::string caption;
  IconKind icon;
};

struct Amount {
  int64_t done = 0;
  int64_t total = 0;
  ProgressUnit unit = ProgressUnit::Bytes;
  bool operator==(const Amount&) const = default;
};
inline void PrintTo(const Amount& a, std::ostream* os) {
  *os << a.done << "/" << a.total << (a.unit == ProgressUnit::Pieces ? " pieces" : " bytes");
}

class ScriptedHost : public JobHost {
 public:
  void ReportResult(const std::string& text, const std::string& caption, IconKind icon) override;
  void ShowProgress(const std::string& text) override;
  void ShowProgressAmount(int64_t done, int64_t total, ProgressUnit unit = ProgressUnit::Bytes) override;
  bool AskYesNo(Question question, const std::string& text, const std::string& caption) override;
  bool AskPassword(const std::string& caption, const std::string& prompt, std::string& text) override;
  bool StopRequested() override;

  // Answers, taken in order; an unscripted question fails the test and answers No / Cancel.
  std::deque<bool> yesNoAnswers;
  // Questions the request itself answered yes, as the window's settings answer the deletes: they
  // take no scripted answer and are not recorded.
  std::set<Question> consented = {Question::DeletePieces, Question::DeleteBadPieces};
  std::deque<std::string> passwordAnswers;  // each one is typed and confirmed with OK
  bool cancelPasswordWhenOut = true;
  // Stop after this many polls (-1: never).
  int stopAfterPolls = -1;

  std::vector<Report> reports;
  std::vector<std::string> progress;
  std::vector<Amount> amounts;
  std::vector<std::string> questions;  // yes/no texts, in order
  std::vector<Question> questionIds;   // ... and which questions they were
  std::vector<std::string> passwordPrompts;
  int polls = 0;

  // The one report of the job; fails the test when there is not exactly one.
  const Report& Only() const;
};

}  // namespace plova::test
