#pragma once
// The plugin editor: a small modal window in which a plugin file is made from a name, a comment
// and a list of picture files, mostly dropped onto it from the file manager.
#include <QString>
#include <string>
#include <vector>

#include "app/PluginChooser.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QUrl;

namespace plova {

class Dialogs;

// Dropped paths longer than this are refused rather than cut, since a cut path names another file.
constexpr int kMaxEditorDropPath = 259;

class TformPlugin : public PluginWindow {
  Q_OBJECT
 public:
  // Saves into pluginFolder; every message and question goes through `dialogs`; on top of every
  // other window (and so is its chooser) when stayOnTop.
  TformPlugin(Dialogs& dialogs, std::string pluginFolder, bool stayOnTop, QWidget* owner = nullptr);

  // Name, comment and list emptied.
  void btnNewClick();
  // Saves the plugin and shows how that went (MakePlugin).
  void btnSaveClick();
  // The chooser of the plugin folder; a name chosen there goes into editFileName.
  void btnRefClick();
  void btnClearListClick();
  // The pictures of a file dialog, as a drop of them would add them.
  void btnAddPicClick();
  // Once checked, every item that is no jpg, png or gif picture leaves list1.
  void checkFileType1Click();
  // The Delete key removes the selected item of list1, if any; true when the key was taken.
  bool list1KeyDown(int key);
  // Opens the selected picture with the desktop's viewer for it.
  void list1DblClick();
  void btnExitClick();
  // Adds what each dropped local path brings (AddDroppedPath); other URLs are ignored.
  void DropUrls(const QList<QUrl>& urls);

  // The paths of list1, in order, as bytes on disk.
  std::vector<std::string> ListedPaths() const;

  QLabel* Label3;
  QLineEdit* editFileName;
  QPushButton* btnRef;
  QLabel* Label1;
  QLineEdit* editComment;
  QLabel* Label2;
  QListWidget* list1;
  QCheckBox* checkFileType1;
  QPushButton* btnClearList;
  QPushButton* btnAddPic;  // adds a picture through a file dialog: the keyboard's way in
  QPushButton* btnNew;
  QPushButton* btnSave;
  QPushButton* btnExit;

 protected:
  // The filter on, and drops taken.
  void FormShow() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void BuildLayout();
  void AddItems(const std::vector<std::string>& paths);
  // The name to save under: the chooser's name as the file has it while editFileName still shows
  // it, else what was typed.
  std::string FileNameBytes() const;

  Dialogs& dialogs_;
  std::string pluginFolder_;
  bool stayOnTop_;
  // A name from the chooser: as shown in editFileName, and as the file has it (which may not be
  // UTF-8, as for a plugin made on Windows).
  QString chosenShown_;
  std::string chosenName_;
};

}  // namespace plova
