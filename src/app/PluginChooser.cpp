#include "app/PluginChooser.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/Controls.h"
#include "app/Ui.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"

namespace plova {
namespace {

constexpr QSize kClientSize(239, 226);
// Where an item keeps the name it stands for, as bytes on disk.
constexpr int kNameRole = Qt::UserRole;

}  // namespace

PluginWindow::PluginWindow(bool stayOnTop, QWidget* owner) : QDialog(owner) {
  // CustomizeWindowHint drops the default title bar set, so each wanted part is named; maximise is
  // left out because the size is fixed.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 (stayOnTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags()));
  setModal(true);
  setFont(WindowFont());
}

// The size hint comes from the finished layout, so constructors call this last. The larger value
// wins per direction: a hint of 260 x 200 against 239 x 226 gives 260 x 226.
void PluginWindow::FixSize(QSize client) { setFixedSize(sizeHint().expandedTo(client)); }

void PluginWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // the window system's own, e.g. after a minimise
  if (const QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  FormShow();
}

TformPFile::TformPFile(std::string folder, bool stayOnTop, QWidget* owner)
    : PluginWindow(stayOnTop, owner), folder_(std::move(folder)) {
  setObjectName(QStringLiteral("formPFile"));
  list1 = new QListWidget(this);
  list1->setObjectName(QStringLiteral("list1"));
  // The list takes what the design size leaves; its own size hint would widen the window.
  list1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  list1->setMinimumSize(120, 80);
  btnOK = MakeButton(this, "btnOK", Ui::tr("確定"));
  btnCancel = MakeButton(this, "btnCancel", Ui::tr("取消"));
  btnOK->setDefault(true);  // Enter in the list chooses its current row

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(list1, 1);
  layout->addLayout(buttons);

  connect(btnOK, &QPushButton::clicked, this, &TformPFile::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TformPFile::btnCancelClick);
  connect(list1, &QListWidget::itemDoubleClicked, this, &TformPFile::btnOKClick);
  FormCreate();
  FixSize(kClientSize);
}

void TformPFile::FormCreate() {
  // The one caption that was kept in Shift-JIS, shown as its characters.
  setWindowTitle(Ui::tr("ﾌﾟﾗｸﾞｲﾝﾌｧｲﾙ名一覧"));
}

void TformPFile::FormShow() {
  list1->clear();
  chosen_.clear();
  for (const std::string& file : ListPluginFiles(folder_)) {
    const std::string name = PluginNameOfFile(file);
    auto* item = new QListWidgetItem(Text(ShownText(name)), list1);
    item->setData(kNameRole, QByteArray::fromStdString(name));
  }
}

void TformPFile::btnOKClick() {
  const QList<QListWidgetItem*> selected = list1->selectedItems();
  // With no selection chosen_ stays empty from FormShow, so the caller sees the same as after a
  // cancel.
  if (!selected.isEmpty()) chosen_ = selected.first()->data(kNameRole).toByteArray().toStdString();
  accept();
}

void TformPFile::btnCancelClick() { reject(); }

}  // namespace plova
