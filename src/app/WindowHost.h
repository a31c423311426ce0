#pragma once
// The job host of the window: what an engine reports, asks or shows goes to the status bar and
// to modal boxes owned by the main window; the stop poll lets the window process its events.
#include <QString>

#include "job/JobHost.h"

namespace plova {

class TformMain;

// The progress bar's own text: the percentage and, once the job has run a moment, the speed
// (MB/s for bytes, pieces/s) and the time left, as "42%  118.3 MB/s  0:07".
QString ProgressBarText(int64_t done, int64_t total, ProgressUnit unit, double seconds);

class WindowHost final : public JobHost {
 public:
  explicit WindowHost(TformMain& form) : form_(form) {}

  // Brings the window to the front and puts `text` into status panel 1; a box follows for errors
  // and warnings, and for every outcome while checkMessageBox1 is checked. An error's first line
  // ends with the system's reason when the job noted one (NoteFailureCause).
  void ReportResult(const std::string& text, const std::string& caption, IconKind icon) override;
  // Status panel 1, repainted at once since the window is busy.
  void ShowProgress(const std::string& text) override;
  // The progress bar of the status bar, its text as ProgressBarText gives it; total <= 0 shows it
  // as busy without a measure.
  void ShowProgressAmount(int64_t done, int64_t total, ProgressUnit unit = ProgressUnit::Bytes) override;
  // A Yes/No box with the question icon; true only for Yes.
  bool AskYesNo(Question question, const std::string& text, const std::string& caption) override;
  // A one-line input box pre-filled with `text`; true and the edited text on OK.
  bool AskPassword(const std::string& caption, const std::string& prompt, std::string& text) override;
  // Processes pending events (btnEnd1 may be pressed meanwhile), then reads the stop request.
  bool StopRequested() override;

 private:
  TformMain& form_;
  bool shown_ = false;  // the job has shown progress or asked something
};

}  // namespace plova
