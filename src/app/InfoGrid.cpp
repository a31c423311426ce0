/*
 * Builds and empties the grid that shows an index's four values beside their labels. MakeInfoGrid
 * fixes the label column's width, lets the value column take the rest, and leaves the contents to
 * ResetInfoGridCells, which also serves to empty a grid already in use.
 */
#include "app/InfoGrid.h"

#include <QHeaderView>
#include <algorithm>
#include <QTableWidget>

#include "app/Controls.h"
#include "app/Ui.h"

namespace plova {
namespace {

constexpr int kRows = 4;
constexpr int kLabelWidth = 61;
constexpr const char* kLabels[kRows] = {QT_TRANSLATE_NOOP("Ui", "檔名"), QT_TRANSLATE_NOOP("Ui", "大小"),
                                        QT_TRANSLATE_NOOP("Ui", "分割數目"), QT_TRANSLATE_NOOP("Ui", "附註")};

// Returns the cell's item, creating it where the grid has none yet; setItem hands its ownership to
// the grid.
QTableWidgetItem* Cell(QTableWidget& grid, int row, int column) {
  QTableWidgetItem* item = grid.item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    grid.setItem(row, column, item);
  }
  return item;
}

}  // namespace

QTableWidget* MakeInfoGrid(QWidget* parent, const char* name) {
  QTableWidget* grid = MakeGrid(parent, name, kRows, 2);
  grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  grid->horizontalHeader()->setStretchLastSection(true);
  ResetInfoGridCells(*grid);
  return grid;
}

void ResetInfoGridCells(QTableWidget& grid) {
  for (int row = 0; row < kRows; ++row) {
    Cell(grid, row, 0)->setText(Ui::tr(kLabels[row]));
    Cell(grid, row, 1)->setText(QString());
  }
  grid.setToolTip(QString());
  grid.clearSelection();
  grid.setCurrentItem(nullptr);
  // Wide enough for the longest label in the window's language.
  int labels = kLabelWidth;
  // With the 12 px added, a 70 px label widens the column to 82, while a 40 px label gives 52 and
  // leaves it at 61.
  for (const char* label : kLabels) labels = std::max(labels, grid.fontMetrics().horizontalAdvance(Ui::tr(label)) + 12);
  grid.setColumnWidth(0, labels);
}

}  // namespace plova
