#include "app/SplitPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/RadioGroup.h"
#include "app/SplitJob.h"
#include "app/WindowHost.h"
#include "app/Ui.h"
#include "platform/Catalogue.h"
#include "platform/Paths.h"

namespace plova {
namespace {

constexpr int kMaxDigits = 6;

int NonDigits(const QString& text) {
  int n = 0;
  for (QChar c : text) n += c.isDigit() && c.unicode() < 0x80 ? 0 : 1;
  return n;
}

// Keys are filtered by the key rule; this guards what reaches the box another way (pasting,
// dragging text): no new non-digit and no growth past six characters. The box's text already
// holds the change when the validator is asked, so the last accepted text is kept here.
class DigitsValidator : public QValidator {
 public:
  explicit DigitsValidator(QLineEdit* box) : QValidator(box), accepted_(box->text()) {
    connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text; });
  }
  State validate(QString& input, int&) const override {
    const bool lengthOk = input.size() <= kMaxDigits || input.size() <= accepted_.size();
    return lengthOk && NonDigits(input) <= NonDigits(accepted_) ? Acceptable : Invalid;
  }

 private:
  QString accepted_;
};

QLineEdit* MakeNumberBox(QWidget* parent, const char* name) {
  QLineEdit* box = MakeEdit(parent, name);
  box->setValidator(new DigitsValidator(box));
  box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
  return box;
}

}  // namespace

SplitPage::SplitPage(TformMain& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("tab1"));
  labelSrc1 = MakeLabel(this, "labelSrc1", Ui::tr("分割來源檔案"));
  editSrc1 = MakeEdit(this, "editSrc1");
  btnLoad1 = MakeBrowseButton(this, "btnLoad1", Ui::tr("%1請指示一下").arg(labelSrc1->text()));
  labelKPX1 = MakeLabel(this, "labelKPX1", Ui::tr("KPX檔儲存位置"));
  editKPX1 = MakeEdit(this, "editKPX1");
  btnLoad2 = MakeBrowseButton(this, "btnLoad2", Ui::tr("%1請指示一下").arg(labelKPX1->text()));
  checkDirPriority1 = MakeCheck(this, "checkDirPriority1", Ui::tr("以現在的目錄為優先"));
  Label10 = MakeLabel(this, "Label10", Ui::tr("密碼"));
  password1 = MakePasswordCombo(this, "password1");
  showPassword1 = MakeRevealButton(this, "showPassword1", password1);
  Label7 = MakeLabel(this, "Label7", Ui::tr("附註"));
  editComment1 = MakeHistoryCombo(this, "editComment1");

  modeSplitPtn1 = MakeRadioGroup(this, "modeSplitPtn1", Ui::tr("分割方法"),
                                 {Ui::tr("指定大小"), Ui::tr("指定個數")}, 2);
  labelSize1 = MakeLabel(this, "labelSize1", Ui::tr("分割大小"));
  sizeF1 = MakeNumberBox(this, "sizeF1");
  splitNum1 = MakeNumberBox(this, "splitNum1");
  labelSize2 = MakeLabel(this, "labelSize2", Ui::tr("～"));
  sizeT1 = MakeNumberBox(this, "sizeT1");
  sepUnit1 = MakeDropDown(this, "sepUnit1",
                          {QStringLiteral("Byte"), QStringLiteral("KByte"), QStringLiteral("MByte")});

  Label6 = MakeLabel(this, "Label6", Ui::tr("分割檔名"));
  fileF1 = MakeEdit(this, "fileF1");
  checkSyncKPXName1 = MakeCheck(this, "checkSyncKPXName1", Ui::tr("跟KPX檔名同步"));
  checkExt1 = MakeCheck(this, "checkExt1", Ui::tr("固定副檔名"));
  fileExt1 = MakeHistoryCombo(this, "fileExt1");
  checkExtRnd1 = MakeCheck(this, "checkExtRnd1", Ui::tr("從副檔名清單隨機選擇"));

  modeSplit1 = MakeRadioGroup(
      this, "modeSplit1", Ui::tr("命名方法"),
      {QStringLiteral("000"), QStringLiteral("aaa"), Ui::tr("隨機"), QStringLiteral("0000")}, 4);
  modeKind1 = MakeRadioGroup(this, "modeKind1", Ui::tr("資料加工"),
                             {Ui::tr("簡單分割"), Ui::tr("PLOVA分割")}, 2);
  checkCRC1 = MakeCheck(this, "checkCRC1", Ui::tr("輸出CRC檔"));
  checkCRC1->setToolTip(Ui::tr("另外寫出列出每個分割檔案CRC的清單"));
  checkHTML1 = MakeCheck(this, "checkHTML1", Ui::tr("輸出HTML檔力"));
  checkHTML1->setToolTip(Ui::tr("在分割檔案的資料夾寫出連結到每個分割檔案的網頁"));

  checkDir1 = MakeCheck(this, "checkDir1", Ui::tr("自動分配到子目錄去"));
  modeDirKind1 = MakeRadioGroup(this, "modeDirKind1", Ui::tr("分配方法"),
                                {Ui::tr("大小"), Ui::tr("分割數")}, 2);
  Label4 = MakeLabel(this, "Label4", Text(Tr(FolderLimitCaptionText(folderLimitCaption_))));
  sizeD1 = MakeNumberBox(this, "sizeD1");
  Label5 = MakeLabel(this, "Label5", QStringLiteral("MByte"));
  modeSubDir1 = MakeRadioGroup(
      this, "modeSubDir1", Ui::tr("命名格式"),
      {Ui::tr("從0開始一位數"), Ui::tr("從0開始兩位數"), Ui::tr("從0開始三位數"),
       Ui::tr("從1開始一位數"), Ui::tr("從1開始兩位數"), Ui::tr("從1開始三位數")},
      3);

  // The design state; a first start without settings shows exactly this.
  sizeT1->setText(QStringLiteral("250"));
  splitNum1->setText(QStringLiteral("1"));
  sizeD1->setText(QStringLiteral("30"));
  sepUnit1->setCurrentIndex(1);
  fileExt1->setEditText(QStringLiteral("*.pdf"));
  checkDir1->setChecked(true);
  for (RadioGroup* g : {modeSplitPtn1, modeSplit1, modeKind1, modeDirKind1, modeSubDir1}) g->setItemIndex(0);

  BuildLayout();
  Connect();
}

