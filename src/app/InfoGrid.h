#pragma once
// The two-column grid that shows what an index holds (file name, size, piece count, comment).
class QTableWidget;
class QWidget;

namespace plova {

// A grid of 4 rows: labels in column 0 (61 px), values in column 1 (the rest).
QTableWidget* MakeInfoGrid(QWidget* parent, const char* name);

// Writes the four labels, empties the four values, drops the tooltip and the selection.
void ResetInfoGridCells(QTableWidget& grid);

}  // namespace plova
