#include "app/SettingsPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/PluginEditor.h"
#include "app/WindowHost.h"
#include "app/Ui.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "job/HeldReports.h"
#include "plugin/KpgFile.h"
#include "plugin/PluginPictures.h"
#include "split/SetExtras.h"
#include "platform/Catalogue.h"

namespace plova {
namespace {

constexpr int kPluginColumnWidths[] = {97, 300, 31, 93};
constexpr int kVisiblePluginRows = 5;
// Where a catalogue row keeps what its cells only show: the plugin's name and its file's name,
// both as bytes on disk.
constexpr int kNameRole = Qt::UserRole;
constexpr int kFileRole = Qt::UserRole + 1;

std::string RowData(const QTableWidgetItem* item, int role) {
  if (item == nullptr) return {};
  return item->data(role).toByteArray().toStdString();
}

QTableWidget* MakePluginGrid(QWidget* parent) {
  QTableWidget* grid = MakeGrid(parent, "pluginInfo", 1, 4);
  grid->setHorizontalHeaderLabels(
      {Ui::tr("檔名"), Ui::tr("附註等"), Ui::tr("資料"), Ui::tr("資料大小")});
  grid->horizontalHeader()->show();
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  int width = 2 * grid->frameWidth();
  for (int c = 0; c < 4; ++c) {
    grid->setColumnWidth(c, kPluginColumnWidths[c]);
    width += kPluginColumnWidths[c];
  }
  grid->setMinimumWidth(width);
  // At least five rows; more when the window grows.
  grid->setMinimumHeight(grid->horizontalHeader()->sizeHint().height() +
                         kVisiblePluginRows * grid->verticalHeader()->defaultSectionSize() +
                         2 * grid->frameWidth());
  grid->setMaximumHeight(QWIDGETSIZE_MAX);
  return grid;
}

}  // namespace

SettingsPage::SettingsPage(TformMain& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("tab4"));
  checkMessageBox1 = MakeCheck(this, "checkMessageBox1", Ui::tr("處理結束時以訊息框來通知顯示"));
  checkPlugin1 = MakeCheck(this, "checkPlugin1", Ui::tr("分割時所使用的偽裝外掛"));
  checkPluginSelect1 = MakeCheck(this, "checkPluginSelect1", Ui::tr("資料是隨機選擇"));
  pluginInfo = MakePluginGrid(this);
  btnPIN = MakeButton(this, "btnPIN", Ui::tr("外掛編輯器"));
  btnGetPic = MakeButton(this, "btnGetPic", Ui::tr("取出資料"));
  btnAbout = MakeButton(this, "btnAbout", Ui::tr("關於"));
  checkEmbed1 = MakeCheck(this, "checkEmbed1", Ui::tr("KPX檔埋入最後一個檔案"));
  checkSepWrite1 = MakeCheck(this, "checkSepWrite1", Ui::tr("分割寫入"));
  checkSepWrite1->setToolTip(Ui::tr("檔案以1 MiB為單位分段寫入"));
  checkStayOnTop1 = MakeCheck(this, "checkStayOnTop1", Ui::tr("最前面顯示"));
  checkStayOnTop1->setToolTip(Ui::tr("視窗總是顯示在其他視窗的前面"));
  checkAttr1 = MakeCheck(this, "checkAttr1", Ui::tr("復原檔案屬性"));
  checkAttr1->setToolTip(Ui::tr("復原的檔案使用原始檔案的屬性與時間"));
  checkCRCCheck1 = MakeCheck(this, "checkCRCCheck1", Ui::tr("結合時不檢查CRC"));
  checkDelErrFile = MakeCheck(this, "checkDelErrFile", Ui::tr("檢查時如果有發現錯誤檔案就自動刪除"));
  checkAutoCombo = MakeCheck(this, "checkAutoCombo", Ui::tr("檢查時如果沒有發現錯誤就自動結合"));
  checkAutoDelete1 = MakeCheck(this, "checkAutoDelete1", Ui::tr("結合後分割檔案自動刪除"));
  checkHistory = MakeCheck(this, "checkHistory", Ui::tr("不要殘留密碼跟附註在裡面"));
  checkTrashBox = MakeCheck(this, "checkTrashBox", Ui::tr("刪除時移動到資源回收筒"));
  checkRecovery1 = MakeCheck(this, "checkRecovery1", Ui::tr("分割時製作修復資料"));
  recoveryPercent1 = new QSpinBox(this);
  recoveryPercent1->setObjectName(QStringLiteral("recoveryPercent1"));
  recoveryPercent1->setRange(1, 100);
  recoveryPercent1->setValue(DefaultRecoveryPercent);
  recoveryPercent1->setSuffix(QStringLiteral(" %"));
  recoveryPercent1->setToolTip(Ui::tr("修復資料佔分割檔案大小的百分比"));
  recoveryPercent1->setEnabled(false);
  checkSha256List1 = MakeCheck(this, "checkSha256List1", Ui::tr("分割時製作SHA-256清單"));
  labelLanguage1 = MakeLabel(this, "labelLanguage1", Ui::tr("語言（下次啟動時生效）"));
  language1 = MakeDropDown(this, "language1", {Ui::tr("跟隨系統"), Ui::tr("繁體中文"), Ui::tr("English")});
  labelLanguage1->setBuddy(language1);

