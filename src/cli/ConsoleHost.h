#pragma once
// The job host of plova-cli: reports become "caption: text" lines, progress a self-overwriting
// line on a terminal, questions are asked on the terminal (or answered by options), and Ctrl-C
// asks the running job to stop after its current unit of work.
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "job/JobHost.h"

namespace plova::cli {

// File descriptors to ask questions on; in = -1 means there is no terminal.
struct TerminalFds {
  int in = -1;
  int out = -1;
};

struct ConsoleOptions {
  bool assumeYes = false;               // -y: every yes/no question is answered yes
  bool quiet = false;                   // -q: no progress and no information reports
  bool noInput = false;                 // --no-input: never read the terminal
  std::optional<std::string> password;  // -p: the answer to every password question
  bool json = false;                    // --json: reports are kept for the document, errors also shown
  // Where questions go: nullopt looks for the controlling terminal (/dev/tty, else stdin and
  // stderr when stdin is a terminal); tests pass pipes, or {-1, -1} for no terminal.
  std::optional<TerminalFds> terminal;
};

class ConsoleHost : public JobHost {
 public:
  // Installs the Ctrl-C handler (restored by the destructor) and clears the stop flag.
  explicit ConsoleHost(ConsoleOptions options, std::FILE* out = stdout, std::FILE* err = stderr);
  ~ConsoleHost() override;
  ConsoleHost(const ConsoleHost&) = delete;
  ConsoleHost& operator=(const ConsoleHost&) = delete;

  // "caption: text" and a line feed: information on `out` (nothing when quiet), errors and
  // warnings on `err`, their first line ended by the system's reason when the job noted one
  // (NoteFailureCause).
  // Embedded line feeds and tabs are kept. Every other control character of a report or a question,
  // and of a progress line also the line feed, is shown as "?": no text may move the cursor.
  void ReportResult(const std::string& text, const std::string& caption, IconKind icon) override;
  // Only when `err` is a terminal and not quiet: one line, overwritten by the next.
  void ShowProgress(const std::string& text) override;
  // The text with a percentage; the engines report one per block, so the line is redrawn at once
  // only after a new text, otherwise at most every AmountRedrawInterval.
  void ShowProgressAmount(int64_t done, int64_t total, ProgressUnit unit = ProgressUnit::Bytes) override;
  static constexpr std::chrono::milliseconds AmountRedrawInterval{200};
  // Yes with assumeYes; otherwise "caption: text [y/N] " on the terminal, yes for an answer that
  // begins with y. No terminal, --no-input, end of input or Ctrl-C: no.
  bool AskYesNo(Question question, const std::string& text, const std::string& caption) override;
  // Whether a question of this kind was answered no during the host's life.
  bool Refused(Question question) const { return refused_.count(question) != 0; }
  // The password option's value when given; otherwise "caption: prompt " on the terminal with
  // echo off. An empty answer keeps `text` as it was (the pre-filled box's OK). No terminal,
  // --no-input, end of input or Ctrl-C: cancel (false).
  bool AskPassword(const std::string& caption, const std::string& prompt, std::string& text) override;
  // True once Ctrl-C was pressed after this host was made.
  bool StopRequested() override;
  bool Interrupted() const;

  // Where a command prints its own lines: `out`, with a visible progress line cleared before
  // each write, so that no line is printed after a progress text; with `held`, they are kept
  // until ReleaseHeldOutput prints them or DropHeldOutput forgets them (--quiet prints a
  // command's lines only when it failed). Owned by the host, flushed and closed by its destructor.
  std::FILE* CommandOutput(bool held);
  void ReleaseHeldOutput();
  void DropHeldOutput();

  // With json: the reports made since the last call, as a JSON array of {"caption", "text",
  // "kind"}; forgets them.
  std::string TakeReportsJson();

  int reportCount() const { return reportCount_; }
  bool anyErrorReported() const { return anyError_; }

 private:
  void ClearProgress();
  static ssize_t WriteCommandOutput(void* host, const char* data, size_t size);
  std::optional<std::string> AskLine(const std::string& prompt, bool echo);

  ConsoleOptions options_;
  std::FILE* out_;
  std::FILE* err_;
  bool progressVisible_ = false;
  bool progressAllowed_ = false;
  std::string progressText_;
  bool amountDue_ = true;  // the line shows no amount since its text was drawn
  std::chrono::steady_clock::time_point amountDrawn_;
  int reportCount_ = 0;
  std::set<Question> refused_;
  bool anyError_ = false;
  struct sigaction previousInterrupt_ {};
  std::FILE* commandOut_ = nullptr;
  bool commandOutHeld_ = false;
  bool releasing_ = false;
  std::string heldOutput_;
  std::vector<std::string> jsonReports_;
};

}  // namespace plova::cli
