#include "app/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "app/Controls.h"
#include "app/Dialogs.h"
#include "app/HistoryBinding.h"
#include "app/InfoGrid.h"
#include "app/InspectionView.h"
#include "app/Notifier.h"
#include "app/JoinJob.h"
#include "app/JoinPage.h"
#include "app/RadioGroup.h"
#include "app/ReSplitPage.h"
#include "app/SettingsFile.h"
#include "app/SettingsPage.h"
#include "app/SplitJob.h"
#include "app/SplitPage.h"
#include "app/WindowHost.h"
#include "app/Ui.h"
#include "format/Crc16.h"
#include "format/EmbeddedIndex.h"
#include "platform/DataFolder.h"
#include "platform/HistoryList.h"
#include "platform/Paths.h"
#include "platform/Secrets.h"
#include "split/HtmlIndex.h"

#include <sodium.h>

namespace plova {
namespace {

// Functions, not constants: a text is translated once the catalogue is loaded.
QString Caption() { return Ui::tr("PLOVA 版本 1.41"); }
QString StopText() { return Ui::tr("停止"); }
QString EndText() { return Ui::tr("結束"); }

// The values are tab positions in page1. They must match the order of the addTab calls in
// BuildWindow, the captions in FormCreate and the first boxes in page1Change.
enum Tab { kSplitTab = 0, kReSplitTab = 1, kJoinTab = 2, kSettingsTab = 3 };

// A tab's page in a scroll area: on a screen too small for the window (a large scale factor) the
// window fits the screen and the page scrolls. It asks for the room its page needs, where a plain
// scroll area would ask for less.
class PageScroller : public QScrollArea {
 public:
  explicit PageScroller(QWidget* page) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidget(page);
  }
  QSize sizeHint() const override { return widget()->sizeHint(); }
};

// The first file of a drag, when it is a local file whose path is short enough; else empty.
// A longer path is refused rather than cut, since a cut path names another file.
QString FirstDroppedFile(const QMimeData* mime) {
  // Only the first entry of the drag counts: when it is not a local file, the drag is refused even
  // if a later entry is one. A path of exactly kMaxDropPath UTF-16 units is still taken.
  if (mime == nullptr || !mime->hasUrls() || mime->urls().isEmpty()) return {};
  const QUrl first = mime->urls().first();
  if (!first.isLocalFile()) return {};
  const QString path = first.toLocalFile();
  return path.isEmpty() || path.size() > kMaxDropPath ? QString() : path;
}

}  // namespace

QString AllFilesFilter() { return Ui::tr("全部  (*.*)|*.*"); }
QString IndexFilter() { return Ui::tr("KPX檔案(*.KPX)|*.KPX|全部  (*.*)|*.*"); }

// Null dialogs and empty folder names select the defaults, so a caller can replace each of them
// separately.
TformMain::TformMain(std::unique_ptr<Dialogs> dialogs, AppFolders folders, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs ? std::move(dialogs) : MakeQtDialogs()),
      dataFolder_(folders.dataFolder.empty() ? ProgramDataFolder() : folders.dataFolder),
      secrets_(std::make_unique<SecretStore>(folders.keyFolder.empty() ? SecretStore::DefaultKeyFolder()
                                                                       : folders.keyFolder)) {
  // JoinJob gets its own copy of this string, so the closing slash must be there before the jobs
  // are made. An empty folder stays empty, since a slash alone would name the root.
  if (!dataFolder_.empty() && dataFolder_.back() != '/') dataFolder_ += '/';
  setObjectName(QStringLiteral("formMain"));
  setFont(WindowFont());
  BuildWindow();
  // Needs the finished pages, because it connects signals of their grids and list. The window is
  // its QObject parent and deletes it.
  inspection_ = new InspectionView(*this, this);
  splitJob_ = std::make_unique<SplitJob>(*this, dataFolder_, secrets_.get());
  joinJob_ = std::make_unique<JoinJob>(*this, dataFolder_, secrets_.get());
  // Connected before FormCreate loads the settings, so a check box changed by a restored value
  // runs its handler just as a click would.
  ConnectHandlers();
  FormCreate();
}

