#pragma once
// A job host that keeps a job's reports until its owner passes them on, and hands everything
// else to the host it wraps (without one: no progress, every question answered No, no stop).
// The inspection holds its message until the grid shows what was read; the console prints the
// memo's lines before the job's reports.
#include <string>
#include <vector>

#include "job/JobHost.h"

namespace plova {

class HeldReports : public JobHost {
 public:
  explicit HeldReports(JobHost* inner = nullptr) : inner_(inner) {}

  void ReportResult(const std::string& text, const std::string& caption, IconKind icon) override {
    reports_.push_back({text, caption, icon});
  }
  void ShowProgress(const std::string& text) override {
    if (inner_) inner_->ShowProgress(text);
  }
  void ShowProgressAmount(int64_t done, int64_t total, ProgressUnit unit) override {
    if (inner_) inner_->ShowProgressAmount(done, total, unit);
  }
  bool AskYesNo(Question question, const std::string& text, const std::string& caption) override {
    return inner_ && inner_->AskYesNo(question, text, caption);
  }
  bool AskPassword(const std::string& caption, const std::string& prompt, std::string& text) override {
    return inner_ && inner_->AskPassword(caption, prompt, text);
  }
  bool StopRequested() override { return inner_ && inner_->StopRequested(); }

  // Hands the reports held so far to host, in order, and forgets them.
  void PassOn(JobHost& host) {
    for (const Report& r : reports_) host.ReportResult(r.text, r.caption, r.icon);
    reports_.clear();
  }
  bool empty() const { return reports_.empty(); }
  // Adds a line to the last report held (none held: nothing), so that what the front end knows
  // besides the engine goes into the job's one report.
  void AddLine(const std::string& line) {
    if (!reports_.empty()) reports_.back().text += "\n" + line;
  }

 private:
  struct Report {
    std::string text, caption;
    IconKind icon;
  };
  JobHost* inner_;
  std::vector<Report> reports_;
};

}  // namespace plova