  checkMessageBox1->setChecked(true);
  checkPluginSelect1->setChecked(true);

  BuildLayout();

  // Mouse and keyboard alike: whichever row becomes current is the user's choice. A click on the
  // current cell changes nothing, yet loads the plugin again (after a failed load, or a file
  // changed since); a click that made its cell current has loaded it already.
  connect(pluginInfo, &QTableWidget::currentCellChanged, this, [this](int row, int column, int, int) {
    if (row < 0) return;
    if (pressed_) loadedByPress_ = true;
    pluginInfoSelectCell(column, row);
  });
  connect(pluginInfo, &QTableWidget::cellClicked, this, [this](int row, int column) {
    const bool loaded = std::exchange(loadedByPress_, false);
    pressed_ = false;
    if (!loaded) pluginInfoSelectCell(column, row);
  });
  pluginInfo->viewport()->installEventFilter(this);
  connect(btnPIN, &QPushButton::clicked, this, &SettingsPage::btnPINClick);
  connect(checkRecovery1, &QCheckBox::toggled, recoveryPercent1, &QWidget::setEnabled);
  connect(btnGetPic, &QPushButton::clicked, this, &SettingsPage::btnGetPicClick);
  connect(btnAbout, &QPushButton::clicked, this, [this] { form_.ShowAbout(); });
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pluginInfo->viewport() && event->type() == QEvent::MouseButtonPress) {
    pressed_ = true;
    loadedByPress_ = false;
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsPage::BuildLayout() {
  auto* plugin = new QHBoxLayout;
  plugin->addWidget(checkPlugin1);
  plugin->addSpacing(16);
  plugin->addWidget(checkPluginSelect1);
  plugin->addStretch(1);
  plugin->addWidget(btnPIN);
  plugin->addWidget(btnGetPic);
  plugin->addWidget(btnAbout);

  // Split options on the left, join and delete options on the right.
  auto* options = new QGridLayout;
  options->setHorizontalSpacing(16);
  options->setVerticalSpacing(2);
  int row = 0;
  for (QCheckBox* box : {checkEmbed1, checkSepWrite1, checkStayOnTop1, checkHistory, checkTrashBox}) {
    options->addWidget(box, row++, 0);
  }
  auto* recovery = new QHBoxLayout;
  recovery->setSpacing(6);
  recovery->addWidget(checkRecovery1);
  recovery->addWidget(recoveryPercent1);
  recovery->addStretch(1);
  options->addLayout(recovery, row++, 0);
  options->addWidget(checkSha256List1, row++, 0);
  row = 0;
  for (QCheckBox* box : {checkAttr1, checkCRCCheck1, checkDelErrFile, checkAutoCombo, checkAutoDelete1}) {
    options->addWidget(box, row++, 1);
  }
  options->setColumnStretch(2, 1);
  auto* language = new QHBoxLayout;
  language->addWidget(labelLanguage1);
  language->addWidget(language1);
  language->addStretch(1);
  // Tab runs down the left column, then down the right one.
  ChainTabOrder({btnGetPic, btnAbout, checkEmbed1, checkSepWrite1, checkStayOnTop1, checkHistory, checkTrashBox,
                 checkRecovery1, recoveryPercent1, checkSha256List1, checkAttr1, checkCRCCheck1, checkDelErrFile,
                 checkAutoCombo, checkAutoDelete1, language1});

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(8, 8, 8, 8);
  page->setSpacing(6);
  page->addWidget(checkMessageBox1);
  page->addLayout(plugin);
  page->addWidget(pluginInfo, 1);
  page->addLayout(options);
  page->addLayout(language);
}

void SettingsPage::SetPluginRow(int r, const PluginRow* row, const std::string& file) {
  std::array<std::string, 4> cells;
  if (row != nullptr) cells = PluginRowCells(*row);
  for (int c = 0; c < 4; ++c) {
    auto* item = new QTableWidgetItem(Text(cells[static_cast<size_t>(c)]));
    if (c == 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pluginInfo->setItem(r, c, item);
  }
  if (row != nullptr) {
    pluginInfo->item(r, 0)->setData(kNameRole, QByteArray::fromStdString(row->name));
    pluginInfo->item(r, 0)->setData(kFileRole, QByteArray::fromStdString(file));
  }
}

void SettingsPage::HighlightPluginRow(int r) {
  const bool wasFilling = filling_;
  filling_ = true;
  if (r < 0) {
    pluginInfo->clearSelection();
    pluginInfo->setCurrentIndex(QModelIndex());
  } else {
    pluginInfo->setCurrentCell(r, 0);
    pluginInfo->selectRow(r);
  }
  filling_ = wasFilling;
}

void SettingsPage::RefreshPluginList() {
  WaitCursor wait;
  filling_ = true;
  // A grid needs a row below its captions, so an empty catalogue keeps one empty row.
  pluginInfo->setRowCount(1);
  SetPluginRow(0, nullptr, {});
  UnloadPlugin();
  const std::string folder = form_.PluginFolder();
  const std::string& remembered = form_.CurrentPluginName();
  int rows = 0;
  int matched = -1;
  bool exact = false;
  for (const std::string& file : ListPluginFiles(folder)) {
    const PluginRow row = ReadPluginRow(JoinPath(folder, file));
    // What cannot be read is left out, so the good files stay in consecutive rows.
    if (row.result != PluginRowResult::Read) continue;
    if (rows >= pluginInfo->rowCount()) pluginInfo->setRowCount(rows + 1);
    SetPluginRow(rows, &row, file);
    // An exact name wins over one that differs in case only (Cats.KPG and cats.KPG may both be
    // here); otherwise the first that matches.
    if (!exact && SamePluginName(row.name, remembered) && (matched < 0 || row.name == remembered)) {
      matched = rows;
      exact = row.name == remembered;
    }
    ++rows;
  }
  filling_ = false;
  if (matched >= 0) {
    LoadPlugin(RowData(pluginInfo->item(matched, 0), kFileRole));
    HighlightPluginRow(matched);
  }
}

void SettingsPage::LoadPlugin(const std::string& file) {
  // Not UnloadPlugin: a click loads the row it has just highlighted.
  form_.loadedPlugin().Unload();
  const std::string& name = form_.CurrentPluginName();
  const std::string folder = form_.PluginFolder();
  // Without a data folder there is no plugin folder: the empty path opens nothing.
  PluginLoad load = folder.empty() ? LoadPluginFile({}, name)
                    : file.empty() ? plova::LoadPlugin(folder, name)
                                   : LoadPluginFile(JoinPath(folder, file), name);
  if (!load.ok()) {
    // Shown whatever checkMessageBox1 says, and the status bar keeps what it had.
    form_.dialogs().Message(&form_, Text(load.message), Text(Tr(PluginLoadCaption)),
                            IconKind::Error);
    return;
  }
  form_.loadedPlugin() = std::move(load.plugin);
}

void SettingsPage::UnloadPlugin() {
  form_.loadedPlugin().Unload();
  HighlightPluginRow(-1);
}

void SettingsPage::pluginInfoSelectCell(int, int row) {
  if (filling_ || row < 0 || row >= pluginInfo->rowCount()) return;
  const QTableWidgetItem* item = pluginInfo->item(row, 0);
  form_.SetCurrentPluginName(RowData(item, kNameRole));
  LoadPlugin(RowData(item, kFileRole));
}

void SettingsPage::btnPINClick() {
  if (!form_.IsIdle()) return;
  {
    TformPlugin editor(form_.dialogs(), form_.PluginFolder(), checkStayOnTop1->isChecked(), &form_);
    editor.exec();
  }
  RefreshPluginList();
}

void SettingsPage::btnGetPicClick() {
  WindowHost host(form_);
  PluginExtractRequest in;
  in.plugin = &form_.loadedPlugin();
  in.pluginName = form_.CurrentPluginName();
  in.chunked = checkSepWrite1->isChecked();
  // Without a plugin the job refuses before any dialog.
  if (in.plugin->IsLoaded()) {
    QString chosen;
    if (!form_.dialogs().ChooseFolder(&form_, Ui::tr("請指定要輸出的目錄位置"),
                                      Text(form_.dataFolder()), chosen)) {
      return;
    }
    in.folder = Bytes(chosen);
  }
  // The job's question is a notice of where the pictures go; its outcome is held so that the box
  // comes after the wait cursor, and a success is told only to those who asked for boxes.
  struct PicturesHost final : HeldReports {
    explicit PicturesHost(TformMain& owner) : form(owner) {}
    bool AskYesNo(Question, const std::string& text, const std::string& caption) override {
      const bool yes = form.dialogs().YesNo(&form, Text(MaskControls(text, MessageLayout)),
                                            Text(MaskControls(caption, MessageLayout)), IconKind::Information);
      if (yes) wait.emplace();  // the pictures are written next
      return yes;
    }
    TformMain& form;
    std::optional<WaitCursor> wait;
  } job(form_);
  const PluginExtractOutcome outcome = ExtractPluginPictures(in, job);
  job.wait.reset();
  if (outcome != PluginExtractOutcome::Done || checkMessageBox1->isChecked()) job.PassOn(host);
}

void SettingsPage::SetBusy(bool busy) {
  for (QWidget* w : {static_cast<QWidget*>(checkDelErrFile), static_cast<QWidget*>(checkAutoCombo)})
    w->setEnabled(!busy);
}

}  // namespace plova
