#include "app/SettingsPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Controls.h"
#include "app/MainWindow.h"

namespace plova {
namespace {

constexpr int kPluginColumnWidths[] = {97, 300, 31, 93};
constexpr int kVisiblePluginRows = 5;

QTableWidget* MakePluginGrid(QWidget* parent) {
  QTableWidget* grid = MakeGrid(parent, "pluginInfo", 1, 4);
  grid->setHorizontalHeaderLabels(
      {QStringLiteral("檔名"), QStringLiteral("附註等"), QStringLiteral("資料"), QStringLiteral("資料大小")});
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
  grid->setFixedHeight(grid->horizontalHeader()->sizeHint().height() +
                       kVisiblePluginRows * grid->verticalHeader()->defaultSectionSize() +
                       2 * grid->frameWidth());
  return grid;
}

}  // namespace

SettingsPage::SettingsPage(TformMain& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("tab4"));
  checkMessageBox1 = MakeCheck(this, "checkMessageBox1", QStringLiteral("處理結束時以訊息框來通知顯示"));
  checkPlugin1 = MakeCheck(this, "checkPlugin1", QStringLiteral("分割時所使用的偽裝外掛"));
  checkPluginSelect1 = MakeCheck(this, "checkPluginSelect1", QStringLiteral("資料是隨機選擇"));
  pluginInfo = MakePluginGrid(this);
  btnPIN = MakeButton(this, "btnPIN", QStringLiteral("外掛編輯器"));
  btnGetPic = MakeButton(this, "btnGetPic", QStringLiteral("取出資料"));
  checkEmbed1 = MakeCheck(this, "checkEmbed1", QStringLiteral("KPX檔埋入最後一個檔案"));
  checkSepWrite1 = MakeCheck(this, "checkSepWrite1", QStringLiteral("分割寫入"));
  checkStayOnTop1 = MakeCheck(this, "checkStayOnTop1", QStringLiteral("最前面顯示"));
  checkAttr1 = MakeCheck(this, "checkAttr1", QStringLiteral("復原檔案屬性"));
  checkCRCCheck1 = MakeCheck(this, "checkCRCCheck1", QStringLiteral("結合時不檢查CRC"));
  checkDelErrFile = MakeCheck(this, "checkDelErrFile", QStringLiteral("檢查時如果有發現錯誤檔案就自動刪除"));
  checkAutoCombo = MakeCheck(this, "checkAutoCombo", QStringLiteral("檢查時如果沒有發現錯誤就自動結合"));
  checkAutoDelete1 = MakeCheck(this, "checkAutoDelete1", QStringLiteral("結合後分割檔案自動刪除"));
  checkHistory = MakeCheck(this, "checkHistory", QStringLiteral("不要殘留密碼跟附註在裡面"));
  checkTrashBox = MakeCheck(this, "checkTrashBox", QStringLiteral("刪除時移動到資源回收筒"));

  checkMessageBox1->setChecked(true);
  checkPluginSelect1->setChecked(true);

  BuildLayout();
}

void SettingsPage::BuildLayout() {
  auto* plugin = new QHBoxLayout;
  plugin->addWidget(checkPlugin1);
  plugin->addSpacing(16);
  plugin->addWidget(checkPluginSelect1);
  plugin->addStretch(1);
  plugin->addWidget(btnPIN);
  plugin->addWidget(btnGetPic);

  // Split options on the left, join and delete options on the right.
  auto* options = new QGridLayout;
  options->setHorizontalSpacing(16);
  options->setVerticalSpacing(2);
  int row = 0;
  for (QCheckBox* box : {checkEmbed1, checkSepWrite1, checkStayOnTop1, checkHistory, checkTrashBox}) {
    options->addWidget(box, row++, 0);
  }
  row = 0;
  for (QCheckBox* box : {checkAttr1, checkCRCCheck1, checkDelErrFile, checkAutoCombo, checkAutoDelete1}) {
    options->addWidget(box, row++, 1);
  }
  options->setColumnStretch(2, 1);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(8, 8, 8, 8);
  page->setSpacing(6);
  page->addWidget(checkMessageBox1);
  page->addLayout(plugin);
  page->addWidget(pluginInfo);
  page->addLayout(options);
  page->addStretch(1);
}

void SettingsPage::RefreshPluginList() {}

void SettingsPage::SetBusy(bool busy) {
  for (QWidget* w : {static_cast<QWidget*>(checkDelErrFile), static_cast<QWidget*>(checkAutoCombo)})
    w->setEnabled(!busy);
}

}  // namespace plova
