/*
 * Builds the join tab and runs the two tools that work on its report, saving it and extracting
 * URLs. Both tools refuse to start unless the window is idle, copy the report out of list3, and
 * pass a request whose callbacks open the dialogs and work out the set's own files. They share
 * reportFolder_ and reportName_, the suggestion for a later save. The join and the check go to the
 * window's JoinJob, which reads this page's controls directly.
 */
#include "app/JoinPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "app/ControlValues.h"
#include "app/Controls.h"
#include "app/InfoGrid.h"
#include "app/JoinJob.h"
#include "app/MainWindow.h"
#include "app/RadioGroup.h"
#include "app/WindowHost.h"
#include "app/Ui.h"
#include "job/HeldReports.h"
#include "join/SetOwnFiles.h"
#include "join/UrlExtraction.h"
#include "platform/Paths.h"
#include "platform/Catalogue.h"

namespace plova {

// Creation order matters in places: btnLoad3 takes its text from labelKPX3, and showPassword3
// needs password3 to exist. BuildLayout comes after all controls are made, since it places them
// through their pointers.
JoinPage::JoinPage(TformMain& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("tab3"));
  labelKPX3 = MakeLabel(this, "labelKPX3", Ui::tr("KPX檔的位置"));
  editKPX3 = MakeEdit(this, "editKPX3");
  btnLoad3 = MakeBrowseButton(this, "btnLoad3", Ui::tr("%1請指示一下").arg(labelKPX3->text()));
  Label8 = MakeLabel(this, "Label8", Ui::tr("復原位置"));
  saveLocation1 = MakeRadio(this, "saveLocation1", QString());
  editDest3 = MakeEdit(this, "editDest3");
  btnDir1 = MakeBrowseButton(this, "btnDir1", Ui::tr("請問這個檔案復原的位置在哪裡啊"));
  saveLocation2 = MakeRadio(this, "saveLocation2", Ui::tr("KPX檔的位置"));
  // A button group makes the two choices exclude each other and gives them ids 0 and 1. The join
  // request looks at saveLocation1 alone, so exactly one of them has to be checked.
  saveLocationGroup = new QButtonGroup(this);
  saveLocationGroup->addButton(saveLocation1, 0);
  saveLocationGroup->addButton(saveLocation2, 1);
  checkChangeFileName = MakeCheck(this, "checkChangeFileName", Ui::tr("變更復原檔名"));
  changeFileName = MakeEdit(this, "changeFileName");
  Label1 = MakeLabel(this, "Label1", Ui::tr("密碼"));
  password3 = MakePasswordCombo(this, "password3");
  showPassword3 = MakeRevealButton(this, "showPassword3", password3);
  Label9 = MakeLabel(this, "Label9", Ui::tr("檔案資訊"));
  fileInfo1 = MakeInfoGrid(this, "fileInfo1");
  checkOnlyNG = MakeCheck(this, "checkOnlyNG", Ui::tr("檢查時只顯示有錯誤檔案"));
  checkDispSizeErr = MakeCheck(this, "checkDispSizeErr", Ui::tr("檢查時不顯示大小有問題的檔案"));
  checkSortList = MakeCheck(this, "checkSortList", Ui::tr("檢查時錯誤的種類以排序顯示"));
  checkHeader1 = MakeCheck(this, "checkHeader1", Ui::tr("取出偽裝頭端部分"));
  // The chosen item is read back as a PieceSearch here and in JoinJob::Request, so the order of
  // these captions carries meaning: this level only, one down, two down, all.
  modeSubDir3 = MakeRadioGroup(this, "modeSubDir3", Ui::tr("搜尋子目錄"),
                               {Ui::tr("只有本層"), Ui::tr("往下1層"),
                                Ui::tr("往下2層"), Ui::tr("全部")},
                               4);
  btnDelFile1 = MakeButton(this, "btnDelFile1", Ui::tr("刪除分割檔案"));
  list3 = MakeMemo(this, "list3");
  btnSave3 = MakeButton(this, "btnSave3", Ui::tr("檔案輸出"));
  btnURL3 = MakeButton(this, "btnURL3", Ui::tr("簡易URL抽出"));

  // The report takes whatever height the tallest tab leaves; its own wish would make the window
  // taller than every other tab needs.
  list3->setMinimumHeight(list3->fontMetrics().lineSpacing() * 8);
  list3->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);

  // Set before the click handlers are connected; the group unchecks saveLocation1 by itself.
  saveLocation2->setChecked(true);
  checkOnlyNG->setChecked(true);
  // One level down: a split with the first-start settings puts its pieces into numbered
  // subfolders (checkDir1 starts ticked), and its check must find them.
  modeSubDir3->setItemIndex(1);

  BuildLayout();
  connect(btnLoad3, &QPushButton::clicked, this,
          [this] { form_.PickFile(editKPX3, labelKPX3, IndexFilter()); });
  connect(btnDir1, &QPushButton::clicked, this, [this] { form_.PickFolder(editDest3); });
  connect(btnSave3, &QPushButton::clicked, this, &JoinPage::btnSave3Click);
  connect(btnURL3, &QPushButton::clicked, this, &JoinPage::btnURL3Click);
}