// Defined here, where the types held by the unique_ptr members are complete.
TformMain::~TformMain() = default;

void TformMain::BuildWindow() {
  page1 = new QTabWidget;
  page1->setObjectName(QStringLiteral("page1"));
  page1->setDocumentMode(true);
  tab1 = new SplitPage(*this);
  tab2 = new ReSplitPage(*this);
  tab3 = new JoinPage(*this);
  tab4 = new SettingsPage(*this);
  for (QWidget* page : {static_cast<QWidget*>(tab1), static_cast<QWidget*>(tab2), static_cast<QWidget*>(tab3),
                        static_cast<QWidget*>(tab4)}) {
    page1->addTab(new PageScroller(page), QString());
  }

  auto* central = new QWidget;
  btnCheck = MakeButton(central, "btnCheck", QString());
  btnStart1 = MakeButton(central, "btnStart1", Ui::tr("開始"));
  btnEnd1 = MakeButton(central, "btnEnd1", EndText());
  btnFolder = MakeButton(central, "btnFolder", Ui::tr("開啟資料夾"));
  btnFolder->setToolTip(Ui::tr("在檔案管理員開啟輸出的資料夾"));
  btnCheck->setToolTip(Ui::tr("只製作KPX檔案，不寫出分割檔案"));
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 0, 8, 4);
  buttons->addWidget(btnFolder);
  buttons->addStretch(1);
  buttons->addWidget(btnCheck);
  buttons->addWidget(btnStart1);
  buttons->addWidget(btnEnd1);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(page1, 1);
  layout->addLayout(buttons);
  setCentralWidget(central);

  status1 = new QStatusBar;
  status1->setObjectName(QStringLiteral("status1"));
  status1->setSizeGripEnabled(true);
  for (int i = 0; i < 2; ++i) {
    statusPanels_[i] = new QLabel;
    statusPanels_[i]->setObjectName(QStringLiteral("status1Panel%1").arg(i));
  }
  // Room for the widest tab caption, at whatever size the font is drawn.
  const QFontMetrics metrics(WindowFont());
  statusPanels_[0]->setFixedWidth(metrics.horizontalAdvance(Ui::tr("再分割")) + 16);
  statusPanels_[0]->setAlignment(Qt::AlignCenter);
  // Long outcomes must not widen the window: panel 1 takes what is left and clips.
  statusPanels_[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status1->addWidget(statusPanels_[0]);
  status1->addWidget(statusPanels_[1], 1);
  progress1 = new QProgressBar;
  progress1->setObjectName(QStringLiteral("progress1"));
  // Room for the longest text the bar shows: percentage, speed and time left.
  progress1->setFixedWidth(metrics.horizontalAdvance(QStringLiteral("100%  9999.9 MB/s  999:59")) + 24);
  progress1->hide();
  status1->addPermanentWidget(progress1);
  setStatusBar(status1);

  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

  // Dropped files are the window's business wherever they land; the edit boxes would otherwise
  // take a dropped file name as text.
  for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);
}

