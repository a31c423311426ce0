// The information grids and the piece list on the real window: typing an index name, copying a
// grid value, the Shift range of list2 and the status text of a piece.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <string>
#include <vector>

#include "WindowTesting.h"
#include "app/InspectionView.h"
#include "app/MainWindow.h"
#include "format/EmbeddedIndex.h"
#include "format/KpxWriter.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

using namespace plova;
using namespace plova::test;

namespace {

// An index of `count` pieces "clip.000"...; piece 2 (0-based) carries 1048576 bytes.
KpxIndex SampleIndex(int count) {
  // The records and the header total are built together: sourceSize grows with each piece, so the
  // size a grid shows can be worked out from the piece sizes alone.
  KpxIndex index;
  index.header.pieceCount = count;
  index.commentText = "";
  index.sourceName = "clip.mkv";
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "clip.%03d", i);
    // Apart from piece 2, a size gives away its piece: piece 4 holds 1004 bytes. With a count
    // below 3 the large piece does not occur.
    PieceRecord r{name, i == 2 ? 1048576 : 1000 + i, 0, 0, 0};
    index.header.sourceSize += r.dataSize;
    index.pieces.push_back(r);
  }
  index.sourceCrc = 0;
  return index;
}

// Column 0 holds the captions and column 1 the values. A cell without an item reads as a null
// QString, which compares equal to "", so callers need not tell the two apart.
QString Value(QTableWidget* grid, int row) {
  return grid->item(row, 1) ? grid->item(row, 1)->text() : QString();
}

// The four rows in order are the source name, the total size, the piece count and the comment.
QStringList Values(QTableWidget* grid) {
  QStringList out;
  for (int row = 0; row < 4; ++row) out << Value(grid, row);
  return out;
}

// Indices come out in ascending order, so results can be compared with a sorted literal.
std::vector<int> Checked(QListWidget* list) {
  std::vector<int> out;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() == Qt::Checked) out.push_back(i);
  }
  return out;
}

// Where a click toggles the check box of item `row`.
QPoint CheckBoxOf(QListWidget* list, int row) {
  // The style is asked for the indicator's place instead of using a fixed offset, so the point
  // holds under whatever style the test runs with. The features, text and check state describe the
  // item as it is drawn; without HasCheckIndicator the style would lay out no box to aim at.
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.rect = list->visualItemRect(list->item(row));
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  option.text = list->item(row)->text();
  option.checkState = list->item(row)->checkState();
  return list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list).center();
}

// Aims near the right end of the row, away from the check box, so that a click selects the item
// without toggling it.
QPoint TextOf(QListWidget* list, int row) {
  const QRect r = list->visualItemRect(list->item(row));
  return QPoint(r.right() - 4, r.center().y());
}