// Returns the report with one entry per text block, which matches how the join job writes it: one
// block per line.
std::vector<std::string> JoinPage::ReportLines() const {
  std::vector<std::string> lines;
  // An empty document still has one block, which would otherwise come back as a single empty line.
  if (list3->document()->isEmpty()) return lines;
  for (QTextBlock block = list3->document()->begin(); block.isValid(); block = block.next()) {
    lines.push_back(Bytes(block.text()));
  }
  return lines;
}

namespace {

// The status text after a tool of the report wrote its file.
QString WrittenFileText(const QString& path) { return Ui::tr("已經輸出：%1").arg(path); }

}  // namespace

// Saves the report through SaveCheckReport, which asks for the path by calling choosePath. The
// lines, the chosen path and the cursor are locals that the request only points or refers to, so
// they must outlive that call.
void JoinPage::btnSave3Click() {
  if (!form_.IsIdle()) return;
  const std::vector<std::string> lines = ReportLines();
  // The refusals wait for the wait cursor to go.
  std::optional<WaitCursor> wait;
  HeldReports job;
  QString chosen;
  ReportSaveRequest in;
  in.lines = &lines;
  in.choosePath = [&](std::string& path) {
    const std::string index = Bytes(editKPX3->text());
    if (!index.empty()) {
      // A named index overrides the remembered suggestion each time: /data/set.kpx proposes
      // set.LOG in /data. Only with an empty index box does the dialog start from the folder and
      // name last used.
      reportFolder_ = Text(FolderPart(index));
      reportName_ = Text(ReplaceExtension(NamePart(index), ".LOG"));
    }
    if (!form_.dialogs().SaveFile(&form_, Ui::tr("請選擇要輸出的檔案"),
                                  Ui::tr("清單檔  (*.TXT,*.LOG)|*.TXT;*.LOG|全部  (*.*)|*.*"),
                                  QStringLiteral("LOG"), reportFolder_, reportName_, chosen)) {
      return false;
    }
    path = Bytes(chosen);
    // Remembered as soon as the dialog is accepted, whether or not the writing then succeeds.
    reportFolder_ = Text(FolderPart(path));
    reportName_ = Text(NamePart(path));
    wait.emplace();  // the report is written next
    return true;
  };
  in.ownFiles = [this](const std::vector<std::string>& pieceNames) { return OwnFiles(pieceNames); };
  const ReportSaveOutcome outcome = SaveCheckReport(in, job);
  // Does nothing when the dialog was cancelled, since the cursor is only created after a path was
  // chosen.
  wait.reset();
  WindowHost host(form_);
  job.PassOn(host);
  // Only a saved report changes the status text; a cancelled or failed save leaves it alone.
  if (outcome == ReportSaveOutcome::Saved) form_.SetStatusText(1, WrittenFileText(chosen));
}

// Runs the URL extraction, which needs two paths: the list to read and the file to write. Both
// dialogs start in the index's folder, and for an index set.kpx the output is proposed as set.LST.
// Cancelling either dialog ends the choice before anything is remembered.
void JoinPage::btnURL3Click() {
  if (!form_.IsIdle()) return;
  const std::vector<std::string> report = ReportLines();
  const std::string index = Bytes(editKPX3->text());
  const QString folder = Text(FolderPart(index));
  std::string written;
  UrlJobRequest in;
  in.reportLines = &report;
  in.choosePaths = [&](std::string& urlList, std::string& outputPath) {
    QString list;
    if (!form_.dialogs().OpenFile(&form_, Ui::tr("請指定清單檔案"),
                                  Ui::tr("清單檔(*.LST,*.TXT)|*.LST;*.TXT|全部  (*.*)|*.* "), folder,
                                  QString(), list)) {
      return false;
    }
    QString output;
    if (!form_.dialogs().SaveFile(&form_, Ui::tr("請選擇要輸出的檔案"),
                                  Ui::tr("清單檔 (*.LST,*.TXT)|*.LST;*.TXT|全部  (*.*)|*.*"),
                                  QStringLiteral("LST"), folder,
                                  Text(ReplaceExtension(NamePart(index), ".LST")), output)) {
      return false;
    }
    // One save dialog serves both buttons: its last use is where the report's next save starts.
    reportFolder_ = Text(FolderPart(Bytes(output)));
    reportName_ = Text(NamePart(Bytes(output)));
    urlList = Bytes(list);
    outputPath = Bytes(output);
    // A copy kept outside the callback, because the status text needs the path after the job has
    // returned.
    written = outputPath;
    return true;
  };
  in.ownFiles = [this](const std::vector<std::string>& pieceNames) { return OwnFiles(pieceNames); };
  WindowHost host(form_);
  if (RunUrlJob(in, host) == UrlJobOutcome::Written) form_.SetStatusText(1, WrittenFileText(Text(written)));
}

