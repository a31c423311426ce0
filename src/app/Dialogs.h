#pragma once
// Every modal box and dialog of the window goes through this interface, so that tests can answer
// them from a script instead of blocking on a real one.
#include <QString>
#include <memory>

#include "job/JobHost.h"

class QWidget;

namespace plova {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A message box with `icon` and one OK button.
  virtual void Message(QWidget* owner, const QString& text, const QString& caption, IconKind icon) = 0;

  // A box with Yes and No buttons; true only for Yes.
  virtual bool YesNo(QWidget* owner, const QString& text, const QString& caption, IconKind icon) = 0;

  // A one-line password box with OK and Cancel, pre-filled with `text`, masking what is typed (it
  // is typed in front of others). True and the edited text in `text` on OK; false and `text`
  // unchanged on Cancel.
  virtual bool InputPassword(QWidget* owner, const QString& caption, const QString& prompt,
                             QString& text) = 0;

  // The open-file dialog: an existing file only. `filter` is in the "text|patterns|text|patterns"
  // form; `folder` and `name` are the initial folder and file name. True and the chosen path in
  // `path` when the user confirms.
  virtual bool OpenFile(QWidget* owner, const QString& title, const QString& filter, const QString& folder,
                        const QString& name, QString& path) = 0;

  // The save-file dialog: adds `defaultExt` (without the dot) to a name without extension and asks
  // before overwriting. True and the chosen path in `path` when the user confirms.
  virtual bool SaveFile(QWidget* owner, const QString& title, const QString& filter,
                        const QString& defaultExt, const QString& folder, const QString& name,
                        QString& path) = 0;

  // The folder chooser, starting at `start`. True and the chosen folder in `folder` on confirmation.
  virtual bool ChooseFolder(QWidget* owner, const QString& prompt, const QString& start, QString& folder) = 0;
};

// The real boxes and dialogs.
std::unique_ptr<Dialogs> MakeQtDialogs();

// Turns a filter of the "text|patterns|text|patterns" form into Qt's "text (patterns);;..." form,
// keeping each text as it is (a text that already names its patterns in brackets is not extended).
QString QtFileFilter(const QString& filter);

}  // namespace plova