void SplitPage::BuildLayout() {
  auto* paths = new QGridLayout;
  paths->setHorizontalSpacing(4);
  paths->setVerticalSpacing(3);
  paths->addWidget(labelSrc1, 0, 0);
  paths->addWidget(editSrc1, 0, 1);
  paths->addWidget(btnLoad1, 0, 2);
  paths->addWidget(labelKPX1, 1, 0);
  paths->addWidget(editKPX1, 1, 1);
  paths->addWidget(btnLoad2, 1, 2);
  paths->addWidget(checkDirPriority1, 2, 1);
  auto* texts = new QHBoxLayout;
  texts->addWidget(password1, 2);
  texts->addWidget(showPassword1);
  texts->addSpacing(8);
  texts->addWidget(Label7);
  texts->addWidget(editComment1, 3);
  paths->addWidget(Label10, 3, 0);
  paths->addLayout(texts, 3, 1, 1, 2);

  // splitNum1 takes the place of sizeF1 in by-count mode; the hidden boxes keep their room so the
  // row does not move when the mode changes.
  auto* sizes = new QGridLayout;
  sizes->setHorizontalSpacing(4);
  sizes->addWidget(labelSize1, 0, 0);
  sizes->addWidget(sizeF1, 0, 1);
  sizes->addWidget(splitNum1, 0, 1);
  sizes->addWidget(labelSize2, 0, 2);
  sizes->addWidget(sizeT1, 0, 3);
  sizes->addWidget(sepUnit1, 0, 4);
  sizes->setColumnStretch(5, 1);
  for (QWidget* w : {static_cast<QWidget*>(sizeT1), static_cast<QWidget*>(sepUnit1)}) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
  }
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(modeSplitPtn1);
  sizeRow->addSpacing(8);
  sizeRow->addLayout(sizes, 1);

  auto* names = new QHBoxLayout;
  names->addWidget(Label6);
  names->addWidget(fileF1, 1);
  names->addWidget(checkSyncKPXName1);
  names->addSpacing(12);
  names->addWidget(checkExt1);
  names->addWidget(fileExt1, 1);
  names->addWidget(checkExtRnd1);

  auto* outputs = new QVBoxLayout;
  outputs->addWidget(checkCRC1);
  outputs->addWidget(checkHTML1);
  auto* modes = new QHBoxLayout;
  modes->addWidget(modeSplit1);
  modes->addWidget(modeKind1);
  modes->addLayout(outputs);
  modes->addStretch(1);

  auto* dirSize = new QHBoxLayout;
  dirSize->addWidget(Label4);
  dirSize->addWidget(sizeD1);
  dirSize->addWidget(Label5);
  dirSize->addStretch(1);
  auto* dirLeft = new QVBoxLayout;
  dirLeft->addWidget(checkDir1);
  dirLeft->addWidget(modeDirKind1);
  dirLeft->addLayout(dirSize);
  auto* dirs = new QHBoxLayout;
  dirs->addLayout(dirLeft);
  dirs->addWidget(modeSubDir1, 1);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(8, 8, 8, 8);
  page->setSpacing(6);
  page->addLayout(paths);
  page->addLayout(sizeRow);
  page->addLayout(names);
  page->addLayout(modes);
  page->addLayout(dirs);
  page->addStretch(1);
}

