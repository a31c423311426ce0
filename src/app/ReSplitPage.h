#pragma once
// The re-split tab: an index and its source, where the remade pieces go, what the index holds,
// and the list of its pieces to tick.
#include <QWidget>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace plova {

class ReSplitJob;
class TformMain;
class WindowHost;

class ReSplitPage : public QWidget {
  Q_OBJECT
 public:
  explicit ReSplitPage(TformMain& form, QWidget* parent = nullptr);
  ~ReSplitPage() override;

  // Job hook of btnStart1 on this tab: makes the ticked pieces again, unticking each as it is
  // made.
  void RunReSplit(WindowHost& host);
  ReSplitJob& reSplitJob() { return *job_; }
  // Locks the tab's inputs while a job runs.
  void SetBusy(bool busy);
  // Ticks (true) or clears (false) every item of list2, first to last.
  void SetAllPieceChecks(bool checked);

  QLabel* labelKPX2;
  QLineEdit* editKPX2;
  QPushButton* btnLoadKPX2;
  QLabel* labelSrc2;
  QLineEdit* editSrc2;
  QPushButton* btnLoadSrc2;
  QLabel* Label11;
  QRadioButton* saveLocation2_1;
  QLineEdit* editDest2;
  QPushButton* btnDest2;
  QRadioButton* saveLocation2_2;
  QRadioButton* saveLocation2_3;
  QButtonGroup* saveLocation2Group;  // the three destinations, one at a time
  QCheckBox* checkDir2;
  QLabel* Label12;
  QTableWidget* fileInfo2;
  QListWidget* list2;
  QPushButton* btnAllOff;

 private:
  void BuildLayout();

  TformMain& form_;
  std::unique_ptr<ReSplitJob> job_;
};

}  // namespace plova
