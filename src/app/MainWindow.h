#pragma once
// The main window: four tab pages, the status bar and the three action buttons. It owns the job
// state, starts every job (whose engine runs on a thread of its own, see EngineThread.h) and
// routes dropped files.
#include <QElapsedTimer>
#include <QMainWindow>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/Dialogs.h"
#include "plugin/KpgFile.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace plova {

class HistoryKeyFilter;
class InspectionView;
class JoinJob;
class WindowHost;
class JoinPage;
class SecretStore;
struct HistoryContext;
class ReSplitPage;
class SettingsPage;
class SplitJob;
class SplitPage;

// The filters of the open-file dialog.
QString AllFilesFilter();  // "全部  (*.*)|*.*"
QString IndexFilter();     // "KPX檔案(*.KPX)|*.KPX|全部  (*.*)|*.*"

// Where a dropped file goes, by the control under the drop point.
enum DropZone : int {
  DropOnWindow = 0,
  DropOnSource = 1,        // editSrc1
  DropOnJoinIndex = 3,     // editKPX3
  DropOnReSplitIndex = 4,  // editKPX2
  DropOnReSplitSource = 5  // editSrc2
};

// Dropped paths longer than this are refused.
constexpr int kMaxDropPath = 260;

// Where the window keeps its files: the program's data folder (history lists, html.def,
// temporary index) and the folder of the per-user secret key. Empty means the real ones.
struct AppFolders {
  std::string dataFolder;
  std::string keyFolder;
};

class TformMain : public QMainWindow {
  Q_OBJECT
 public:
  // `dialogs` answers every modal box; the real Qt boxes when null.
  explicit TformMain(std::unique_ptr<Dialogs> dialogs = nullptr, AppFolders folders = {},
                     QWidget* parent = nullptr);
  ~TformMain() override;

  // The program's data folder, with a trailing "/".
  const std::string& dataFolder() const { return dataFolder_; }
  // Protects the passwords of the history lists.
  SecretStore& secrets() { return *secrets_; }
  // What the history lists need: the data folder, checkHistory's state and the secret store.
  HistoryContext historyContext();

  // --- Disguise plugin ---
  // "PLUGINS/" in the data folder; empty when there is no data folder.
  std::string PluginFolder() const;
  // The plugin disguised splits take their pictures from; not loaded when none is chosen or the
  // chosen one could not be loaded. The settings tab's catalogue loads and unloads it.
  const LoadedPlugin& loadedPlugin() const { return loadedPlugin_; }
  LoadedPlugin& loadedPlugin() { return loadedPlugin_; }
  // The chosen plugin: its file name without folder and extension, as on disk. Kept through a
  // failed load, so the choice survives a plugin file that is briefly missing.
  const std::string& CurrentPluginName() const { return currentPluginName_; }
  void SetCurrentPluginName(std::string name) { currentPluginName_ = std::move(name); }

  // Every modal box of the window and of its jobs goes through this.
  Dialogs& dialogs() { return *dialogs_; }
  // Runs job between EnableInputs(false) and EnableInputs(true), on the window's thread: for the
  // short jobs of a tab's own buttons.
  void RunWindowJob(const std::function<void(WindowHost&)>& job);
  // The jobs of the split and the join tab.
  SplitJob& splitJob() { return *splitJob_; }
  JoinJob& joinJob() { return *joinJob_; }

