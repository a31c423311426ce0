#pragma once
// The split tab: the source, the index location, piece sizes, names and extensions, the data
// processing and the spreading of pieces over numbered subfolders.
#include <QWidget>

#include "split/SplitPlain.h"

class QCheckBox;
class QComboBox;
class QToolButton;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace plova {

class RadioGroup;
class TformMain;
class WindowHost;

class SplitPage : public QWidget {
  Q_OBJECT
 public:
  explicit SplitPage(TformMain& form, QWidget* parent = nullptr);

  // Job hooks of the window's action buttons on this tab.
  void StartFullSplit(WindowHost& host);       // btnStart1: pieces and index
  void StartIndexOnlySplit(WindowHost& host);  // btnCheck "僅KPX": the index alone
  // Locks the tab's inputs while a job runs; unlocked, the subfolder boxes follow checkDir1 and
  // the extension boxes are left to the window (they follow the plugin choice).
  void SetBusy(bool busy);

  // Proposes editKPX1 for the source in editSrc1: in the folder of editKPX1 when
  // checkDirPriority1 is checked and that folder exists, else beside the source.
  void DeriveIndexName();
  // DeriveIndexName when editKPX1 is empty and editSrc1 is not.
  void ProposeIndexName();
  // With checkSyncKPXName1 checked, fileF1 follows the index's file name without extension.
  void editKPX1Change();
  // sizeD1 and modeSubDir1 are usable only while pieces are spread over subfolders.
  void checkDir1Click();
  void modeDirKind1Click();
  // Which caption Label4 shows (the split's refusal of an unusable folder limit begins with it).
  FolderLimitCaption folderLimitCaption() const { return folderLimitCaption_; }
  // By-size mode shows the size range and unit, by-count mode the piece count.
  void modeSplitPtn1Click();

  QLabel* labelSrc1;
  QLineEdit* editSrc1;
  QPushButton* btnLoad1;
  QLabel* labelKPX1;
  QLineEdit* editKPX1;
  QPushButton* btnLoad2;
  QCheckBox* checkDirPriority1;
  QLabel* Label10;
  QComboBox* password1;
  QToolButton* showPassword1;  // shows or hides password1's text
  QLabel* Label7;
  QComboBox* editComment1;
  RadioGroup* modeSplitPtn1;
  QLabel* labelSize1;
  QLineEdit* sizeF1;
  QLineEdit* splitNum1;
  QLabel* labelSize2;
  QLineEdit* sizeT1;
  QComboBox* sepUnit1;
  QLabel* Label6;
  QLineEdit* fileF1;
  QCheckBox* checkSyncKPXName1;
  QCheckBox* checkExt1;
  QComboBox* fileExt1;
  QCheckBox* checkExtRnd1;
  RadioGroup* modeSplit1;
  RadioGroup* modeKind1;
  QCheckBox* checkCRC1;
  QCheckBox* checkHTML1;
  QCheckBox* checkDir1;
  RadioGroup* modeDirKind1;
  QLabel* Label4;
  QLineEdit* sizeD1;
  QLabel* Label5;
  RadioGroup* modeSubDir1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FolderLimitCaption folderLimitCaption_ = FolderLimitCaption::Initial;
  // The key rule of the four number boxes; true when the key is swallowed.
  bool sizeF1KeyPress(QLineEdit* box, QKeyEvent* key);
  void BuildLayout();
  void Connect();

  TformMain& form_;
};

}  // namespace plova
