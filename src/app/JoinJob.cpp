#include "app/JoinJob.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>

#include "app/ControlValues.h"
#include "app/Controls.h"
#include "app/EngineThread.h"
#include "app/HistoryBinding.h"
#include "app/InspectionView.h"
#include "app/JoinPage.h"
#include "app/MainWindow.h"
#include "app/RadioGroup.h"
#include "app/SettingsPage.h"
#include "app/Ui.h"
#include "format/SetRandom.h"
#include "job/JobHost.h"
#include "join/RunSetJob.h"
#include "platform/TextCodec.h"
#include "split/RecoveryFiles.h"
#include "split/SetExtras.h"
#include "platform/Catalogue.h"

namespace plova {

namespace {

// list3 as the engines' report memo: one block per line. A line names a piece; a control character
// in it, a line feed above all, must not split the block or the positions would go wrong.
class MemoSink final : public ReportSink {
 public:
  explicit MemoSink(QPlainTextEdit* memo) : memo_(memo) {}
  void Clear() override {
    lines_ = 0;
    if (memo_) memo_->clear();
  }
  void Append(const std::string& line) override {
    if (!memo_) return;
    memo_->appendPlainText(Text(MaskControls(line)));
    ++lines_;
  }
  void Insert(size_t position, const std::string& line) override {
    if (!memo_) return;
    if (position >= lines_) return Append(line);
    QTextCursor cursor(memo_->document()->findBlockByNumber(static_cast<int>(position)));
    cursor.insertText(Text(MaskControls(line)));
    cursor.insertBlock();
    ++lines_;
  }

 private:
  QPlainTextEdit* memo_;
  size_t lines_ = 0;
};

// The window's host for the join tab's jobs: the settings tab's box (checkDelErrFile) is the
// user's consent to a check deleting its bad pieces, so that question is not shown.
class JoinTabHost final : public JobHost {
 public:
  explicit JoinTabHost(JobHost& host) : host_(host) {}
  void ReportResult(const std::string& text, const std::string& caption, IconKind icon) override {
    host_.ReportResult(text, caption, icon);
  }
  void ShowProgress(const std::string& text) override { host_.ShowProgress(text); }
  void ShowProgressAmount(int64_t done, int64_t total, ProgressUnit unit) override {
    host_.ShowProgressAmount(done, total, unit);
  }
  bool AskYesNo(Question question, const std::string& text, const std::string& caption) override {
    return question == Question::DeleteBadPieces || host_.AskYesNo(question, text, caption);
  }
  bool AskPassword(const std::string& caption, const std::string& prompt, std::string& text) override {
    return host_.AskPassword(caption, prompt, text);
  }
  bool StopRequested() override { return host_.StopRequested(); }

 private:
  JobHost& host_;
};

}  // namespace

JoinJob::JoinJob(TformMain& form, std::string dataFolder, SecretStore* secrets)
    : form_(form), dataFolder_(std::move(dataFolder)), secrets_(secrets) {}

JoinRequest JoinJob::Request() const {
  const JoinPage& tab = *form_.tab3;
  const SettingsPage& settings = *form_.tab4;
  JoinRequest in;
  in.indexPath = Bytes(tab.editKPX3->text());
  in.restoreIntoFolder = tab.saveLocation1->isChecked();
  in.restoreFolder = Bytes(tab.editDest3->text());
  in.renameRestored = tab.checkChangeFileName->isChecked();
  in.restoredName = Bytes(tab.changeFileName->text());
  in.password = Bytes(tab.password3->currentText());
  in.pieceSearch = ItemAs(*tab.modeSubDir3, PieceSearch::BesideIndex);
  in.listOnlyBad = tab.checkOnlyNG->isChecked();
  in.hideSizeErrors = tab.checkDispSizeErr->isChecked();
  in.groupByMark = tab.checkSortList->isChecked();
  in.extractHeaders = tab.checkHeader1->isChecked();
  in.deleteBadPieces = settings.checkDelErrFile->isChecked();
  in.joinAfterCleanCheck = settings.checkAutoCombo->isChecked();
  in.restoreAttributes = settings.checkAttr1->isChecked();
  in.skipWholeFileCheck = settings.checkCRCCheck1->isChecked();
  in.deleteAfterJoin = settings.checkAutoDelete1->isChecked();
  in.chunkedWrites = settings.checkSepWrite1->isChecked();
  in.useTrash = settings.checkTrashBox->isChecked();
  return in;
}

void JoinJob::RunStart(JobHost& host) {
  Run(JoinMode::Join, host, PromoteHistoryList(form_.tab3->password3));
}

void JoinJob::RunCheck(JobHost& host) { Run(JoinMode::Check, host); }

void JoinJob::RunDelete(JobHost& host) { Run(JoinMode::Delete, host); }

void JoinJob::Run(JoinMode mode, JobHost& host, std::optional<std::vector<std::string>> passwords) {
  const JoinRequest in = Request();
  const HistoryContext history{dataFolder_, form_.tab4->checkHistory->isChecked(), secrets_};
  form_.tab3->btnDelFile1->setEnabled(false);
  MemoSink list3(form_.tab3->list3);
  RunOnEngineThread(host, &form_, form_.stopFlag(), [&](EngineHost& engine) {
    // The box shows its list at once; the file is written here, off the window's thread, since a
    // flush to the disk can take a while. A list that cannot be written does not stop the join.
    if (passwords) StoreHistoryEntries(history, JoinPasswordListFile, *passwords);
    SetRandom setRandom;
    PostedReportSink memo(engine, list3);
    // A clean check going on to a join records the password first, as the join's button does.
    auto savePasswords = [this, &engine, &history] {
      std::vector<std::string> entries;
      engine.OnWindowThread([&] { entries = PromoteHistoryList(form_.tab3->password3); });
      StoreHistoryEntries(history, JoinPasswordListFile, entries);
    };
    JoinTabHost tabHost(engine);
    JoinContext ctx{tabHost, setRandom, memo, savePasswords, {}};
    // The cut restored name and the index's texts show while the job still asks its questions.
    ctx.outputsShown = [this, &engine](const JoinOutputs& now) {
      engine.OnWindowThread([&] { ShowIndexAndName(now); });
    };
    if (mode == JoinMode::Check) {
      RunCheckJob(in, ctx, outputs_);
    } else {
      RunSetJob(mode, in, ctx, outputs_);
    }
  });
  ApplyOutputs();
}

// password3 keeps its text: a password typed into the box serves the one run only.
void JoinJob::ApplyOutputs() {
  form_.tab3->btnDelFile1->setEnabled(outputs_.deleteOffered);
  ShowIndexAndName(outputs_);
}

void JoinJob::ShowIndexAndName(const JoinOutputs& outputs) {
  JoinPage& tab = *form_.tab3;
  if (outputs.restoredNameCut) tab.changeFileName->setText(Text(outputs.restoredName));
  QTableWidget* grid = tab.fileInfo1;
  if (outputs.indexTextsRead && grid->columnCount() >= 2) {
    for (int row = 0; row < 4 && row < grid->rowCount(); ++row) {
      QTableWidgetItem* item = grid->item(row, 1);
      if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, 1, item);
      }
      item->setText(Text(ShownText(outputs.indexValues[static_cast<size_t>(row)])));
    }
    SetInfoGridHint(*grid);
  }
}

}  // namespace plova
