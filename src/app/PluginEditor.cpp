#include "app/PluginEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

#include "app/Controls.h"
#include "app/Dialogs.h"
#include "app/Ui.h"
#include "job/HeldReports.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "plugin/PluginEditing.h"

namespace plova {
namespace {

constexpr QSize kClientSize(385, 414);
QString Caption() { return Ui::tr("製作偽裝外掛圖片"); }
// Where an item keeps its path as bytes on disk; its text is only what is shown.
constexpr int kPathRole = Qt::UserRole;

std::string PathOf(const QListWidgetItem* item) { return item->data(kPathRole).toByteArray().toStdString(); }

// The path of a local file URL as bytes on disk. Taken from the percent-encoded form, which
// keeps a name that is not UTF-8 byte for byte; empty for any other URL.
std::string LocalPath(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  const QString host = url.host();
  if (!host.isEmpty() && host != QLatin1String("localhost")) return {};
  // Counts UTF-16 units of the decoded path, not bytes: a Chinese character of three UTF-8 bytes
  // usually counts as one. A longer path comes back empty and is skipped like a foreign URL.
  if (url.toLocalFile().size() > kMaxEditorDropPath) return {};
  // The fully encoded path is plain ASCII, so toLatin1 loses nothing, and %E9 becomes the single
  // byte 0xE9 without passing through a QString.
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

bool HasLocalFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return false;
  for (const QUrl& url : mime->urls()) {
    if (!LocalPath(url).empty()) return true;
  }
  return false;
}

// The URL the desktop opens a file by, built from its bytes so that any name reaches it.
QUrl FileUrl(const std::string& path) {
  // Only "/" stays unescaped, so "/a#1.png" becomes "/a%231.png" instead of a path with a
  // fragment. The path has to be absolute, or its first part would be read as the host.
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

QLabel* MakeBoldLabel(QWidget* parent, const char* name, const QString& text) {
  QLabel* label = MakeLabel(parent, name, text);
  QFont bold;
  bold.setBold(true);  // only the weight: the rest comes from the window
  label->setFont(bold);
  return label;
}

}  // namespace

TformPlugin::TformPlugin(Dialogs& dialogs, std::string pluginFolder, bool stayOnTop, QWidget* owner)
    : PluginWindow(stayOnTop, owner),
      dialogs_(dialogs),
      pluginFolder_(std::move(pluginFolder)),
      stayOnTop_(stayOnTop) {
  setObjectName(QStringLiteral("formPlugin"));
  Label3 = MakeBoldLabel(this, "Label3", Ui::tr("檔案名稱"));
  editFileName = MakeEdit(this, "editFileName");
  editFileName->setToolTip(Ui::tr("只有儲存前面檔名,後面副檔名去除掉"));
  btnRef = MakeBrowseButton(this, "btnRef", Ui::tr("瀏覽現在的檔名"));
  Label1 = MakeBoldLabel(this, "Label1", Ui::tr("附註"));
  editComment = MakeEdit(this, "editComment");
  editComment->setToolTip(Ui::tr("請輸入"));
  Label2 = MakeBoldLabel(this, "Label2", Ui::tr("偽裝資料檔名"));
  list1 = new QListWidget(this);
  list1->setObjectName(QStringLiteral("list1"));
  list1->setToolTip(Ui::tr("將檔案拖曳進來"));
  list1->installEventFilter(this);
  checkFileType1 = MakeCheck(this, "checkFileType1", Ui::tr("只有jpg,png,gif"));
  checkFileType1->setToolTip(Ui::tr("檢查時除了指定的副檔名以外將會消失"));
  btnClearList = MakeButton(this, "btnClearList", Ui::tr("清單刪除"));
  btnClearList->setToolTip(Ui::tr("消去圖片檔案清單"));
  btnAddPic = MakeButton(this, "btnAddPic", Ui::tr("加入圖片..."));
  btnAddPic->setToolTip(Ui::tr("選擇要加入清單的圖片檔案"));
  btnNew = MakeButton(this, "btnNew", Ui::tr("新增"));
  btnNew->setToolTip(Ui::tr("清除現在的設定"));
  btnSave = MakeButton(this, "btnSave", Ui::tr("儲存"));
  btnSave->setToolTip(Ui::tr("把所做的外掛存到現在的設定"));
  btnExit = MakeButton(this, "btnExit", Ui::tr("結束", "closes the plugin editor"));
  btnSave->setDefault(true);
  BuildLayout();

  connect(btnNew, &QPushButton::clicked, this, &TformPlugin::btnNewClick);
  connect(btnSave, &QPushButton::clicked, this, &TformPlugin::btnSaveClick);
  connect(btnRef, &QPushButton::clicked, this, &TformPlugin::btnRefClick);
  connect(btnClearList, &QPushButton::clicked, this, &TformPlugin::btnClearListClick);
  connect(btnAddPic, &QPushButton::clicked, this, &TformPlugin::btnAddPicClick);
  // Also when FormShow checks it, as a click would.
  connect(checkFileType1, &QCheckBox::toggled, this, &TformPlugin::checkFileType1Click);
  connect(list1, &QListWidget::itemDoubleClicked, this, &TformPlugin::list1DblClick);
  connect(btnExit, &QPushButton::clicked, this, &TformPlugin::btnExitClick);
  FormCreate();
  FixSize(kClientSize);
}

void TformPlugin::BuildLayout() {
  auto* name = new QHBoxLayout;
  name->addWidget(editFileName, 1);
  name->addWidget(btnRef);
  auto* filter = new QHBoxLayout;
  filter->addWidget(checkFileType1);
  filter->addStretch(1);
  filter->addWidget(btnAddPic);
  filter->addWidget(btnClearList);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnNew);
  buttons->addWidget(btnSave);
  buttons->addStretch(1);
  buttons->addWidget(btnExit);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(4);
  layout->addWidget(Label3);
  layout->addLayout(name);
  layout->addSpacing(4);
  layout->addWidget(Label1);
  layout->addWidget(editComment);
  layout->addSpacing(4);
  layout->addWidget(Label2);
  layout->addWidget(list1, 1);
  layout->addLayout(filter);
  layout->addSpacing(4);
  layout->addLayout(buttons);

