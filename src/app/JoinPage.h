#pragma once
// The join tab: the index of a set, where the restored file goes, the password, what the index
// holds, the check options and the check report.
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QToolButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace plova {

class RadioGroup;
class SetOwnFiles;
class TformMain;
class WindowHost;

class JoinPage : public QWidget {
  Q_OBJECT
 public:
  explicit JoinPage(TformMain& form, QWidget* parent = nullptr);

  // Job hooks of the window's action buttons on this tab.
  void RunJoin(WindowHost& host);   // btnStart1: rebuild the source
  void RunCheck(WindowHost& host);  // btnCheck "檢查": check the set
  // Locks the tab's inputs while a job runs.
  void SetBusy(bool busy);
  // "檔案輸出": saves the report, list3's lines, to a file the user names (x.LOG beside the index).
  void btnSave3Click();
  // "簡易URL抽出": for the report's bad pieces, their lines of a list of download addresses the
  // user names, into a new list (x.LST beside the index).
  void btnURL3Click();
  // list3's lines, as the report holds them.
  std::vector<std::string> ReportLines() const;
  // The files of the set the tab names (with the report's pieceNames), which a saved report or
  // address list never replaces.
  SetOwnFiles OwnFiles(const std::vector<std::string>& pieceNames) const;

  QLabel* labelKPX3;
  QLineEdit* editKPX3;
  QPushButton* btnLoad3;
  QLabel* Label8;
  QRadioButton* saveLocation1;
  QLineEdit* editDest3;
  QPushButton* btnDir1;
  QRadioButton* saveLocation2;
  QButtonGroup* saveLocationGroup;  // saveLocation1 or saveLocation2
  QCheckBox* checkChangeFileName;
  QLineEdit* changeFileName;
  QLabel* Label1;
  QComboBox* password3;
  QToolButton* showPassword3;  // shows or hides password3's text
  QLabel* Label9;
  QTableWidget* fileInfo1;
  QCheckBox* checkOnlyNG;
  QCheckBox* checkDispSizeErr;
  QCheckBox* checkSortList;
  QCheckBox* checkHeader1;
  RadioGroup* modeSubDir3;
  QPushButton* btnDelFile1;
  QPlainTextEdit* list3;
  QPushButton* btnSave3;
  QPushButton* btnURL3;

 private:
  void BuildLayout();

  // Where btnSave3's dialog opened last, kept while editKPX3 is empty.
  QString reportFolder_;
  QString reportName_;

  TformMain& form_;
};

}  // namespace plova
