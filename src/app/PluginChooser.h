#pragma once
// The plugin chooser: a small modal window listing the plugins of the plugin folder by name, so
// that the editor can take an existing name to save over; and the frame both plugin windows share.
#include <QDialog>
#include <QSize>
#include <string>

class QListWidget;
class QPushButton;

namespace plova {

// What the two plugin windows share: a modal, fixed-size dialog frame with the minimise button
// and the system menu, the window's font, on top of every window when stayOnTop, centred on the
// screen and set up afresh by FormShow whenever it is shown.
class PluginWindow : public QDialog {
  Q_OBJECT
 public:
  PluginWindow(bool stayOnTop, QWidget* owner);

 protected:
  // At least `client` (the design size), more where the captions need it; fixed from then on.
  void FixSize(QSize client);
  virtual void FormShow() = 0;
  void showEvent(QShowEvent* event) override;
};

class TformPFile : public PluginWindow {
  Q_OBJECT
 public:
  // Lists `folder` when shown; on top of every other window when stayOnTop.
  TformPFile(std::string folder, bool stayOnTop, QWidget* owner = nullptr);

  // The name chosen with 確定 or a double click, as the file has it without its ".KPG"; empty
  // when nothing was chosen.
  const std::string& chosenName() const { return chosen_; }

  // The selected item becomes the choice (none selected: no choice); closes in any case.
  void btnOKClick();
  void btnCancelClick();

  QListWidget* list1;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 protected:
  // Fills list1 with the folder's plugins, each shown without its extension, and forgets any
  // earlier choice.
  void FormShow() override;

 private:
  void FormCreate();

  std::string folder_;
  std::string chosen_;
};

}  // namespace plova
