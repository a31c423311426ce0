#pragma once
// The settings tab: how outcomes are shown, the disguise plugin catalogue, and the options of
// splitting, joining and deleting.
#include <QWidget>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace plova {

class TformMain;
struct PluginRow;

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(TformMain& form, QWidget* parent = nullptr);

  // Rebuilds pluginInfo from the plugin folder and loads the remembered plugin afresh when it is
  // listed; runs at start-up and whenever this tab becomes the active one. A missing folder is
  // an empty catalogue.
  void RefreshPluginList();
  // Loads CurrentPluginName, from the listed file `file` (empty: the name with ".KPG"); a
  // failure is shown in a box and leaves no plugin loaded.
  void LoadPlugin(const std::string& file = {});
  // Frees the loaded plugin and removes the highlight from pluginInfo.
  void UnloadPlugin();
  // The user chose row `row` of pluginInfo: it becomes the current plugin and is loaded.
  void pluginInfoSelectCell(int column, int row);
  // "外掛編輯器": the plugin editor, modal; the catalogue is rebuilt once it closes, so that a
  // plugin made or changed there is listed at once.
  void btnPINClick();
  // "取出資料": writes every picture of the loaded plugin into a folder the user chooses.
  void btnGetPicClick();
  // Locks the options a running job must not see change (the check's delete and join options;
  // checkAttr1 is left to the window, it also follows the join tab).
  void SetBusy(bool busy);

  QCheckBox* checkMessageBox1;
  QCheckBox* checkPlugin1;
  QCheckBox* checkPluginSelect1;
  QTableWidget* pluginInfo;
  QPushButton* btnPIN;
  QPushButton* btnGetPic;
  QPushButton* btnAbout;  // version, licence, libraries
  QCheckBox* checkEmbed1;
  QCheckBox* checkSepWrite1;
  QCheckBox* checkStayOnTop1;
  QCheckBox* checkAttr1;
  QCheckBox* checkCRCCheck1;
  QCheckBox* checkDelErrFile;
  QCheckBox* checkAutoCombo;
  QCheckBox* checkAutoDelete1;
  QCheckBox* checkHistory;
  QCheckBox* checkTrashBox;
  // What a full split makes besides its pieces for the receiver: recovery files with
  // recoveryPercent1 percent of recovery data, and the SHA-256 list.
  QCheckBox* checkRecovery1;
  QSpinBox* recoveryPercent1;
  QCheckBox* checkSha256List1;
  // The window's language (LanguageChoice order: the system's, 繁體中文, English), from the
  // next start on.
  QLabel* labelLanguage1;
  QComboBox* language1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();

  // Puts the cells of a plugin row (or an empty row when `row` is null) into grid row `r`.
  void SetPluginRow(int r, const PluginRow* row, const std::string& file);
  // Selects grid row `r` (-1: none) without it counting as the user's choice.
  void HighlightPluginRow(int r);

  TformMain& form_;
  // True while the catalogue rebuilds the grid: its selection changes are not the user's.
  bool filling_ = false;
  // A mouse button went down on the catalogue, and the cell it made current was loaded then.
  bool pressed_ = false;
  bool loadedByPress_ = false;
};

}  // namespace plova
