/*
 * Keeps the information grids and the re-split tab's piece list in step with the index named in an
 * edit box. A text change empties the old display, reads the index, fills the controls and only
 * then passes on a report. Clicks and check changes in list2 share previousIndex_ and
 * currentIndex_, from which a Shift range is built. Rows of list2 and entries of tab2PieceTable_
 * are matched by position, so the list must keep the order in which it was filled.
 */
#include "app/Ui.h"
#include "app/InspectionView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTableWidget>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "app/Controls.h"
#include "app/JoinPage.h"
#include "app/MainWindow.h"
#include "app/ReSplitPage.h"
#include "app/WindowHost.h"
#include "inspect/IndexInspection.h"
#include "job/HeldReports.h"
#include "platform/TextCodec.h"

namespace plova {
namespace {

constexpr int kValueColumn = 1;

// A cell without an item counts as an empty value, so callers need no null check.
QString ValueAt(const QTableWidget& grid, int row) {
  const QTableWidgetItem* item = grid.item(row, kValueColumn);
  return item != nullptr ? item->text() : QString();
}

// value: a stored name or comment, or a text made from a stored number.
void SetValue(QTableWidget& grid, int row, const std::string& value) {
  QTableWidgetItem* item = grid.item(row, kValueColumn);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    grid.setItem(row, kValueColumn, item);
  }
  item->setText(Text(ShownText(value)));
}

bool KeyboardShiftHeld() { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; }

}  // namespace

// Rows the grid lacks stay empty strings in the array, so a shorter grid is not read past its end.
void SetInfoGridHint(QTableWidget& grid) {
  std::array<std::string, InfoGridRows> values;
  for (int row = 0; row < InfoGridRows && row < grid.rowCount(); ++row)
    values[row] = Bytes(ValueAt(grid, row));
  // An empty tooltip is no tooltip.
  grid.setToolTip(Text(InfoGridHint(values)));
}

InspectionView::InspectionView(TformMain& form, QObject* parent)
    : QObject(parent), form_(form), shiftHeld_(KeyboardShiftHeld) {
  for (QTableWidget* grid : {form_.tab3->fileInfo1, form_.tab2->fileInfo2}) {
    // The signal's row and column are dropped: the handler takes the grid's current row instead,
    // so it can also be called directly.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this, grid] { fileInfo1DblClick(grid); });
  }
  QListWidget* list2 = form_.tab2->list2;
  connect(list2, &QListWidget::itemClicked, this, [this] { list2Click(); });
  // Only check-state changes of the user arrive here: the list is filled, and a range is set,
  // with the list's signals blocked.
  connect(list2, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { list2ClickCheck(item); });
}

// Everything belonging to the old index is dropped before the new one is read. A text that names
// no index therefore leaves an empty grid and, on the re-split tab, an empty list, an empty table
// and no remembered rows.
void InspectionView::editKPX3Change(QLineEdit* source) {
  QTableWidget* grid = nullptr;
  InspectionTab tab;
  QListWidget* list2 = form_.tab2->list2;
  if (source == form_.tab3->editKPX3) {
    grid = form_.tab3->fileInfo1;
    tab = InspectionTab::Join;
    form_.ResetInfoGrid(1);
  } else if (source == form_.tab2->editKPX2) {
    grid = form_.tab2->fileInfo2;
    tab = InspectionTab::ReSplit;
    form_.ResetInfoGrid(2);
    list2->clear();
    tab2PieceTable_.Clear();
    previousIndex_ = currentIndex_ = -1;
  } else {
    return;
  }

  // The report waits until the grid and the list show what was read, so that the message box
  // appears over the values it is about.
  HeldReports held;
  InspectionResult result = InspectIndex({Bytes(source->text()), tab}, held);
  if (result.filled) {
    for (int row = 0; row < InfoGridRows; ++row) SetValue(*grid, row, result.values[row]);
    SetInfoGridHint(*grid);
  }
  if (tab == InspectionTab::ReSplit) {
    // Taken even when the reading failed, so that the pieces read before the damage are still
    // listed. The move leaves result.pieces intact for the loop below.
    tab2PieceTable_ = std::move(result.table);
    const QSignalBlocker quiet(list2);
    for (const InspectedPiece& piece : result.pieces) {
      auto* item = new QListWidgetItem(Text(ShownText(piece.pieceName)));
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
      list2->addItem(item);
    }
  }
  if (result.failed) {
    WindowHost host(form_);
    held.PassOn(host);
  }
}

void InspectionView::fileInfo1DblClick(QTableWidget* grid) {
  if (grid == nullptr) return;
  const int row = grid->currentRow();
  if (row < 0) return;
  const QString value = ValueAt(*grid, row);
  if (value.isEmpty()) return;
  QGuiApplication::clipboard()->setText(value);
}

// Clicking row 2 and then row 5 leaves previous 2 and current 5. The row is remembered before the
// table is consulted, so a row without a record still counts for a later range, but the status
// text stays as it was.
void InspectionView::list2Click() {
  const int i = form_.tab2->list2->currentRow();
  if (i < 0) {
    previousIndex_ = currentIndex_ = -1;
    return;
  }
  previousIndex_ = currentIndex_;
  currentIndex_ = i;
  if (i >= static_cast<int>(tab2PieceTable_.entries.size())) return;
  const int64_t size = tab2PieceTable_.entries[static_cast<size_t>(i)].dataSize;
  form_.SetStatusText(1, Ui::tr("第%1檔案%2 Byte").arg(i + 1).arg(Text(WithThousands(size))));
}

// With row 2 current, ticking row 5 under Shift makes 2 the previous and 5 the current row, and
// rows 2 to 5 all take the state of row 5. Unticking works the same way, since the state is
// copied, not set to checked.
void InspectionView::list2ClickCheck(QListWidgetItem* changed) {
  QListWidget* list2 = form_.tab2->list2;
  previousIndex_ = currentIndex_;
  // The item whose box was clicked becomes the selected one, also when Shift kept the list from
  // moving its selection.
  const int row = changed != nullptr ? list2->row(changed) : -1;
  if (row >= 0 && row != list2->currentRow()) {
    const QSignalBlocker quiet(list2);
    list2->setCurrentRow(row);
  }
  currentIndex_ = list2->currentRow();
  // The first check after a new index only sets the current row: previous is still -1, so there is
  // no range yet.
  if (previousIndex_ < 0 || currentIndex_ < 0 || previousIndex_ == currentIndex_) return;
  // An empty query counts as Shift not held; calling an empty std::function would throw.
  if (!shiftHeld_ || !shiftHeld_()) return;
  QListWidgetItem* current = list2->item(currentIndex_);
  if (current == nullptr) return;
  const Qt::CheckState state = current->checkState();
  const int from = std::min(previousIndex_, currentIndex_);
  // The end is held to the last row, because item() returns null beyond it and the loop doesn't
  // test for that.
  const int to = std::min(std::max(previousIndex_, currentIndex_), list2->count() - 1);
  const QSignalBlocker quiet(list2);
  for (int i = from; i <= to; ++i) list2->item(i)->setCheckState(state);
}

}  // namespace plova
