#include "app/Dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace plova {
namespace {

QMessageBox::Icon BoxIcon(IconKind icon) {
  switch (icon) {
    case IconKind::Error:
      return QMessageBox::Critical;
    case IconKind::Question:
      return QMessageBox::Question;
    case IconKind::Warning:
      return QMessageBox::Warning;
    case IconKind::Information:
      break;
  }
  return QMessageBox::Information;
}

// The patterns of a Qt filter text: what stands in its last brackets.
QStringList FilterPatterns(const QString& filter) {
  const qsizetype open = filter.lastIndexOf('(');
  const qsizetype close = filter.lastIndexOf(')');
  if (open < 0 || close < open) return {};
  return filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts);
}

// A filter's "*.*" means every file, as on Windows, but Qt takes it literally and would hide names
// without a dot. Qt derives the patterns from the filter text, so the text stays and the dialog's
// own model gets "*" whenever such a filter is in use. A native dialog keeps Qt's reading.
void ListEveryFileForStarDotStar(QFileDialog& dialog) {
  auto apply = [&dialog](const QString& filter) {
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (model != nullptr && FilterPatterns(filter).contains("*.*")) {
      model->setNameFilters({"*"});
    }
  };
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, apply);
  apply(dialog.selectedNameFilter());
}

QStringList QtFilterList(const QString& filter) {
  return QtFileFilter(filter).split(";;", Qt::SkipEmptyParts);
}

// The part of an open or save dialog both share: the filters, the proposed name, then the run.
// True with path set to the chosen file; false when the user cancelled.
bool RunFileDialog(QFileDialog& dialog, const QString& filter, const QString& name, QString& path) {
  dialog.setNameFilters(QtFilterList(filter));
  if (!name.isEmpty()) dialog.selectFile(name);
  ListEveryFileForStarDotStar(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().first();
  return true;
}

// A message box is as wide as its text; a longer caption would be cut short in the title bar.
// Room is kept for it and for the title bar's buttons.
void FitCaption(QMessageBox& box, const QString& caption) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  const int width = box.fontMetrics().horizontalAdvance(caption) + 8 * box.fontMetrics().height();
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

class QtDialogs final : public Dialogs {
 public:
  void Message(QWidget* owner, const QString& text, const QString& caption, IconKind icon) override {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, owner);
    FitCaption(box, caption);
    box.exec();
  }

  bool YesNo(QWidget* owner, const QString& text, const QString& caption, IconKind icon) override {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    FitCaption(box, caption);
    return box.exec() == QMessageBox::Yes;
  }

  bool InputPassword(QWidget* owner, const QString& caption, const QString& prompt, QString& text) override {
    bool ok = false;
    const QString typed = QInputDialog::getText(owner, caption, prompt, QLineEdit::Password, text, &ok);
    if (ok) text = typed;
    return ok;
  }

  bool OpenFile(QWidget* owner, const QString& title, const QString& filter, const QString& folder,
                const QString& name, QString& path) override {
    QFileDialog dialog(owner, title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunFileDialog(dialog, filter, name, path);
  }

  bool SaveFile(QWidget* owner, const QString& title, const QString& filter, const QString& defaultExt,
                const QString& folder, const QString& name, QString& path) override {
    QFileDialog dialog(owner, title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultExt);
    return RunFileDialog(dialog, filter, name, path);
  }

  bool ChooseFolder(QWidget* owner, const QString& prompt, const QString& start, QString& folder) override {
    const QString chosen = QFileDialog::getExistingDirectory(owner, prompt, start);
    if (chosen.isEmpty()) return false;
    folder = chosen;
    return true;
  }
};

}  // namespace

std::unique_ptr<Dialogs> MakeQtDialogs() { return std::make_unique<QtDialogs>(); }

QString QtFileFilter(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& text = parts[i];
    QString patterns = parts[i + 1].trimmed();
    patterns.replace(';', ' ');
    // Qt filters by the last bracket of the text, its patterns split by spaces: a bracket of
    // the text's own ("(*.LST,*.TXT)") is given Qt's form instead of being shown twice.
    const QString shown = text.trimmed();
    const qsizetype open = shown.lastIndexOf('(');
    if (shown.endsWith(')') && open >= 0) {
      out.push_back(shown.left(open) + '(' + patterns + ')');
    } else {
      out.push_back(shown + " (" + patterns + ')');
    }
  }
  return out.join(";;");
}

}  // namespace plova