void TformMain::ConnectHandlers() {
  connect(page1, &QTabWidget::currentChanged, this, &TformMain::page1Change);
  connect(btnStart1, &QPushButton::clicked, this, &TformMain::btnStart1Click);
  connect(btnCheck, &QPushButton::clicked, this, &TformMain::btnCheckClick);
  connect(btnEnd1, &QPushButton::clicked, this, &TformMain::btnEnd1Click);
  connect(btnFolder, &QPushButton::clicked, this, &TformMain::OpenOutputFolder);
  notify_ = NotifyDesktop;
  // Esc asks a running job to stop, as 停止 does; Ctrl+Q closes the window, as 結束 does.
  auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(stop, &QShortcut::activated, this, [this] {
    if (!idle_) stopRequested_ = true;
  });
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  connect(quit, &QShortcut::activated, this, &QWidget::close);
  for (QCheckBox* box : {tab4->checkPlugin1, tab4->checkPluginSelect1, tab1->checkExt1, tab1->checkExtRnd1}) {
    connect(box, &QCheckBox::toggled, this, &TformMain::checkPlugin1Click);
  }
  connect(tab3->checkHeader1, &QCheckBox::toggled, this, &TformMain::checkHeader1Click);
  // btnDelFile1 ("刪除分割檔案"): the delete job, whose first step is its question.
  connect(tab3->btnDelFile1, &QPushButton::clicked, this, [this] {
    if (!idle_) return;
    RunJob([this](WindowHost& host) { joinJob_->RunDelete(host); });
  });
  connect(tab4->checkAutoDelete1, &QCheckBox::toggled, this, &TformMain::checkAutoDelete1Click);
  connect(tab4->checkStayOnTop1, &QCheckBox::toggled, this, &TformMain::checkStayOnTop1Click);
  // Whenever the box becomes checked, also by a value restored at start-up.
  connect(tab4->checkEmbed1, &QCheckBox::toggled, this, &TformMain::checkEmbed1Click);
  connect(tab4->checkEmbed1, &QCheckBox::toggled, this, &TformMain::UpdateActionButtons);
  connect(tab3->editKPX3, &QLineEdit::textChanged, this, [this] { editKPX3Change(tab3->editKPX3); });
  connect(tab2->editKPX2, &QLineEdit::textChanged, this, [this] { editKPX3Change(tab2->editKPX2); });
}

// The window's first set-up; the controls already hold the state of a first start.
void TformMain::FormCreate() {
  BuildCrcTable();
  setWindowTitle(Caption());
  SetStatusText(1, Ui::tr("歡迎使用 %1").arg(Caption()));
  const QString captions[] = {Ui::tr("分割"), Ui::tr("再分割"), Ui::tr("結合"),
                              Ui::tr("設定")};
  for (int i = 0; i < 4; ++i) page1->setTabText(i, captions[i]);
  tab1->editSrc1->clear();
  tab1->editKPX1->clear();
  // The lists come after the settings: a missing list offers the box's restored text.
  LoadSettings(*this);
  LoadHistoryLists();
  tab1->modeSplitPtn1Click();
  ResetInfoGrid(2);
  ResetInfoGrid(1);
  checkPlugin1Click();
  for (RadioGroup* group : {tab1->modeSplit1, tab1->modeSubDir1, tab1->modeKind1, tab3->modeSubDir3}) {
    ClampRadioGroup(*group);
  }
  tab4->RefreshPluginList();
  page1Change();
  tab1->checkDir1Click();
  checkAutoDelete1Click();
  WriteDefaultHtmlDef(dataFolder_);
  RemoveLeftoverIndexCopies(dataFolder_);  // older versions took embedded indexes out into files
  setAcceptDrops(true);
  // What the layouts need, with room for the widest tab, is the smallest size; the report list,
  // the piece lists and the grids take what the user adds.
  setMinimumSize(sizeHint());
  resize(minimumSize());
  RestoreWindowPlace(*this);
}

// Keeps the text as given for StatusText and shows it on one line in the label; panel 1 also
// offers it in full as a tooltip. The pair \r\n must be replaced first: "a\r\nb" becomes "a b",
// while replacing the single characters first would leave two spaces. Panel numbers other than 0
// and 1 are ignored.
void TformMain::SetStatusText(int panel, const QString& text) {
  if (panel < 0 || panel > 1) return;
  statusTexts_[panel] = text;
  QString line = text;
  line.replace(QLatin1String("\r\n"), QLatin1String(" "));
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  line.replace(QLatin1Char('\r'), QLatin1Char(' '));
  statusPanels_[panel]->setText(line);
  statusPanels_[panel]->setToolTip(panel == 1 ? text : QString());
}

void TformMain::ShowProgressInTitle(int percent) {
  setWindowTitle(QString::number(percent) + QStringLiteral("% - ") + Caption());
}

void TformMain::SetJobNotifier(std::function<void(const QString&, const QString&)> notify, int afterMs) {
  notify_ = std::move(notify);
  notifyAfterMs_ = afterMs;
}

