#include "app/InfoGrid.h"

#include <QHeaderView>
#include <QTableWidget>

#include "app/Controls.h"
#include "app/Ui.h"

namespace plova {
namespace {

constexpr int kRows = 4;
constexpr int kLabelWidth = 61;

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
  grid->setColumnWidth(0, kLabelWidth);
  ResetInfoGridCells(*grid);
  return grid;
}

void ResetInfoGridCells(QTableWidget& grid) {
  static const char* const kLabels[kRows] = {QT_TRANSLATE_NOOP("Ui", "檔名"), QT_TRANSLATE_NOOP("Ui", "大小"),
                                             QT_TRANSLATE_NOOP("Ui", "分割數目"),
                                             QT_TRANSLATE_NOOP("Ui", "附註")};
  for (int row = 0; row < kRows; ++row) {
    Cell(grid, row, 0)->setText(Ui::tr(kLabels[row]));
    Cell(grid, row, 1)->setText(QString());
  }
  grid.setToolTip(QString());
  grid.clearSelection();
  grid.setCurrentItem(nullptr);
  grid.setColumnWidth(0, kLabelWidth);
}

}  // namespace plova
