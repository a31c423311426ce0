/*
 * Builds the window's controls ready configured, each with its object name set and the caller's
 * parent, which by Qt's rule then owns and deletes it. The password parts share one piece of
 * state, the echo mode of the box's edit field: the reveal button switches it, and the delegate
 * reads it afresh for each entry it prepares, so neither needs to know the other. Masking touches
 * only what is painted; the model keeps the real texts. Fonts and the wait cursor go through
 * QApplication and so act application-wide.
 */
#include "app/Controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>

#include "app/RadioGroup.h"
#include "app/Ui.h"

namespace plova {
namespace {

// Hands back the same pointer with its own type, so a factory can create, name and go on
// configuring a widget without a cast.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

// Row 0 gives "1", two spaces and the dots; an empty entry stays empty, without a number.
QString MaskedHistoryEntry(const QString& entry, int row) {
  // Always eight dots: the length of a password is part of the secret.
  if (entry.isEmpty()) return {};
  return QString::number(row + 1) + QStringLiteral("  ") + QString(8, QChar(0x25CF));
}

// The box is also the QObject parent, so it deletes the delegate and box_ needs no cleanup here.
MaskedEntries::MaskedEntries(QComboBox* box) : QStyledItemDelegate(box), box_(box) {}

QString MaskedEntries::ShownText(int row) const {
  const QString entry = box_->itemText(row);
  // A box without an edit field counts as not revealed, so its entries stay masked.
  const bool revealed = box_->lineEdit() != nullptr && box_->lineEdit()->echoMode() == QLineEdit::Normal;
  return revealed ? entry : MaskedHistoryEntry(entry, row);
}

void MaskedEntries::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  // The base class fills option from the model, text included, so the replacement has to come
  // after it.
  QStyledItemDelegate::initStyleOption(option, index);
  option->text = ShownText(index.row());
}

QComboBox* MakePasswordCombo(QWidget* parent, const char* name) {
  QComboBox* box = MakeHistoryCombo(parent, name);
  box->lineEdit()->setEchoMode(QLineEdit::Password);
  box->setItemDelegate(new MaskedEntries(box));
  return box;
}

QToolButton* MakeRevealButton(QWidget* parent, const char* name, QComboBox* password) {
  auto* b = Named(new QToolButton(parent), name);
  b->setText(Ui::tr("顯示"));
  b->setToolTip(Ui::tr("顯示或隱藏密碼"));
  b->setCheckable(true);
  b->setFocusPolicy(Qt::StrongFocus);
  // With the box as context object, Qt drops the connection when the box is destroyed, so the
  // captured pointer is not used after that. The box must be editable, or lineEdit() is null here.
  QObject::connect(b, &QToolButton::toggled, password, [password](bool shown) {
    password->lineEdit()->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  });
  return b;
}

QFont WindowFont() {
  QFont font = QApplication::font();
  font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK TC")});
  return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
  return Named(new QLabel(text, parent), name);
}

QLineEdit* MakeEdit(QWidget* parent, const char* name) { return Named(new QLineEdit(parent), name); }

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& text) {
  return Named(new QCheckBox(text, parent), name);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = Named(new QPushButton(text, parent), name);
  // Enter presses the focused button, as Space does; in a dialog Enter elsewhere presses its
  // default button.
  b->setAutoDefault(true);
  return b;
}

void ChainTabOrder(std::initializer_list<QWidget*> order) {
  QWidget* before = nullptr;
  for (QWidget* w : order) {
    // For {a, b, c} this links a to b, then b to c; the first widget only starts the chain.
    if (before != nullptr) QWidget::setTabOrder(before, w);
    before = w;
  }
}

QPushButton* MakeBrowseButton(QWidget* parent, const char* name, const QString& hint) {
  auto* b = MakeButton(parent, name, QStringLiteral("..."));
  b->setToolTip(hint);
  // Measured once, with the font the button has now; a later font change does not adjust the
  // width.
  const int w = b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16;
  b->setFixedWidth(w);
  return b;
}

QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& text) {
  return Named(new QRadioButton(text, parent), name);
}

RadioGroup* MakeRadioGroup(QWidget* parent, const char* name, const QString& title, const QStringList& items,
                           int columns) {
  return Named(new RadioGroup(title, items, columns, parent), name);
}

QComboBox* MakeHistoryCombo(QWidget* parent, const char* name) {
  auto* c = Named(new QComboBox(parent), name);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  // Must follow setEditable, which creates the edit field together with Qt's default completer.
  c->setCompleter(nullptr);
  c->setDuplicatesEnabled(true);
  // The width comes from the minimum length below, so a long entry does not widen the box.
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  c->setMinimumContentsLength(8);
  return c;
}

QComboBox* MakeDropDown(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = Named(new QComboBox(parent), name);
  // Qt selects the first entry when an empty box is filled; with no items the index stays -1.
  c->addItems(items);
  return c;
}

QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows, int columns) {
  auto* g = Named(new QTableWidget(rows, columns, parent), name);
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Read-only: Tab moves on to the next control instead of from cell to cell.
  g->setTabKeyNavigation(false);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  g->setWordWrap(false);
  const int rowHeight = g->fontMetrics().height() + 6;
  g->verticalHeader()->setDefaultSectionSize(rowHeight);
  g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // With the scroll bars off, the height must hold every row: 3 rows of 21 pixels and a frame of 1
  // give 65. Rows added later would not enlarge the grid.
  g->setFixedHeight(rows * rowHeight + 2 * g->frameWidth());
  return g;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name) {
  auto* m = Named(new QPlainTextEdit(parent), name);
  m->setReadOnly(true);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A fixed-pitch font with the CJK glyphs first: its full-width marks are exactly two columns,
  // so the counters of the summary line up; the system's fixed font where it is missing.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setFamilies({QStringLiteral("Noto Sans Mono CJK TC"), fixed.family()});
  m->setFont(fixed);
  return m;
}

// Qt keeps override cursors on a stack, so nested objects work, provided each push is matched by
// exactly one restore.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace plova