QString TformMain::OutputFolder() const {
  auto folderOf = [](const QLineEdit* edit) {
    const std::string path = Bytes(edit->text());
    return Text(IsDirectory(path) ? path : FolderPart(path));
  };
  switch (page1->currentIndex()) {
    case kSplitTab:
      return folderOf(tab1->editKPX1);
    case kReSplitTab:
      if (tab2->saveLocation2_1->isChecked()) return tab2->editDest2->text();
      if (tab2->saveLocation2_3->isChecked()) return folderOf(tab2->editSrc2);
      return folderOf(tab2->editKPX2);
    case kJoinTab:
      return tab3->saveLocation1->isChecked() ? tab3->editDest3->text() : folderOf(tab3->editKPX3);
    default:
      return {};
  }
}

void TformMain::OpenOutputFolder() {
  const QString folder = OutputFolder();
  if (folder.isEmpty() || !IsDirectory(Bytes(folder)) ||
      !QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
    SetStatusText(1, folder.isEmpty() ? Ui::tr("資料夾無法開啟") : Ui::tr("%1無法開啟").arg(folder));
  }
}

void TformMain::ShowAbout() {
  const QString text =
      Ui::tr("%1 (%2)\n\nGNU General Public License 第3版或更新的版本\n\n使用的程式庫：\nQt %3\nlibsodium %4\n"
             "par2cmdline（修復資料）")
          .arg(Caption(), QStringLiteral(PLOVA_VERSION), QString::fromLatin1(qVersion()),
               QString::fromLatin1(sodium_version_string()));
  dialogs_->Message(this, text, Ui::tr("關於PLOVA"), IconKind::Information);
}

// Returns the text as it was set, line breaks included, and not the label's single line; an
// unknown panel gives an empty string.
QString TformMain::StatusText(int panel) const {
  return panel >= 0 && panel <= 1 ? statusTexts_[panel] : QString();
}

void TformMain::EnableInputs(bool idle) {
  stopRequested_ = false;
  if (!idle) {
    jobClock_.start();
    reportUnseen_ = false;
  }
  idle_ = idle;
  ShowInputs(idle);
}

void TformMain::ShowInputs(bool idle) {
  setAcceptDrops(idle);
  for (QWidget* w :
       {static_cast<QWidget*>(page1), static_cast<QWidget*>(btnCheck), static_cast<QWidget*>(btnStart1),
        static_cast<QWidget*>(btnFolder)})
    w->setEnabled(idle);
  tab1->SetBusy(!idle);
  tab2->SetBusy(!idle);
  tab3->SetBusy(!idle);
  tab4->SetBusy(!idle);
  btnEnd1->setText(idle ? EndText() : StopText());
  // What depends on more than one tab: the extension boxes follow the plugin choice, and
  // checkAttr1 is unusable while checkHeader1 is ticked.
  if (idle) UpdateExtControls();
  if (!tab3->checkHeader1->isChecked()) tab4->checkAttr1->setEnabled(idle);

  if (idle) {
    setWindowTitle(Caption());
    progress1->hide();
  } else {
    progress1->setRange(0, 0);
    progress1->show();
  }
}

void TformMain::page1Change() {
  SetStatusText(0, page1->tabText(page1->currentIndex()));
  // The report does not outlive a tab change: going to another tab and back shows an empty list3.
  tab3->list3->clear();
  UpdateActionButtons();
  if (page1->currentIndex() == kSettingsTab) tab4->RefreshPluginList();
  // The keyboard starts where the tab's work starts: its first box.
  QWidget* const first[] = {tab1->editSrc1, tab2->editKPX2, tab3->editKPX3, tab4->checkMessageBox1};
  const int tab = page1->currentIndex();
  if (tab >= 0 && tab < 4) first[tab]->setFocus(Qt::OtherFocusReason);
}

void TformMain::UpdateActionButtons() {
  switch (page1->currentIndex()) {
    case kSplitTab:
      btnCheck->setText(Ui::tr("僅KPX"));
      btnCheck->setVisible(!tab4->checkEmbed1->isChecked());
      btnStart1->setVisible(true);
      break;
    case kReSplitTab:
      btnCheck->setText(Ui::tr("全選"));
      btnCheck->setVisible(true);
      btnStart1->setVisible(true);
      break;
    case kJoinTab:
      btnCheck->setText(Ui::tr("檢查"));
      btnCheck->setVisible(true);
      btnStart1->setVisible(true);
      break;
    default:
      btnCheck->setVisible(false);
      btnStart1->setVisible(false);
      break;
  }
  btnFolder->setVisible(page1->currentIndex() != kSettingsTab);
}

