#include "app/WindowHost.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>

#include "app/Controls.h"
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/SettingsPage.h"
#include "platform/FailureCause.h"
#include "platform/TextCodec.h"

namespace plova {

namespace {

// An engine text may embed a name from a file; its control characters are shown as "?", the line
// breaks and tabs of the message itself are kept.
QString Message(const std::string& text) { return Text(MaskControls(text, MessageLayout)); }

}  // namespace

void WindowHost::ReportResult(const std::string& reported, const std::string& caption, IconKind icon) {
  // The system's reason goes with a failure, as on the console; any report takes it.
  const int cause = TakeFailureCause();
  const std::string text = CountsAsError(icon) ? WithReason(reported, cause) : reported;
  form_.NoteReport(form_.isActiveWindow());
  form_.raise();
  form_.activateWindow();
  form_.SetStatusText(1, Message(text));
  // A refusal before the job did anything: nothing is running while the user reads it.
  const bool refusal = CountsAsError(icon) && !shown_ && !form_.IsIdle();
  if (refusal) form_.ShowInputs(true);
  if (CountsAsError(icon) || form_.tab4->checkMessageBox1->isChecked()) {
    form_.dialogs().Message(&form_, Message(text), Message(caption), icon);
  }
  if (refusal) form_.ShowInputs(false);
}

void WindowHost::ShowProgress(const std::string& text) {
  shown_ = true;
  form_.SetStatusText(1, Message(text));
  form_.status1->repaint();
}

QString ProgressBarText(int64_t done, int64_t total, ProgressUnit unit, double seconds) {
  if (total <= 0) return QString();
  done = std::clamp<int64_t>(done, 0, total);
  QString text = QString::number(done * 100 / total) + QStringLiteral("%");
  // Too early a speed says nothing: the first blocks come out of caches.
  if (seconds < 0.5 || done == 0) return text;
  const double rate = static_cast<double>(done) / seconds;
  if (unit == ProgressUnit::Bytes) {
    text += QStringLiteral("  ") + QString::number(rate / 1e6, 'f', 1) + QStringLiteral(" MB/s");
  } else {
    text += QStringLiteral("  ") + QString::number(rate, 'f', 1) + QStringLiteral("/s");
  }
  const auto left = static_cast<int64_t>(static_cast<double>(total - done) / rate + 0.5);
  text += QStringLiteral("  ") + QString::number(left / 60) + QStringLiteral(":") +
          QStringLiteral("%1").arg(left % 60, 2, 10, QLatin1Char('0'));
  return text;
}

void WindowHost::ShowProgressAmount(int64_t done, int64_t total, ProgressUnit unit) {
  shown_ = true;
  QProgressBar* bar = form_.progress1;
  if (total <= 0) {
    bar->setRange(0, 0);
    bar->setFormat(QString());
  } else {
    // Scaled to a fixed range: QProgressBar holds an int, sizes may not fit one.
    constexpr int kSteps = 1000;
    const double part = static_cast<double>(std::clamp<int64_t>(done, 0, total)) / static_cast<double>(total);
    bar->setRange(0, kSteps);
    bar->setValue(static_cast<int>(part * kSteps));
    bar->setFormat(ProgressBarText(done, total, unit, form_.JobSeconds()));
    form_.ShowProgressInTitle(static_cast<int>(part * 100));
  }
  bar->show();
}

// A question may come in the middle of a long job the user has turned away from (the forced-join
// question, for one): the window comes to the front first.
bool WindowHost::AskYesNo(Question /*question*/, const std::string& text, const std::string& caption) {
  shown_ = true;
  form_.raise();
  form_.activateWindow();
  return form_.dialogs().YesNo(&form_, Message(text), Message(caption), IconKind::Question);
}

bool WindowHost::AskPassword(const std::string& caption, const std::string& prompt, std::string& text) {
  shown_ = true;
  QString typed = Text(text);  // the user's own text, kept as it is
  if (!form_.dialogs().InputPassword(&form_, Message(caption), Message(prompt), typed)) return false;
  text = Bytes(typed);
  return true;
}

bool WindowHost::StopRequested() {
  QCoreApplication::processEvents();
  return form_.StopRequested();
}

}  // namespace plova
