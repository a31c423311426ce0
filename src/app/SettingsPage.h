#pragma once
// The settings tab: how outcomes are shown, the disguise plugin catalogue, and the options of
// splitting, joining and deleting.
#include <QWidget>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace plova {

class TformMain;

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(TformMain& form, QWidget* parent = nullptr);

  // Rebuilds pluginInfo from the plugin folder; runs whenever this tab becomes the active one.
  void RefreshPluginList();
  // Locks the options a running job must not see change (the check's delete and join options;
  // checkAttr1 is left to the window, it also follows the join tab).
  void SetBusy(bool busy);

  QCheckBox* checkMessageBox1;
  QCheckBox* checkPlugin1;
  QCheckBox* checkPluginSelect1;
  QTableWidget* pluginInfo;
  QPushButton* btnPIN;
  QPushButton* btnGetPic;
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

 private:
  void BuildLayout();

  TformMain& form_;
};

}  // namespace plova
