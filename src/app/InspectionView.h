#pragma once
// What the index named in editKPX3 (join tab) or editKPX2 (re-split tab) holds, shown in the
// information grids fileInfo1 and fileInfo2, and on the re-split tab the piece list list2 with
// the records behind it (Tab2PieceTable) for the re-split to use.
#include <QObject>
#include <functional>
#include <string>

#include "format/Kpx.h"

class QLineEdit;
class QListWidgetItem;
class QTableWidget;

namespace plova {

class TformMain;

// The grid's tooltip: the non-empty values of column 1 in row order, one per line; switched off
// when there is none. The join tab sets it again after a job has written the values.
void SetInfoGridHint(QTableWidget& grid);

class InspectionView : public QObject {
 public:
  // Works on form's controls (an index embedded in a piece is read from the piece). Connects
  // the grids' double clicks and list2's clicks and check boxes; the index boxes' text changes
  // reach editKPX3Change through the window.
  InspectionView(TformMain& form, QObject* parent = nullptr);

  // Reads the index named by source (editKPX3 or editKPX2; any other control does nothing) and
  // fills its grid, and for editKPX2 list2 and Tab2PieceTable. Silent while the text names no
  // index; a damaged index is reported through the window's job host once the grid (and list)
  // show what was read before the damage.
  void editKPX3Change(QLineEdit* source);

  // Copies the value of the current row of grid (fileInfo1 or fileInfo2) to the clipboard,
  // unless that value is empty.
  void fileInfo1DblClick(QTableWidget* grid);

  // list2's selected item: remembered, and its piece's size shown in status panel 1.
  void list2Click();
  // The check box of `changed` (null: of the selected item) was clicked: it becomes the selected
  // and current item; with Shift held, its state is copied to every item between the previous
  // and the current one.
  void list2ClickCheck(QListWidgetItem* changed);

  // The records of the index shown on the re-split tab; entry i belongs to item i of list2.
  // Valid until the next change of editKPX2.
  const PieceTable& Tab2PieceTable() const { return tab2PieceTable_; }
  // The remembered list2 items, -1 when there is none.
  int PreviousPieceIndex() const { return previousIndex_; }
  int CurrentPieceIndex() const { return currentIndex_; }

  // Whether Shift is held down now; the keyboard by default, replaced by tests.
  void SetShiftQuery(std::function<bool()> query) { shiftHeld_ = std::move(query); }

 private:
  TformMain& form_;
  std::function<bool()> shiftHeld_;
  PieceTable tab2PieceTable_;
  int previousIndex_ = -1;
  int currentIndex_ = -1;
};

}  // namespace plova
