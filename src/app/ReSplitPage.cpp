#include "app/ReSplitPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Controls.h"
#include "app/InfoGrid.h"
#include "app/MainWindow.h"
#include "app/ReSplitJob.h"
#include "app/WindowHost.h"
#include "app/Ui.h"

namespace plova {

ReSplitPage::ReSplitPage(TformMain& form, QWidget* parent)
    : QWidget(parent), form_(form), job_(std::make_unique<ReSplitJob>(form)) {
  setObjectName(QStringLiteral("tab2"));
  labelKPX2 = MakeLabel(this, "labelKPX2", Ui::tr("KPX檔的位置"));
  editKPX2 = MakeEdit(this, "editKPX2");
  btnLoadKPX2 = MakeBrowseButton(this, "btnLoadKPX2", Ui::tr("%1請指示一下").arg(labelKPX2->text()));
  labelSrc2 = MakeLabel(this, "labelSrc2", Ui::tr("分割來源檔案"));
  editSrc2 = MakeEdit(this, "editSrc2");
  btnLoadSrc2 = MakeBrowseButton(this, "btnLoadSrc2", Ui::tr("%1請指示一下").arg(labelSrc2->text()));
  Label11 = MakeLabel(this, "Label11", Ui::tr("再分割位置"));
  saveLocation2_1 = MakeRadio(this, "saveLocation2_1", QString());
  editDest2 = MakeEdit(this, "editDest2");
  btnDest2 = MakeBrowseButton(this, "btnDest2", Ui::tr("請問這個檔案復原的位置在哪裡啊"));
  saveLocation2_2 = MakeRadio(this, "saveLocation2_2", Ui::tr("KPX檔的位置"));
  saveLocation2_3 = MakeRadio(this, "saveLocation2_3", Ui::tr("分割來源檔案位置"));
  saveLocation2Group = new QButtonGroup(this);
  saveLocation2Group->addButton(saveLocation2_1, 0);
  saveLocation2Group->addButton(saveLocation2_2, 1);
  saveLocation2Group->addButton(saveLocation2_3, 2);
  checkDir2 = MakeCheck(this, "checkDir2", Ui::tr("根據子目錄來分配做分割設定"));
  Label12 = MakeLabel(this, "Label12", Ui::tr("檔案資訊"));
  fileInfo2 = MakeInfoGrid(this, "fileInfo2");
  list2 = new QListWidget(this);
  list2->setObjectName(QStringLiteral("list2"));
  btnAllOff = MakeButton(this, "btnAllOff", Ui::tr("全部解除"));

  saveLocation2_2->setChecked(true);

  BuildLayout();
  connect(btnLoadKPX2, &QPushButton::clicked, this,
          [this] { form_.PickFile(editKPX2, labelKPX2, IndexFilter()); });
  connect(btnLoadSrc2, &QPushButton::clicked, this,
          [this] { form_.PickFile(editSrc2, labelSrc2, AllFilesFilter()); });
  connect(btnDest2, &QPushButton::clicked, this, [this] { form_.PickFolder(editDest2); });
  connect(btnAllOff, &QPushButton::clicked, this, [this] { SetAllPieceChecks(false); });
}

void ReSplitPage::BuildLayout() {
  auto* paths = new QGridLayout;
  paths->setHorizontalSpacing(4);
  paths->setVerticalSpacing(3);
  paths->addWidget(labelKPX2, 0, 0);
  paths->addWidget(editKPX2, 0, 1, 1, 2);
  paths->addWidget(btnLoadKPX2, 0, 3);
  paths->addWidget(labelSrc2, 1, 0);
  paths->addWidget(editSrc2, 1, 1, 1, 2);
  paths->addWidget(btnLoadSrc2, 1, 3);
  paths->addWidget(Label11, 2, 0);
  paths->addWidget(saveLocation2_1, 2, 1);
  paths->addWidget(editDest2, 2, 2);
  paths->addWidget(btnDest2, 2, 3);
  auto* others = new QHBoxLayout;
  others->addWidget(saveLocation2_2);
  others->addSpacing(12);
  others->addWidget(saveLocation2_3);
  others->addStretch(1);
  paths->addLayout(others, 3, 1, 1, 3);
  paths->addWidget(checkDir2, 4, 1, 1, 3);
  // Column 2 takes the spare width, so the edits grow with the window while labels and buttons
  // keep theirs.
  paths->setColumnStretch(2, 1);

  auto* info = new QVBoxLayout;
  info->addWidget(Label12);
  info->addWidget(fileInfo2);
  info->addStretch(1);
  auto* pieces = new QVBoxLayout;
  pieces->addWidget(list2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnAllOff);
  pieces->addLayout(buttons);
  auto* lower = new QHBoxLayout;
  lower->addLayout(info, 3);
  lower->addSpacing(8);
  lower->addLayout(pieces, 2);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(8, 8, 8, 8);
  page->setSpacing(6);
  page->addLayout(paths);
  page->addLayout(lower, 1);
}

// Defined here, where ReSplitJob is a complete type; the header only declares it, and unique_ptr
// could not delete it there.
ReSplitPage::~ReSplitPage() = default;

void ReSplitPage::RunReSplit(WindowHost& host) { job_->Run(host); }

// A new input of this tab has to join this array, or it stays usable during a job. Disabling list2
// stops only the user: the job can still untick its items.
void ReSplitPage::SetBusy(bool busy) {
  QWidget* const inputs[] = {editKPX2,        editSrc2,  btnLoadKPX2,     btnLoadSrc2,
                             btnDest2,        editDest2, saveLocation2_1, saveLocation2_2,
                             saveLocation2_3, btnAllOff, list2,           checkDir2};
  for (QWidget* w : inputs) w->setEnabled(!busy);
}

// The signals of list2 resume when the blocker goes out of scope at the end.
void ReSplitPage::SetAllPieceChecks(bool checked) {
  const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
  // Not a click on a check box: list2ClickCheck must not see these changes.
  const QSignalBlocker quiet(list2);
  for (int i = 0; i < list2->count(); ++i) list2->item(i)->setCheckState(state);
}

}  // namespace plova