void SplitPage::Connect() {
  connect(btnLoad1, &QPushButton::clicked, this, [this] {
    if (form_.PickFile(editSrc1, labelSrc1, AllFilesFilter())) DeriveIndexName();
  });
  connect(btnLoad2, &QPushButton::clicked, this,
          [this] { form_.PickFile(editKPX1, labelKPX1, IndexFilter()); });
  connect(editKPX1, &QLineEdit::textChanged, this, &SplitPage::editKPX1Change);
  // A typed source path gets an index name as a chosen one does, when none is given yet.
  connect(editSrc1, &QLineEdit::editingFinished, this, &SplitPage::ProposeIndexName);
  connect(checkSyncKPXName1, &QCheckBox::toggled, this, &SplitPage::editKPX1Change);
  connect(checkDir1, &QCheckBox::toggled, this, &SplitPage::checkDir1Click);
  connect(modeDirKind1, &RadioGroup::clicked, this, &SplitPage::modeDirKind1Click);
  connect(modeSplitPtn1, &RadioGroup::clicked, this, &SplitPage::modeSplitPtn1Click);
  for (QLineEdit* box : {sizeF1, sizeT1, sizeD1, splitNum1}) box->installEventFilter(this);
}

void SplitPage::SetBusy(bool busy) {
  QWidget* const inputs[] = {editSrc1,         editKPX1,          sizeF1,    sizeT1,        fileF1,
                             btnLoad1,         btnLoad2,          checkDir1, modeSplit1,    modeKind1,
                             editComment1,     checkExtRnd1,      checkCRC1, checkHTML1,    modeDirKind1,
                             password1,        checkSyncKPXName1, sepUnit1,  modeSplitPtn1, splitNum1,
                             checkDirPriority1, showPassword1};
  for (QWidget* w : inputs) w->setEnabled(!busy);
  if (busy) {
    checkExt1->setEnabled(false);
    fileExt1->setEnabled(false);
  }
  const bool dirs = !busy && checkDir1->isChecked();
  modeSubDir1->setEnabled(dirs);
  sizeD1->setEnabled(dirs);
}

void SplitPage::StartFullSplit(WindowHost& host) {
  ProposeIndexName();
  form_.splitJob().RunStart(host);
}

void SplitPage::StartIndexOnlySplit(WindowHost& host) {
  ProposeIndexName();
  form_.splitJob().RunIndexOnly(host);
}

void SplitPage::ProposeIndexName() {
  if (editKPX1->text().isEmpty() && !editSrc1->text().isEmpty()) DeriveIndexName();
}

void SplitPage::DeriveIndexName() {
  const std::string source = Bytes(editSrc1->text());
  if (checkDirPriority1->isChecked() && !editKPX1->text().isEmpty()) {
    std::string folder = Bytes(editKPX1->text());
    if (!IsDirectory(folder)) folder = FolderPart(folder);
    if (IsDirectory(folder)) {
      editKPX1->setText(Text(JoinPath(folder, ReplaceExtension(NamePart(source), ".KPX"))));
      return;
    }
  }
  editKPX1->setText(Text(ReplaceExtension(source, ".KPX")));
}

void SplitPage::editKPX1Change() {
  if (!checkSyncKPXName1->isChecked()) return;
  const std::string name = NamePart(Bytes(editKPX1->text()));
  const std::string stem = name.substr(0, name.size() - ExtensionPart(name).size());
  if (!stem.empty()) fileF1->setText(Text(stem));
}

void SplitPage::checkDir1Click() {
  const bool on = checkDir1->isChecked();
  sizeD1->setEnabled(on);
  modeSubDir1->setEnabled(on);
}

void SplitPage::modeDirKind1Click() {
  switch (modeDirKind1->itemIndex()) {
    case 0:
      folderLimitCaption_ = FolderLimitCaption::Capacity;
      Label5->setText(QStringLiteral("MByte"));
      break;
    case 1:
      folderLimitCaption_ = FolderLimitCaption::PieceCount;
      Label5->setText(Ui::tr("個"));
      break;
    default:
      return;
  }
  Label4->setText(Text(Tr(FolderLimitCaptionText(folderLimitCaption_))));
}

void SplitPage::modeSplitPtn1Click() {
  const int mode = modeSplitPtn1->itemIndex();
  if (mode != 0 && mode != 1) return;
  const bool bySize = mode == 0;
  labelSize1->setText(bySize ? Ui::tr("分割大小") : Ui::tr("分割數目"));
  labelSize2->setText(bySize ? Ui::tr("～") : Ui::tr("個"));
  sizeF1->setVisible(bySize);
  sizeT1->setVisible(bySize);
  sepUnit1->setVisible(bySize);
  splitNum1->setVisible(!bySize);
}

bool SplitPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box != nullptr) return sizeF1KeyPress(box, static_cast<QKeyEvent*>(event));
  }
  return QWidget::eventFilter(watched, event);
}

bool SplitPage::sizeF1KeyPress(QLineEdit* box, QKeyEvent* key) {
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    QWidget* next = box == sizeF1   ? static_cast<QWidget*>(sizeT1)
                    : box == sizeD1 ? static_cast<QWidget*>(modeSubDir1)
                                    : static_cast<QWidget*>(fileF1);
    next->setFocus(Qt::OtherFocusReason);
    return true;
  }
  const QString text = key->text();
  // Keys without a printable character (backspace, arrows, Delete, Tab, shortcuts) keep their
  // usual meaning; what they could bring in is checked by the box's validator.
  if (text.isEmpty() || !text[0].isPrint()) return false;
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return box->text().size() >= kMaxDigits;
  return true;
}

}  // namespace plova