template <class Job>
void TformMain::RunJob(Job&& job) {
  // Back to idle on every way out, also when an engine throws.
  struct Idle {
    TformMain& form;
    ~Idle() { form.EnableInputs(true); }
  };
  EnableInputs(false);
  {
    Idle idle{*this};
    WindowHost host(*this);
    job(host);
  }
  // The user turned to another window during a long job: the desktop says it ended.
  if (notify_ && jobClock_.elapsed() >= notifyAfterMs_ && (reportUnseen_ || !isActiveWindow())) {
    notify_(Caption(), StatusText(1));
  }
  if (closeAfterJob_) {
    closeAfterJob_ = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

// Gives the pages a way in that is not a template, since RunJob's body is in this source file.
void TformMain::RunWindowJob(const std::function<void(WindowHost&)>& job) { RunJob(job); }

void TformMain::btnStart1Click() {
  // A job must not start inside a running one: when the inner job ended, RunJob would unlock the
  // window while the outer one was still working.
  if (!idle_) return;
  switch (page1->currentIndex()) {
    case kSplitTab:
      RunJob([this](WindowHost& host) { tab1->StartFullSplit(host); });
      break;
    case kReSplitTab:
      RunJob([this](WindowHost& host) { tab2->RunReSplit(host); });
      break;
    case kJoinTab:
      RunJob([this](WindowHost& host) { tab3->RunJoin(host); });
      break;
  }
}

void TformMain::btnCheckClick() {
  if (!idle_) return;
  switch (page1->currentIndex()) {
    case kSplitTab:
      RunJob([this](WindowHost& host) { tab1->StartIndexOnlySplit(host); });
      break;
    case kReSplitTab:
      RunJob([this](WindowHost&) { tab2->SetAllPieceChecks(true); });
      break;
    case kJoinTab:
      RunJob([this](WindowHost& host) { tab3->RunCheck(host); });
      break;
  }
}

void TformMain::btnEnd1Click() {
  if (btnEnd1->text() == StopText()) {
    stopRequested_ = true;
    return;
  }
  close();
}

void TformMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (placedWithFrame_ || event->spontaneous()) return;
  placedWithFrame_ = true;
  // The hidden pages' layouts keep their controls' sizes from before the window was shown, when
  // the style and fonts took hold: measured afresh, the window has room for every page.
  for (int i = 0; i < page1->count(); ++i) {
    if (QLayout* layout = static_cast<QScrollArea*>(page1->widget(i))->widget()->layout()) {
      layout->invalidate();
      layout->activate();
    }
  }
  setMinimumSize(minimumSize().expandedTo(sizeHint()));
  resize(size().expandedTo(minimumSize()));
  RestoreWindowPlace(*this);  // now with the frame the window system draws around it
}

// Closing from the title bar during a job stops it; the window closes once the job has ended.
void TformMain::closeEvent(QCloseEvent* event) {
  // The event is refused and both flags are set. RunJob finds closeAfterJob_ when the job ends and
  // posts a new close, which comes back here with idle_ true and goes on to save the settings.
  if (!idle_) {
    stopRequested_ = true;
    closeAfterJob_ = true;
    event->ignore();
    return;
  }
  SaveSettings(*this);  // also the three private history lists; a failure never keeps the window open
  QMainWindow::closeEvent(event);
}

std::string TformMain::PluginFolder() const { return DataFilePath(dataFolder_, PluginFolderName); }

// Built anew for each call, so the present state of checkHistory counts. The secrets pointer is
// borrowed from the window and must not be used after it is gone.
HistoryContext TformMain::historyContext() {
  HistoryContext ctx;
  ctx.dataFolder = dataFolder_;
  ctx.checkHistory = tab4->checkHistory->isChecked();
  ctx.secrets = secrets_.get();
  return ctx;
}

void TformMain::LoadHistoryLists() {
  const HistoryContext ctx = historyContext();
  LoadExtensionList(tab1->fileExt1, ctx);
  LoadHistoryList(tab1->password1, SplitPasswordListFile, ctx);
  LoadHistoryList(tab1->editComment1, CommentListFile, ctx);
  LoadHistoryList(tab3->password3, JoinPasswordListFile, ctx);
  historyKeys_ = new HistoryKeyFilter(this);
  for (QComboBox* box : {tab1->fileExt1, tab1->password1, tab1->editComment1, tab3->password3}) {
    historyKeys_->Install(box);
  }
}

// Without checkPlugin1, fileExt1 is always open and checkExt1 locked. With it, fileExt1 opens only
// when checkExt1 or checkExtRnd1 is ticked, and checkExtRnd1 locks checkExt1. For example, with
// the plugin on and both unticked, fileExt1 is locked; ticking checkExtRnd1 opens it and locks
// checkExt1.
void TformMain::UpdateExtControls() {
  QCheckBox* ext = tab1->checkExt1;
  QCheckBox* random = tab1->checkExtRnd1;
  if (!tab4->checkPlugin1->isChecked()) {
    ext->setEnabled(false);
    tab1->fileExt1->setEnabled(true);
    return;
  }
  ext->setEnabled(!random->isChecked());
  tab1->fileExt1->setEnabled(ext->isChecked() || random->isChecked());
}

void TformMain::checkPlugin1Click() {
  UpdateExtControls();
  tab4->checkPluginSelect1->setEnabled(tab4->checkPlugin1->isChecked());
}

void TformMain::checkHeader1Click() { tab4->checkAttr1->setEnabled(!tab3->checkHeader1->isChecked()); }

void TformMain::checkAutoDelete1Click() {
  // Only the visibility changes here. Whether the button is enabled follows from the last job and
  // ResetInfoGrid, so the two conditions do not overwrite each other.
  tab3->btnDelFile1->setVisible(!tab4->checkAutoDelete1->isChecked());
}

void TformMain::checkStayOnTop1Click() {
  const bool onTop = tab4->checkStayOnTop1->isChecked();
  // Only the one bit is added or removed, so the frame and button hints set in BuildWindow stay as
  // they are.
  const Qt::WindowFlags flags = onTop ? windowFlags() | Qt::WindowStaysOnTopHint
                                      : windowFlags() & ~Qt::WindowFlags(Qt::WindowStaysOnTopHint);
  if (flags == windowFlags()) return;
  QWindow* handle = windowHandle();
  if (handle == nullptr) {
    setWindowFlags(flags);  // not shown yet: takes effect when it is
    return;
  }
  // Changing the widget's flags would re-create the native window (hiding and maybe moving it);
  // the window system is told directly and the widget only records the new flags.
  overrideWindowFlags(flags);
  handle->setFlags(flags);
}

void TformMain::checkEmbed1Click(bool checked) {
  if (!checked) return;
  dialogs_->Message(this, Ui::tr("不單只有KPX製作出來而已\n分割當中將暫時出現臨時的KPX檔案"),
                    Ui::tr("KPX檔案埋入注意事項"), IconKind::Information);
}

void TformMain::editKPX3Change(QLineEdit* source) { inspection_->editKPX3Change(source); }

// Grid 1 belongs to the join tab and grid 2 to the re-split tab; other numbers do nothing.
// Clearing grid 1 also withdraws the offer to delete the pieces, which a later job has to make
// again.
void TformMain::ResetInfoGrid(int grid) {
  if (grid == 1) {
    ResetInfoGridCells(*tab3->fileInfo1);
    tab3->btnDelFile1->setEnabled(false);
  } else if (grid == 2) {
    ResetInfoGridCells(*tab2->fileInfo2);
  }
}

bool TformMain::PickFile(QLineEdit* edit, QLabel* label, const QString& filter) {
  const std::string current = Bytes(edit->text());
  QString path;
  if (!dialogs_->OpenFile(this, Ui::tr("%1請指示一下").arg(label->text()), filter,
                          Text(FolderPart(current)), Text(NamePart(current)), path)) {
    return false;
  }
  edit->setText(path);
  tab3->list3->clear();
  return true;
}

bool TformMain::PickFolder(QLineEdit* edit) {
  QString folder;
  if (!dialogs_->ChooseFolder(this, Ui::tr("請問這個檔案復原的位置在哪裡啊"), edit->text(), folder)) {
    return false;
  }
  edit->setText(folder);
  return true;
}

// childAt gives the innermost widget, which can be a part inside an edit box, so the parents are
// climbed until one of the four boxes is met. Reaching the window, or finding no child at all,
// counts as a drop on the window.
int TformMain::DropZoneAt(const QPoint& pos) const {
  for (const QWidget* w = childAt(pos); w != nullptr && w != this; w = w->parentWidget()) {
    if (w == tab1->editSrc1) return DropOnSource;
    if (w == tab3->editKPX3) return DropOnJoinIndex;
    if (w == tab2->editKPX2) return DropOnReSplitIndex;
    if (w == tab2->editSrc2) return DropOnReSplitSource;
  }
  return DropOnWindow;
}

void TformMain::DropFile(const QString& path, int zone) {
  if (!idle_ || path.isEmpty()) return;
  raise();
  activateWindow();
  WaitCursor wait;
  switch (zone) {
    case DropOnSource:
      // An index dropped on the source box goes to the join tab instead of being split. The
      // extension is compared in upper case, so x.kpx and x.KPX are treated alike.
      if (Text(ExtensionPart(Bytes(path))).toUpper() == QLatin1String(".KPX")) {
        tab3->editKPX3->setText(path);
        ShowTab(kJoinTab);
      } else {
        tab1->editSrc1->setText(path);
        tab1->DeriveIndexName();
      }
      break;
    case DropOnJoinIndex:
      // Emptied first so that the index is read again even for the same path.
      tab3->editKPX3->clear();
      tab3->editKPX3->setText(path);
      break;
    case DropOnReSplitIndex:
      tab2->editKPX2->setText(path);
      break;
    case DropOnReSplitSource:
      tab2->editSrc2->setText(path);
      break;
    default:
      // A file dropped outside the four boxes is taken as an index for the join tab, whatever its
      // extension.
      tab3->editKPX3->clear();
      tab3->editKPX3->setText(path);
      ShowTab(kJoinTab);
      break;
  }
}

void TformMain::dragEnterEvent(QDragEnterEvent* event) {
  // The same test as in dropEvent, so the pointer shows acceptance only for a drag that a drop
  // would take.
  if (idle_ && !FirstDroppedFile(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TformMain::dragMoveEvent(QDragMoveEvent* event) {
  // Accepted over the whole window; which box is meant is worked out only at the drop.
  if (idle_ && !FirstDroppedFile(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TformMain::dropEvent(QDropEvent* event) {
  const QString path = FirstDroppedFile(event->mimeData());
  if (!idle_ || path.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The child widgets refuse drops, so the event arrives here with a position relative to the
  // window, as childAt expects it.
  DropFile(path, DropZoneAt(event->position().toPoint()));
}

void TformMain::TakeCommandLineFile(const QString& path) {
  if (path.isEmpty()) return;
  if (Text(ExtensionPart(Bytes(path))).toLower() == QLatin1String(".kpx")) {
    ShowTab(kJoinTab);
    // Emptied first, so that the same path handed over again (a set made anew) is read again.
    tab3->editKPX3->clear();
    tab3->editKPX3->setText(path);
  } else {
    tab1->editSrc1->setText(path);
    tab1->DeriveIndexName();
    ShowTab(kSplitTab);  // where the file went, also when the join tab was shown
  }
}

// setCurrentIndex emits nothing when the tab is already current, so page1Change is then called
// directly. Either way the status panel, buttons and focus are set and list3 is emptied once.
void TformMain::ShowTab(int index) {
  if (page1->currentIndex() != index) {
    page1->setCurrentIndex(index);  // currentChanged runs the tab-change steps
  } else {
    page1Change();
  }
}

}  // namespace plova