  // Dropped files are the window's wherever they land; the edit boxes would take them as text.
  for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);
}

void TformPlugin::FormCreate() {
  setWindowTitle(Caption());
  btnExit->setToolTip(Ui::tr("製作偽裝外掛圖片結束"));
  btnNewClick();
}

void TformPlugin::FormShow() {
  // A box that is already ticked emits no signal, so showing the window again then filters
  // nothing. The name and comment stay as they were.
  checkFileType1->setChecked(true);
  setAcceptDrops(true);
}

void TformPlugin::btnNewClick() {
  editFileName->clear();
  editComment->clear();
  list1->clear();
}

void TformPlugin::btnClearListClick() { list1->clear(); }

void TformPlugin::btnAddPicClick() {
  const QString last = list1->count() > 0 ? Text(FolderPart(PathOf(list1->item(list1->count() - 1)))) : QString();
  QString path;
  if (!dialogs_.OpenFile(this, Ui::tr("請選擇圖片檔案"),
                         Ui::tr("圖片 (*.jpg,*.png,*.gif)|*.jpg;*.jpeg;*.png;*.gif|全部  (*.*)|*.*"), last,
                         QString(), path)) {
    return;
  }
  std::vector<std::string> added;
  AddDroppedPath(Bytes(path), checkFileType1->isChecked(), added);
  AddItems(added);
}

void TformPlugin::btnExitClick() { close(); }

std::vector<std::string> TformPlugin::ListedPaths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < list1->count(); ++i) paths.push_back(PathOf(list1->item(i)));
  return paths;
}

// Appends in the given order without looking for equal paths; the list becomes the owner of each
// item.
void TformPlugin::AddItems(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    auto* item = new QListWidgetItem(Text(ShownText(path)), list1);
    item->setData(kPathRole, QByteArray::fromStdString(path));
  }
}

void TformPlugin::DropUrls(const QList<QUrl>& urls) {
  raise();
  activateWindow();
  WaitCursor wait;
  std::vector<std::string> added;
  for (const QUrl& url : urls) {
    const std::string path = LocalPath(url);
    // Paths gather in `added` first, so the list changes once, after the last URL.
    if (!path.empty()) AddDroppedPath(path, checkFileType1->isChecked(), added);
  }
  AddItems(added);
}

