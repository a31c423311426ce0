#include "app/JoinJob.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>

#include "app/ControlValues.h"
#include "app/Controls.h"
#include "app/EngineThread.h"
#include "app/HistoryBinding.h"
#include "app/InspectionView.h"
#include "app/MainWindow.h"
#include "format/SetRandom.h"
#include "job/JobHost.h"
#include "join/RunSetJob.h"
#include "platform/TextCodec.h"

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

}  // namespace

JoinJob::JoinJob(TformMain& form, std::string dataFolder, SecretStore* secrets, QObject* parent)
    : QObject(parent), form_(form), dataFolder_(std::move(dataFolder)), secrets_(secrets) {
  setObjectName(QStringLiteral("joinJob"));
}

JoinJob::~JoinJob() = default;

JoinJob& JoinJob::For(TformMain& form) {
  if (JoinJob* job = form.findChild<JoinJob*>(QString(), Qt::FindDirectChildrenOnly)) return *job;
  return *new JoinJob(form, form.dataFolder(), &form.secrets(), &form);
}

JoinInputs JoinJob::ReadInputs() const {
  const TformMain& f = form_;
  JoinInputs in;
  in.editKPX3 = LineText(f, "editKPX3");
  in.editDest3 = LineText(f, "editDest3");
  in.saveLocation1 = Checked(f, "saveLocation1");
  in.changeFileName = LineText(f, "changeFileName");
  in.checkChangeFileName = Checked(f, "checkChangeFileName");
  in.password3 = ComboText(f, "password3");
  in.modeSubDir3 = ItemIndex(f, "modeSubDir3");
  in.checkOnlyNG = Checked(f, "checkOnlyNG");
  in.checkDispSizeErr = Checked(f, "checkDispSizeErr");
  in.checkSortList = Checked(f, "checkSortList");
  in.checkHeader1 = Checked(f, "checkHeader1");
  in.checkDelErrFile = Checked(f, "checkDelErrFile");
  in.checkAutoCombo = Checked(f, "checkAutoCombo");
  in.checkAttr1 = Checked(f, "checkAttr1");
  in.checkCRCCheck1 = Checked(f, "checkCRCCheck1");
  in.checkAutoDelete1 = Checked(f, "checkAutoDelete1");
  in.checkSepWrite1 = Checked(f, "checkSepWrite1");
  in.checkTrashBox = Checked(f, "checkTrashBox");
  return in;
}

void JoinJob::SavePasswordHistory() {
  // A list that cannot be written does not keep the join from running.
  const HistoryContext history{dataFolder_, Checked(form_, "checkHistory"), secrets_};
  if (QComboBox* box = Control<QComboBox>(form_, "password3"))
    SaveHistoryList(box, JoinPasswordListFile, history);
}

void JoinJob::RunStart(JobHost& host) {
  SavePasswordHistory();
  Run(JoinModeJoin, host);
}

void JoinJob::RunCheck(JobHost& host) { Run(JoinModeCheck, host); }

void JoinJob::RunDelete(JobHost& host) { Run(JoinModeDelete, host); }

bool JoinJob::ConfirmDelete(JobHost& host) { return host.AskYesNo(Question::DeletePieces, "分割檔案要刪除", "刪除檢查"); }

void JoinJob::Run(int mode, JobHost& host) {
  const JoinInputs in = ReadInputs();
  if (QPushButton* button = Control<QPushButton>(form_, "btnDelFile1")) button->setEnabled(false);
  MemoSink list3(Control<QPlainTextEdit>(form_, "list3"));
  RunOnEngineThread(host, &form_, form_.stopFlag(), [&](EngineHost& engine) {
    SetRandom setRandom;
    PostedReportSink memo(engine, list3);
    JoinContext ctx{engine, setRandom, memo, [this, &engine] { engine.OnWindowThread([this] { SavePasswordHistory(); }); },
                    {}};
    RunSetJob(mode, in, ctx, outputs_);
  });
  ApplyOutputs();
}

// password3 keeps its text: a password typed into the box serves the one run only.
void JoinJob::ApplyOutputs() {
  if (QPushButton* button = Control<QPushButton>(form_, "btnDelFile1")) {
    button->setEnabled(outputs_.btnDelFile1Enabled);
  }
  if (outputs_.changeFileNameCut) {
    if (QLineEdit* edit = Control<QLineEdit>(form_, "changeFileName"))
      edit->setText(Text(outputs_.changeFileName));
  }
  QTableWidget* grid = Control<QTableWidget>(form_, "fileInfo1");
  if (outputs_.fileInfoSet && grid && grid->columnCount() >= 2) {
    for (int row = 0; row < 4 && row < grid->rowCount(); ++row) {
      QTableWidgetItem* item = grid->item(row, 1);
      if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, 1, item);
      }
      item->setText(Text(ShownText(outputs_.fileInfo[static_cast<size_t>(row)])));
    }
    SetInfoGridHint(*grid);
  }
}

}  // namespace plova