// A double click on the value of `row`, with the press and release that come before it.
void DoubleClickValue(QTableWidget* grid, int row) {
  // visualItemRect gives viewport coordinates, which is why the events go to the viewport and not
  // to the grid itself.
  const QPoint at = grid->visualItemRect(grid->item(row, 1)).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

// Qt Test runs each private slot as a test case. Each case makes its own TempDir and window; the
// clipboard, however, belongs to the whole process.
class InspectionTest : public QObject {
  Q_OBJECT
 private slots:
  void typingFillsTheGridOnlyOnceTheNameIsAnIndex() {
    TempDir dir;
    KpxIndex index = SampleIndex(3);
    // A comment is set so that all four rows have text and an emptied row can be noticed.
    index.commentText = "附註";
    QVERIFY(WriteKpxIndexFile(dir / "set.kpx", index));
    TestWindow w;
    auto* edit = Get<QLineEdit>(*w.form, "editKPX3");
    auto* grid = Get<QTableWidget>(*w.form, "fileInfo1");
    auto* del = Get<QPushButton>(*w.form, "btnDelFile1");
    w.form->ShowTab(2);
    const QString path = QString::fromStdString(dir / "set.kpx");

    // The keys arrive one by one, so the edit passes through every prefix of the path, and the
    // last one here ends in "set.kp", which names no file.
    QTest::keyClicks(edit, path.left(path.size() - 1));
    QCOMPARE(Values(grid), QStringList({"", "", "", ""}));
    QVERIFY(grid->toolTip().isEmpty());
    QTest::keyClicks(edit, path.right(1));
    // The size is the sum of the three records: 1000 + 1001 + 1048576 = 1050577, shown with
    // grouped digits.
    QCOMPARE(Values(grid), QStringList({"clip.mkv", "1,050,577 Byte", "3 個", "附註"}));
    QCOMPARE(grid->toolTip(), QStringLiteral("clip.mkv\n1,050,577 Byte\n3 個\n附註"));
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("檔名"));
    QCOMPARE(grid->item(3, 0)->text(), QStringLiteral("附註"));
    QCOMPARE(grid->columnWidth(0), 61);
    // Reading an index is not enough to enable the delete button.
    QVERIFY(!del->isEnabled());

    // One letter more names no file: the grid is emptied again, still without a box.
    QTest::keyClicks(edit, QStringLiteral("x"));
    QCOMPARE(Values(grid), QStringList({"", "", "", ""}));
    QVERIFY(grid->toolTip().isEmpty());
    // No call may have been recorded since the window was made, so this covers every unfinished
    // path typed above as well.
    QVERIFY(w.dialogs->calls.empty());
  }

  void embeddedIndexOfALastPiece() {
    TempDir dir;
    QVERIFY(WriteKpxIndexFile(dir / "set.kpx", SampleIndex(4)));
    // The name and length agree with the last record of SampleIndex(4), which holds 1000 + 3
    // bytes.
    WriteFile(dir / "clip.003", PatternBytes(1003));
    ScriptedHost host;
    QVERIFY(EmbedIndex(dir / "clip.003", dir / "set.kpx", false, host) == EmbedResult::Done);
    TestWindow w;
    w.form->ShowTab(1);
    // The edit is given the piece itself, not set.kpx, so the index has to come out of the piece.
    Get<QLineEdit>(*w.form, "editKPX2")->setText(QString::fromStdString(dir / "clip.003"));
    QCOMPARE(Value(Get<QTableWidget>(*w.form, "fileInfo2"), 2), QStringLiteral("4 個"));
    QCOMPARE(Get<QListWidget>(*w.form, "list2")->count(), 4);
    QCOMPARE(w.form->inspection().Tab2PieceTable().entries.size(), size_t{4});
    // The index was read from the piece: nothing was written into the window's data folder.
    QVERIFY(QDir(QString::fromStdString(w.folder.path()))
                .entryList({"__embed__*"}, QDir::AllEntries | QDir::Hidden)
                .isEmpty());
    QVERIFY(w.dialogs->calls.empty());
  }

  void doubleClickCopiesAValueUnlessItIsEmpty() {
    TempDir dir;
    QVERIFY(WriteKpxIndexFile(dir / "set.kpx", SampleIndex(3)));  // no comment: row 3 is empty
    TestWindow w;
    w.form->ShowTab(2);
    Get<QLineEdit>(*w.form, "editKPX3")->setText(QString::fromStdString(dir / "set.kpx"));
    auto* grid = Get<QTableWidget>(*w.form, "fileInfo1");
    QClipboard* clipboard = QGuiApplication::clipboard();

    // A known text is put in first: copying the empty value would replace it, so doing nothing can
    // be told from copying nothing.
    clipboard->setText(QStringLiteral("before"));
    DoubleClickValue(grid, 3);
    // The current row proves that the click reached row 3, so the unchanged clipboard is not the
    // result of a missed click.
    QCOMPARE(grid->currentRow(), 3);
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    DoubleClickValue(grid, 0);
    QCOMPARE(clipboard->text(), QStringLiteral("clip.mkv"));
    DoubleClickValue(grid, 1);
    QCOMPARE(clipboard->text(), QStringLiteral("1,050,577 Byte"));
  }

  void shiftClickSetsTheRange() {
    TempDir dir;
    QVERIFY(WriteKpxIndexFile(dir / "set.kpx", SampleIndex(9)));
    // The pass without Shift is the control: the same two clicks must then set one box only.
    for (bool shift : {true, false}) {
      TestWindow w;
      bool shiftHeld = false;
      // The key state is scripted here besides being given as the event's modifier. The lambda
      // reads the local by reference, so setting shiftHeld just before a click and resetting it
      // afterwards takes effect at once.
      w.form->inspection().SetShiftQuery([&] { return shiftHeld; });
      w.form->ShowTab(1);
      Get<QLineEdit>(*w.form, "editKPX2")->setText(QString::fromStdString(dir / "set.kpx"));
      auto* list = Get<QListWidget>(*w.form, "list2");
      QCOMPARE(list->count(), 9);
      QVERIFY(Checked(list).empty());

      // A plain click on the text makes item 2 current and ticks nothing; it becomes the starting
      // end of the range.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, TextOf(list, 2));
      QCOMPARE(w.form->inspection().CurrentPieceIndex(), 2);
      shiftHeld = shift;
      QTest::mouseClick(list->viewport(), Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier,
                        CheckBoxOf(list, 6));
      shiftHeld = false;
      if (shift) {
        // Item 6 was toggled on, and items 2 to 5 follow it, both ends included.
        QCOMPARE(Checked(list), std::vector<int>({2, 3, 4, 5, 6}));
      } else {
        QCOMPARE(Checked(list), std::vector<int>({6}));
      }
      // Clearing the range again the same way: the new state of item 6 is copied.
      if (shift) {
        shiftHeld = true;
        // The range now starts at item 6, the last one clicked. Item 4 was ticked, so this click
        // turns it off.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, CheckBoxOf(list, 4));
        shiftHeld = false;
        QCOMPARE(Checked(list), std::vector<int>({2, 3}));  // items 4..6 take the new state of item 4
      }
    }
  }

  void clickShowsThePieceSize() {
    TempDir dir;
    QVERIFY(WriteKpxIndexFile(dir / "set.kpx", SampleIndex(5)));
    TestWindow w;
    w.form->ShowTab(1);
    Get<QLineEdit>(*w.form, "editKPX2")->setText(QString::fromStdString(dir / "set.kpx"));
    auto* list = Get<QListWidget>(*w.form, "list2");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, TextOf(list, 2));
    // The status counts pieces from 1, so list index 2 appears as 3.
    QCOMPARE(w.form->StatusText(1), QStringLiteral("第3檔案1,048,576 Byte"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, TextOf(list, 4));
    QCOMPARE(w.form->StatusText(1), QStringLiteral("第5檔案1,004 Byte"));
    // The second click moved item 2 from current to previous.
    QCOMPARE(w.form->inspection().PreviousPieceIndex(), 2);

    // A new index starts over: no remembered items.
    Get<QLineEdit>(*w.form, "editKPX2")->clear();
    // The edit had to be cleared first: QLineEdit emits no textChanged when it is given the text
    // it already holds.
    Get<QLineEdit>(*w.form, "editKPX2")->setText(QString::fromStdString(dir / "set.kpx"));
    // Both indices use -1 for "no item".
    QCOMPARE(w.form->inspection().PreviousPieceIndex(), -1);
    QCOMPARE(w.form->inspection().CurrentPieceIndex(), -1);
  }

  void damagedIndexShowsOneBoxOverWhatWasRead() {
    TempDir dir;
    std::vector<uint8_t> bytes = EncodeKpxIndex(SampleIndex(4));
    // Seven bytes are taken off the end, which leaves the first three of the four records whole.
    bytes.resize(bytes.size() - 2 - 5);  // inside the last piece record
    WriteFile(dir / "cut.kpx", bytes);
    TestWindow w;
    w.form->ShowTab(1);
    Get<QLineEdit>(*w.form, "editKPX2")->setText(QString::fromStdString(dir / "cut.kpx"));
    const auto messages = w.dialogs->Calls(QStringLiteral("message"));
    QCOMPARE(messages.size(), size_t{1});
    QCOMPARE(messages[0].text, QStringLiteral("KPX檔案很奇怪喔"));
    QCOMPARE(messages[0].caption, QStringLiteral("資訊檢查錯誤"));
    QCOMPARE(messages[0].icon, IconKind::Error);
    // The three whole records stay listed, and the source name read before the cut stays in the
    // grid.
    QCOMPARE(Get<QListWidget>(*w.form, "list2")->count(), 3);
    QCOMPARE(Value(Get<QTableWidget>(*w.form, "fileInfo2"), 0), QStringLiteral("clip.mkv"));
  }

  // Names and the comment come from the file: C0, DEL and C1 show as "?" in the grid, its tooltip
  // and list2, a Big5 name decoded first. The tooltip's own line breaks stay.
  void storedControlCharactersShowAsQuestionMarks() {
    TempDir dir;
    KpxIndex index = SampleIndex(3);
    // Only the escape character is replaced; the "[2J" after it is printable and stays.
    index.sourceName = "clip\x1B[2J.mkv";
    // C2 85 is the UTF-8 form of the single character U+0085, so the two bytes give one question
    // mark.
    index.commentText = "one\ntwo\xC2\x85!";
    index.pieces[0].pieceName = "clip\x7F.000";
    // A4 A4 is one Big5 character, 中, and 07 is a control character. Replacing must follow
    // decoding, on characters and not on raw bytes.
    index.pieces[1].pieceName = "\xA4\xA4\x07.001";  // Big5
    QVERIFY(WriteKpxIndexFile(dir / "set.kpx", index));
    TestWindow w;
    w.form->ShowTab(1);
    Get<QLineEdit>(*w.form, "editKPX2")->setText(QString::fromStdString(dir / "set.kpx"));
    auto* grid = Get<QTableWidget>(*w.form, "fileInfo2");
    QCOMPARE(Values(grid), QStringList({"clip?[2J.mkv", "1,050,577 Byte", "3 個", "one?two?!"}));
    // The comment's own line break became a question mark, so the tooltip keeps exactly four
    // lines, one for each row.
    QCOMPARE(grid->toolTip(), QStringLiteral("clip?[2J.mkv\n1,050,577 Byte\n3 個\none?two?!"));
    auto* list = Get<QListWidget>(*w.form, "list2");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("clip?.000"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("中?.001"));
    QVERIFY(w.dialogs->calls.empty());
  }
};

// The widgets need the QApplication that this macro creates. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(InspectionTest)
#include "inspection_test.moc"