void TformPlugin::checkFileType1Click() {
  if (!checkFileType1->isChecked()) return;
  for (int i = list1->count() - 1; i >= 0; --i) {
    if (ImageKind(PathOf(list1->item(i))) == PictureKind::None) delete list1->takeItem(i);
  }
}

// True only when a row was removed; eventFilter then swallows the key, and otherwise the list
// handles it as usual.
bool TformPlugin::list1KeyDown(int key) {
  if (key != Qt::Key_Delete) return false;
  const QList<QListWidgetItem*> selected = list1->selectedItems();
  if (selected.isEmpty()) return false;
  delete list1->takeItem(list1->row(selected.first()));
  // As after a delete in a list box: no item is selected, so a second Delete removes nothing.
  list1->setCurrentRow(-1);
  list1->clearSelection();
  return true;
}

void TformPlugin::list1DblClick() {
  const QList<QListWidgetItem*> selected = list1->selectedItems();
  if (selected.isEmpty()) return;
  QDesktopServices::openUrl(FileUrl(PathOf(selected.first())));
}

std::string TformPlugin::FileNameBytes() const {
  // The remembered bytes count only while the box shows exactly the chosen text, because shown
  // text may not convert back to the name on disk. After any edit the typed text is used.
  if (!chosenShown_.isEmpty() && editFileName->text() == chosenShown_) return chosenName_;
  return Bytes(editFileName->text());
}

void TformPlugin::btnSaveClick() {
  std::optional<WaitCursor> wait(std::in_place);
  // The editor's one question, the overwrite; the save's report is shown below, after the wait
  // cursor.
  struct EditorHost final : HeldReports {
    EditorHost(TformPlugin& editor, std::optional<WaitCursor>& cursor) : form(editor), wait(cursor) {}
    bool AskYesNo(Question, const std::string& text, const std::string& caption) override {
      wait.reset();  // the box is the user's turn
      const bool yes = form.dialogs_.YesNo(&form, Text(text), Text(caption), IconKind::Question);
      wait.emplace();
      return yes;
    }
    TformPlugin& form;
    std::optional<WaitCursor>& wait;
  } job(*this, wait);
  MakePlugin({pluginFolder_, FileNameBytes(), Bytes(editComment->text()), ListedPaths()}, job);
  wait.reset();
  // Every report of the editor is a box of its own, its success included.
  struct BoxHost final : HeldReports {
    explicit BoxHost(TformPlugin& editor) : form(editor) {}
    void ReportResult(const std::string& text, const std::string& caption, IconKind icon) override {
      form.dialogs_.Message(&form, Text(text), Text(caption), icon);
    }
    TformPlugin& form;
  } boxes(*this);
  job.PassOn(boxes);
}

void TformPlugin::btnRefClick() {
  if (!IsDirectory(pluginFolder_)) {
    dialogs_.Message(this, Ui::tr("找不到外掛程式資料夾"), Ui::tr("啟動錯誤"),
                     IconKind::Error);
    return;
  }
  TformPFile chooser(pluginFolder_, stayOnTop_, this);
  chooser.exec();
  const std::string& chosen = chooser.chosenName();
  if (chosen.empty()) return;
  chosenName_ = chosen;
  chosenShown_ = Text(ShownText(chosen));
  editFileName->setText(chosenShown_);
}

void TformPlugin::dragEnterEvent(QDragEnterEvent* event) {
  if (HasLocalFile(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TformPlugin::dragMoveEvent(QDragMoveEvent* event) {
  // Applies the same test as on entering, so the answer stays the same while the pointer moves
  // over the window.
  if (HasLocalFile(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TformPlugin::dropEvent(QDropEvent* event) {
  if (!HasLocalFile(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  DropUrls(event->mimeData()->urls());
}

bool TformPlugin::eventFilter(QObject* watched, QEvent* event) {
  // The type test comes before the cast, which is valid only for key events.
  if (watched == list1 && event->type() == QEvent::KeyPress &&
      list1KeyDown(static_cast<QKeyEvent*>(event)->key())) {
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace plova
