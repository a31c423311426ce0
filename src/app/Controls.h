#pragma once
// Small factories for the window's controls: each control is named by its role so that the
// window's logic, the settings and the tests can find it by object name.
#include <QFont>
#include <QStyledItemDelegate>
#include <initializer_list>
#include <QString>
#include <QStringList>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;
class QWidget;

namespace plova {

class RadioGroup;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text);
QLineEdit* MakeEdit(QWidget* parent, const char* name);
QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& text);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text);
// Tab moves from each control to the next in this order.
void ChainTabOrder(std::initializer_list<QWidget*> order);
// The "..." button beside a path box.
QPushButton* MakeBrowseButton(QWidget* parent, const char* name, const QString& hint);
QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& text);
RadioGroup* MakeRadioGroup(QWidget* parent, const char* name, const QString& title, const QStringList& items,
                           int columns);
// An editable combo box whose drop-down is a history list: typing never adds an entry or
// completes the text by itself; the history code decides what the list holds.
QComboBox* MakeHistoryCombo(QWidget* parent, const char* name);
// A history combo box for a password: the edit field is masked and the drop-down shows each
// earlier password as a row of dots after its place in the list (1 = used last), still choosable.
QComboBox* MakePasswordCombo(QWidget* parent, const char* name);
// The show/hide toggle beside a password box: checked, the field and its drop-down show the text.
QToolButton* MakeRevealButton(QWidget* parent, const char* name, QComboBox* password);
// What the drop-down of a password box shows for the entry at row (counted from 0).
QString MaskedHistoryEntry(const QString& entry, int row);
// Paints a password box's drop-down entries masked unless its field shows the text; the entries
// themselves (what choosing one puts in the field) stay the passwords.
class MaskedEntries : public QStyledItemDelegate {
 public:
  explicit MaskedEntries(QComboBox* box);
  QString ShownText(int row) const;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  QComboBox* box_;
};
// A fixed list to choose from.
QComboBox* MakeDropDown(QWidget* parent, const char* name, const QStringList& items);
// A read-only grid of `rows` x `columns` cells without headers.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows, int columns);
// A read-only text box: fixed-pitch font, no wrapping, both scroll bars.
QPlainTextEdit* MakeMemo(QWidget* parent, const char* name);

// The hourglass cursor for as long as it lives: a short piece of work on the window's thread.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The application's font with "Noto Sans CJK TC" as the fallback for the Chinese texts.
QFont WindowFont();

// Between the window's texts and the engines' UTF-8 byte strings.
inline std::string Bytes(const QString& text) { return text.toStdString(); }
inline QString Text(const std::string& bytes) { return QString::fromStdString(bytes); }

}  // namespace plova