// Reads the index path and the search depth from the controls at the moment of the call, so the
// result fits the set the tab names then. Both tools use it, which keeps their idea of the set's
// own files the same.
SetOwnFiles JoinPage::OwnFiles(const std::vector<std::string>& pieceNames) const {
  return SetOwnFiles::OfJob(Bytes(editKPX3->text()), ItemAs(*modeSubDir3, PieceSearch::BesideIndex), pieceNames);
}

// Places the existing controls and creates none. The path grid has four columns: label, radio
// button, edit box and browse button.
void JoinPage::BuildLayout() {
  auto* paths = new QGridLayout;
  paths->setHorizontalSpacing(4);
  paths->setVerticalSpacing(3);
  paths->addWidget(labelKPX3, 0, 0);
  // Spans the radio and edit columns, as this row has no radio button; its browse button thus
  // lines up with btnDir1 below.
  paths->addWidget(editKPX3, 0, 1, 1, 2);
  paths->addWidget(btnLoad3, 0, 3);
  paths->addWidget(Label8, 1, 0);
  paths->addWidget(saveLocation1, 1, 1);
  paths->addWidget(editDest3, 1, 2);
  paths->addWidget(btnDir1, 1, 3);
  auto* second = new QHBoxLayout;
  second->addWidget(saveLocation2);
  second->addSpacing(16);
  second->addWidget(checkChangeFileName);
  second->addWidget(changeFileName, 1);
  paths->addLayout(second, 2, 1, 1, 3);
  auto* pass = new QHBoxLayout;
  pass->addWidget(password3, 1);
  pass->addWidget(showPassword3);
  pass->addStretch(1);
  paths->addWidget(Label1, 3, 0);
  paths->addLayout(pass, 3, 1, 1, 3);
  // Extra width goes to the edit column alone, so labels and buttons keep their size.
  paths->setColumnStretch(2, 1);

  auto* info = new QVBoxLayout;
  info->setSpacing(2);
  info->addWidget(Label9);
  info->addWidget(fileInfo1);
  info->addStretch(1);
  auto* checks = new QVBoxLayout;
  checks->setSpacing(2);
  checks->addWidget(checkOnlyNG);
  checks->addWidget(checkDispSizeErr);
  checks->addWidget(checkSortList);
  checks->addWidget(checkHeader1);
  checks->addStretch(1);
  auto* middle = new QHBoxLayout;
  middle->addLayout(info, 1);
  middle->addSpacing(8);
  middle->addLayout(checks);

  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(modeSubDir3);
  searchRow->addStretch(1);
  searchRow->addWidget(btnDelFile1, 0, Qt::AlignBottom);

  auto* tools = new QHBoxLayout;
  tools->addStretch(1);
  tools->addWidget(btnSave3);
  tools->addWidget(btnURL3);

  // Constructed with the page as parent, this becomes the page's own layout; the layouts added
  // below pass into its ownership.
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(8, 8, 8, 8);
  page->setSpacing(6);
  page->addLayout(paths);
  page->addLayout(middle);
  page->addLayout(searchRow);
  // The only row with a stretch factor, so the report takes the spare height.
  page->addWidget(list3, 1);
  page->addLayout(tools);
}

// Locks the inputs while a job runs and releases them all afterwards, whatever their state was
// before. btnDelFile1 is left out on purpose: JoinJob disables it at the start of a run and
// enables it only if the job offers the deletion, and switching it here would override that. A new
// input belongs in this array, or it stays usable during a job.
void JoinPage::SetBusy(bool busy) {
  QWidget* const inputs[] = {editKPX3,       editDest3,   saveLocation1, saveLocation2, btnLoad3,
                             btnDir1,        checkOnlyNG, checkSortList, checkHeader1,  checkDispSizeErr,
                             list3,          modeSubDir3, btnSave3,      btnURL3,       checkChangeFileName,
                             changeFileName, password3,   showPassword3};
  for (QWidget* w : inputs) w->setEnabled(!busy);
}

// The join moves the typed password to the top of its list before it starts; a check does so only
// when it goes on to a join.
void JoinPage::RunJoin(WindowHost& host) { form_.joinJob().RunStart(host); }

void JoinPage::RunCheck(WindowHost& host) { form_.joinJob().RunCheck(host); }

}  // namespace plova