  // --- Job control ---
  // Locks (false) or unlocks (true) the inputs around a job; also clears the stop request, and
  // turns btnEnd1 into a stop button while busy.
  void EnableInputs(bool idle);
  // The look of EnableInputs alone (controls, 停止/結束, progress bar): a job that refuses before
  // doing anything shows its refusal on an idle-looking window.
  void ShowInputs(bool idle);
  // False from EnableInputs(false) to EnableInputs(true).
  bool IsIdle() const { return idle_; }
  // Seconds since the running job began.
  double JobSeconds() const { return static_cast<double>(jobClock_.elapsed()) / 1000.0; }
  // True once the user pressed "停止" during the running job; the flag itself is read by the
  // engine's thread.
  bool StopRequested() const { return stopRequested_.load(); }
  const std::atomic<bool>& stopFlag() const { return stopRequested_; }
  // Status panel 0 (the active tab) or 1 (progress and results). Panel 1 shows a text on one line;
  // StatusText gives it back as it was set.
  void SetStatusText(int panel, const QString& text);
  QString StatusText(int panel) const;
  // The running job's share done, in the window's title; the plain title once it is idle.
  void ShowProgressInTitle(int percent);
  // Told before a job's report brings the window to the front: whether the user was looking.
  void NoteReport(bool seen) { reportUnseen_ = reportUnseen_ || !seen; }
  // What a job that ends after afterMs while the window is not the active one tells the desktop
  // (a notification by default).
  void SetJobNotifier(std::function<void(const QString& summary, const QString& body)> notify, int afterMs);
  // The folder the active tab writes to: the index's for a split, the chosen restore or re-split
  // folder, else the index's. Empty on the settings tab.
  QString OutputFolder() const;
  // Opens OutputFolder in the file manager; says so in the status bar when it cannot.
  void OpenOutputFolder();
  // Version, licence and the libraries used.
  void ShowAbout();

  // --- Handlers ---
  // The active tab changed: its caption in status panel 0, the check report cleared, the action
  // buttons captioned and shown for the tab; the settings tab refreshes the plugin catalogue.
  void page1Change();
  // The action buttons: each runs the active tab's job between EnableInputs(false) and (true).
  void btnStart1Click();
  void btnCheckClick();
  // "停止" while busy only asks the running job to stop; "結束" closes the window.
  void btnEnd1Click();
  // Without a plugin checkExt1 is off and fileExt1 editable; with one, checkExt1 is usable unless
  // checkExtRnd1 is ticked, and fileExt1 only when one of the two is ticked.
  void UpdateExtControls();
  // UpdateExtControls, and checkPluginSelect1 usable exactly while checkPlugin1 is ticked.
  void checkPlugin1Click();
  // checkAttr1 is usable exactly while checkHeader1 is not ticked.
  void checkHeader1Click();
  // btnDelFile1 is shown exactly while checkAutoDelete1 is not ticked.
  void checkAutoDelete1Click();
  // Puts the window into or out of the always-on-top band without moving or resizing it.
  void checkStayOnTop1Click();
  // The user ticked checkEmbed1 (`checked`): a notice about the temporary index file.
  void checkEmbed1Click(bool checked);
  // Index inspection when editKPX3 or editKPX2 changes.
  void editKPX3Change(QLineEdit* source);
  // The inspection of the two index boxes, with Tab2PieceTable behind list2.
  InspectionView& inspection() { return *inspection_; }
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
  QPushButton* btnFolder;  // opens the active tab's output folder
  QStatusBar* status1;
  QProgressBar* progress1;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void BuildWindow();
  void ConnectHandlers();
  void UpdateActionButtons();
  // Runs one job between EnableInputs(false) and EnableInputs(true).
  template <class Job>
  void RunJob(Job&& job);

  void LoadHistoryLists();

  std::unique_ptr<Dialogs> dialogs_;
  std::string dataFolder_;
  LoadedPlugin loadedPlugin_;
  std::string currentPluginName_;
  std::unique_ptr<SecretStore> secrets_;
  std::unique_ptr<SplitJob> splitJob_;
  std::unique_ptr<JoinJob> joinJob_;
  HistoryKeyFilter* historyKeys_ = nullptr;
  InspectionView* inspection_ = nullptr;  // child of the window
  QLabel* statusPanels_[2];
  QString statusTexts_[2];
  bool idle_ = true;
  std::atomic<bool> stopRequested_{false};
  QElapsedTimer jobClock_;
  bool closeAfterJob_ = false;
  bool reportUnseen_ = false;
  bool placedWithFrame_ = false;  // placed again once the window system's frame is known  // the job's report came while another window was the active one
  std::function<void(const QString&, const QString&)> notify_;
  int notifyAfterMs_ = 5000;
};

}  // namespace plova
