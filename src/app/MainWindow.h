#pragma once
// The main window: four tab pages, the status bar and the three action buttons. It owns the job
// state, starts every job on its own thread and routes dropped files.
#include <QMainWindow>
#include <memory>
#include <string>

#include "app/Dialogs.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace plova {

class JoinPage;
class ReSplitPage;
class SettingsPage;
class SplitPage;

// The filters of the open-file dialog.
QString AllFilesFilter();  // "全部  (*.*)|*.*"
QString IndexFilter();     // "KPX檔案(*.KPX)|*.KPX|全部  (*.*)|*.*"

// Where a dropped file goes, by the control under the drop point.
enum DropZone : int {
  DropOnWindow = 0,
  DropOnSource = 1,       // editSrc1
  DropOnJoinIndex = 3,    // editKPX3
  DropOnReSplitIndex = 4, // editKPX2
  DropOnReSplitSource = 5 // editSrc2
};

// Dropped paths longer than this are refused.
constexpr int kMaxDropPath = 260;

class TformMain : public QMainWindow {
  Q_OBJECT
 public:
  // `dialogs` answers every modal box; the real Qt boxes when null.
  explicit TformMain(std::unique_ptr<Dialogs> dialogs = nullptr, QWidget* parent = nullptr);
  ~TformMain() override;

  Dialogs& dialogs() { return *dialogs_; }

  // --- Job control ---
  // Locks (false) or unlocks (true) the inputs around a job; also clears JoinOutcome and the
  // stop request, and turns btnEnd1 into a stop button while busy.
  void EnableInputs(bool idle);
  bool IsIdle() const { return idle_; }
  // True once the user pressed "停止" during the running job.
  bool StopRequested() const { return stopRequested_; }
  // Status panel 0 (the active tab) or 1 (progress and results). Panel 1 shows a text on one line;
  // StatusText gives it back as it was set.
  void SetStatusText(int panel, const QString& text);
  QString StatusText(int panel) const;
  // The closing sentence a join prepares for its final report.
  std::string JoinOutcome;

  // --- Handlers ---
  void page1Change();
  void btnStart1Click();
  void btnCheckClick();
  void btnEnd1Click();
  // Extension controls by the plugin and extension check boxes; checkPluginSelect1 follows
  // checkPlugin1.
  void UpdateExtControls();
  void checkPlugin1Click();
  void checkHeader1Click();
  void checkAutoDelete1Click();
  void checkStayOnTop1Click();
  void checkEmbed1Click(bool checked);
  // Index inspection when editKPX3 or editKPX2 changes.
  void editKPX3Change(QLineEdit* source);
  // Grid 1 (fileInfo1, and btnDelFile1 disabled) or 2 (fileInfo2) back to labels only.
  void ResetInfoGrid(int grid);

  // The open-file dialog for `edit`, titled by `label`; on confirmation the path goes into `edit`
  // and the check report is cleared. True when a file was chosen.
  bool PickFile(QLineEdit* edit, QLabel* label, const QString& filter);
  // The folder chooser for a destination box; true when a folder was chosen.
  bool PickFolder(QLineEdit* edit);

  // The zone of the control under `pos` (window coordinates).
  int DropZoneAt(const QPoint& pos) const;
  // Acts on one dropped file as its zone says. Ignored while busy.
  void DropFile(const QString& path, int zone);
  // The file named on the command line: an index opens the join tab, any other file becomes the
  // split source.
  void TakeCommandLineFile(const QString& path);
  // Makes tab `index` the active one and runs the tab-change steps once.
  void ShowTab(int index);

  QTabWidget* page1;
  SplitPage* tab1;
  ReSplitPage* tab2;
  JoinPage* tab3;
  SettingsPage* tab4;
  QPushButton* btnCheck;
  QPushButton* btnStart1;
  QPushButton* btnEnd1;
  QStatusBar* status1;
  QProgressBar* progress1;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void BuildWindow();
  void ConnectHandlers();
  void UpdateActionButtons();
  // Runs one job between EnableInputs(false) and EnableInputs(true).
  template <class Job>
  void RunJob(Job&& job);

  std::unique_ptr<Dialogs> dialogs_;
  QLabel* statusPanels_[2];
  QString statusTexts_[2];
  bool idle_ = true;
  bool stopRequested_ = false;
  bool closeAfterJob_ = false;
};

}  // namespace plova
