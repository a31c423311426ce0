// The window's start-up state, the tab-dependent action buttons and the dependencies between
// controls, on the real widgets.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#include "WindowTesting.h"
#include "app/RadioGroup.h"

using namespace plova;
using namespace plova::test;

// Drives the real main window the way a user or the program would, and checks what its widgets
// then show. Widgets are looked up by object name through Find, so renaming one in the window
// breaks the test that names it. A test that needs the window builds its own TestWindow, so
// settings changed in one test or data row do not reach the next. A slot ending in _data fills the
// table for the slot of the same name without the suffix, which Qt Test runs once per row; QFETCH
// finds columns by name, so names and types must agree in both. Message boxes are recorded in
// w.dialogs.
class WindowTest : public QObject {
  Q_OBJECT
 private slots:
  // Pins the defaults that many later tests start from, such as checkDir1 being on and the split
  // tab showing. Captions are compared word for word, so rewording one in the window means
  // changing it here too.
  void firstStartState() {
    TestWindow w;
    TformMain& f = *w.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("PLOVA 版本 1.41"));
    QCOMPARE(f.StatusText(1), QStringLiteral("歡迎使用 PLOVA 版本 1.41"));
    QCOMPARE(f.StatusText(0), QStringLiteral("分割"));
    QCOMPARE(f.page1->currentIndex(), 0);
    const QStringList tabs = {"分割", "再分割", "結合", "設定"};
    // A tab that is missing gives an empty text and fails here; the count below catches one too
    // many.
    for (int i = 0; i < 4; ++i) QCOMPARE(f.page1->tabText(i), tabs[i]);
    QCOMPARE(f.page1->count(), 4);

    // The lower size box starts empty, which is not the same as holding 0.
    QCOMPARE(w.Find<QLineEdit>("sizeF1")->text(), QString());
    QCOMPARE(w.Find<QLineEdit>("sizeT1")->text(), QStringLiteral("250"));
    QCOMPARE(w.Find<QLineEdit>("sizeD1")->text(), QStringLiteral("30"));
    QCOMPARE(w.Find<QLineEdit>("splitNum1")->text(), QStringLiteral("1"));
    QCOMPARE(w.Find<QComboBox>("fileExt1")->currentText(), QStringLiteral("*.pdf"));
    auto* unit = w.Find<QComboBox>("sepUnit1");
    QCOMPARE(unit->count(), 3);
    QCOMPARE(unit->itemText(0), QStringLiteral("Byte"));
    QCOMPARE(unit->itemText(2), QStringLiteral("MByte"));
    // With Byte at index 0 and MByte at index 2 of three entries, the unit chosen at start is
    // index 1.
    QCOMPARE(unit->currentText(), QStringLiteral("KByte"));
    QVERIFY(!unit->isEditable());

    // A box named in neither list has no start state checked here, so a new check box needs its
    // name added to one of them.
    const QStringList on = {"checkDir1", "checkOnlyNG", "checkMessageBox1", "checkPluginSelect1"};
    const QStringList off = {
        "checkEmbed1",      "checkExt1",         "checkExtRnd1",    "checkDirPriority1",   "checkCRC1",
        "checkHTML1",       "checkSyncKPXName1", "checkDir2",       "checkAttr1",          "checkSortList",
        "checkDispSizeErr", "checkDelErrFile",   "checkAutoCombo",  "checkChangeFileName", "checkPlugin1",
        "checkSepWrite1",   "checkCRCCheck1",    "checkStayOnTop1", "checkAutoDelete1",    "checkHistory",
        "checkTrashBox",    "checkHeader1"};
    // The box's name is the failure message because the line alone would not tell which turn of
    // the loop failed. The first wrong box ends the test, so later ones may be wrong as well.
    for (const QString& name : on)
      QVERIFY2(w.Find<QCheckBox>(qPrintable(name))->isChecked(), qPrintable(name));
    for (const QString& name : off)
      QVERIFY2(!w.Find<QCheckBox>(qPrintable(name))->isChecked(), qPrintable(name));
    // saveLocation2_2 and saveLocation2 are on at the same time, so the names with the extra
    // number form a choice of their own, independent of the plain pair.
    QVERIFY(w.Find<QRadioButton>("saveLocation2_2")->isChecked());
    QVERIFY(!w.Find<QRadioButton>("saveLocation2_1")->isChecked());
    QVERIFY(!w.Find<QRadioButton>("saveLocation2_3")->isChecked());
    QVERIFY(w.Find<QRadioButton>("saveLocation2")->isChecked());
    QVERIFY(!w.Find<QRadioButton>("saveLocation1")->isChecked());

    // Index 0 is the first item; -1 would mean that no item is selected, so this also proves that
    // every one of these groups has a selection.
    for (const char* name : {"modeSplit1", "modeDirKind1", "modeSubDir1", "modeKind1", "modeSplitPtn1"}) {
      QVERIFY2(w.Find<RadioGroup>(name)->itemIndex() == 0, name);
    }
    QCOMPARE(w.Find<RadioGroup>("modeSubDir3")->itemIndex(), 1);  // where the split's subfolders are
    for (const char* name : {"editSrc1", "editKPX1", "fileF1", "editKPX2", "editSrc2", "editKPX3",
                             "changeFileName", "editDest2", "editDest3"}) {
      QVERIFY2(w.Find<QLineEdit>(name)->text().isEmpty(), name);
    }

    // Design captions and the by-size boxes.
    QCOMPARE(w.Find<QLabel>("Label4")->text(), QStringLiteral("資料夾大小"));
    QCOMPARE(w.Find<QLabel>("Label5")->text(), QStringLiteral("MByte"));
    QCOMPARE(w.Find<QLabel>("labelSize1")->text(), QStringLiteral("分割大小"));
    QCOMPARE(w.Find<QLabel>("labelSize2")->text(), QStringLiteral("～"));
    QVERIFY(w.Find<QLineEdit>("sizeF1")->isVisible());
    // isHidden reads the box's own state, while isVisible is also false whenever a parent is not
    // shown. The count box has to be put away itself, since the size box beside it is on show.
    QVERIFY(w.Find<QLineEdit>("splitNum1")->isHidden());
    // Just the last character is compared, which proves that the caption is not cut off at its end
    // and leaves the rest free.
    QVERIFY(w.Find<QCheckBox>("checkHTML1")->text().endsWith(QStringLiteral("力")));
    QCOMPARE(w.Find<QPushButton>("btnCheck")->text(), QStringLiteral("僅KPX"));
    QVERIFY(w.Find<QPushButton>("btnCheck")->isVisible());
    QCOMPARE(w.Find<QPushButton>("btnStart1")->text(), QStringLiteral("開始"));
    QCOMPARE(w.Find<QPushButton>("btnEnd1")->text(), QStringLiteral("結束"));
    QCOMPARE(w.Find<RadioGroup>("modeSplit1")->items(), QStringList({"000", "aaa", "隨機", "0000"}));
    QCOMPARE(w.Find<RadioGroup>("modeSubDir1")->count(), 6);
    QCOMPARE(w.Find<RadioGroup>("modeSubDir1")->items().last(), QStringLiteral("從1開始三位數"));
    QCOMPARE(w.Find<RadioGroup>("modeSubDir3")->items(),
             QStringList({"只有本層", "往下1層", "往下2層", "全部"}));

    // No plugin: the fixed-extension box is off, the extension itself editable.
    QVERIFY(!w.Find<QCheckBox>("checkPluginSelect1")->isEnabled());
    QVERIFY(!w.Find<QCheckBox>("checkExt1")->isEnabled());
    QVERIFY(w.Find<QComboBox>("fileExt1")->isEnabled());
    // The delete button exists but waits for a check.
    QVERIFY(!w.Find<QPushButton>("btnDelFile1")->isHidden());
    QVERIFY(!w.Find<QPushButton>("btnDelFile1")->isEnabled());

    // This table keeps its captions as ordinary cells in column 0 and the values in column 1. The
    // plugin table below has a real header instead, which is why its caption is read with
    // horizontalHeaderItem.
    auto* grid = w.Find<QTableWidget>("fileInfo1");
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("檔名"));
    QCOMPARE(grid->item(2, 0)->text(), QStringLiteral("分割數目"));
    QCOMPARE(grid->item(3, 1)->text(), QString());
    QCOMPARE(grid->columnWidth(0), 61);
    auto* plugins = w.Find<QTableWidget>("pluginInfo");
    QCOMPARE(plugins->columnCount(), 4);
    QCOMPARE(plugins->rowCount(), 1);
    QCOMPARE(plugins->horizontalHeaderItem(3)->text(), QStringLiteral("資料大小"));
    QCOMPARE(plugins->columnWidth(1), 300);

    auto* panel0 = w.Find<QLabel>("status1Panel0");
    // 再分割 is the longest of the four tab names, three characters against two, so a panel wider
    // than it can show any of them without cutting.
    QVERIFY(panel0->width() > panel0->fontMetrics().horizontalAdvance(QStringLiteral("再分割")));
    QVERIFY(panel0->alignment() & Qt::AlignHCenter);
    QVERIFY(w.Find<QLabel>("status1Panel1")->width() > 300);
    QVERIFY(w.Find<QWidget>("progress1")->isHidden());

    QVERIFY(f.acceptDrops());
    QVERIFY(f.IsIdle());
    QVERIFY(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The window opens at its smallest size, so the user can enlarge it but not shrink it below
    // the first layout.
    QCOMPARE(f.minimumSize(), f.size());
  }

  // The name alone decides where a file goes. The extension kpx in either letter case means an
  // index, shown on tab 2 in editKPX3; anything else is a source for tab 0, where the index name
  // is the source's with its extension replaced, so /data/movie.avi gives /data/movie.KPX.
  void commandLineFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("kpx3");
    QTest::addColumn<QString>("src1");
    QTest::addColumn<QString>("kpx1");
    QTest::newRow("index") << "/data/set.kpx" << 2 << "/data/set.kpx"
                           << ""
                           << "";
    QTest::newRow("index, upper case") << "/data/SET.KPX" << 2 << "/data/SET.KPX"
                                       << ""
                                       << "";
    QTest::newRow("source") << "/data/movie.avi" << 0 << ""
                            << "/data/movie.avi"
                            << "/data/movie.KPX";
    QTest::newRow("source without extension") << "/data/backup" << 0 << ""
                                              << "/data/backup"
                                              << "/data/backup.KPX";
    // The dot belongs to the folder, not to the file. Cutting at the last dot of the whole path
    // would give /data/v1.KPX, so the extension must be looked for after the last slash.
    QTest::newRow("dotted folder") << "/data/v1.2/backup" << 0 << ""
                                   << "/data/v1.2/backup"
                                   << "/data/v1.2/backup.KPX";
  }

  void commandLineFile() {
    QFETCH(QString, path);
    QFETCH(int, tab);
    QFETCH(QString, kpx3);
    QFETCH(QString, src1);
    QFETCH(QString, kpx1);
    TestWindow w;
    // None of the rows creates its file, so the tab and the boxes have to be filled without one
    // being there.
    w.form->TakeCommandLineFile(path);
    QCOMPARE(w.form->page1->currentIndex(), tab);
    QCOMPARE(w.form->StatusText(0), w.form->page1->tabText(tab));
    // All three boxes are compared in every row, so an index that also leaked into the split tab's
    // boxes would fail, as would a source put into editKPX3.
    QCOMPARE(w.Find<QLineEdit>("editKPX3")->text(), kpx3);
    QCOMPARE(w.Find<QLineEdit>("editSrc1")->text(), src1);
    QCOMPARE(w.Find<QLineEdit>("editKPX1")->text(), kpx1);
  }

  // The same index handed over again (a set made anew meanwhile) is read again.
  void commandLineFileReadAgain() {
    // QLineEdit sends no textChanged when it is given the text it already holds, so handing over
    // the same path must change the box to something else first. The spy is made after the first
    // call and therefore counts the second one alone: one change away from the path and one back
    // to it.
    TestWindow w;
    auto* edit = w.Find<QLineEdit>("editKPX3");
    w.form->TakeCommandLineFile(QStringLiteral("/data/set.KPX"));
    QSignalSpy changes(edit, &QLineEdit::textChanged);
    w.form->TakeCommandLineFile(QStringLiteral("/data/set.KPX"));
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.last().first().toString(), QStringLiteral("/data/set.KPX"));
  }

  // One row per tab. The settings row leaves the caption empty because the button is hidden there
  // and its text is not compared.
  void tabChangeTable_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("checkCaption");
    QTest::addColumn<bool>("checkVisible");
    QTest::addColumn<bool>("startVisible");
    QTest::newRow("split") << 0 << "僅KPX" << true << true;
    QTest::newRow("re-split") << 1 << "全選" << true << true;
    QTest::newRow("join") << 2 << "檢查" << true << true;
    QTest::newRow("settings") << 3 << "" << false << false;
  }

  void tabChangeTable() {
    QFETCH(int, tab);
    QFETCH(QString, checkCaption);
    QFETCH(bool, checkVisible);
    QFETCH(bool, startVisible);
    TestWindow w;
    auto* report = w.Find<QPlainTextEdit>("list3");
    // Start from another tab so that every row is a real change.
    w.form->page1->setCurrentIndex(tab == 3 ? 0 : 3);
    // Filled after the first tab change, so that the change under test is the one that has to
    // empty it. Filled earlier, the text could already be gone by then and the last check would
    // prove nothing.
    report->setPlainText(QStringLiteral("○：piece.000"));
    w.form->page1->setCurrentIndex(tab);
    auto* check = w.Find<QPushButton>("btnCheck");
    QCOMPARE(check->isVisible(), checkVisible);
    if (checkVisible) QCOMPARE(check->text(), checkCaption);
    QCOMPARE(w.Find<QPushButton>("btnStart1")->isVisible(), startVisible);
    QVERIFY(w.Find<QPushButton>("btnEnd1")->isVisible());
    QCOMPARE(w.form->StatusText(0), w.form->page1->tabText(tab));
    QVERIFY(report->toPlainText().isEmpty());
  }

  // The button depends on two things at once, the current tab and the embed box, and either may
  // change last.
  void embedHidesIndexOnlyButton() {
    TestWindow w;
    auto* embed = w.Find<QCheckBox>("checkEmbed1");
    auto* check = w.Find<QPushButton>("btnCheck");
    embed->setChecked(true);  // set by the program, as a restored setting is: notice and button go alike
    QVERIFY(!check->isVisible());
    QCOMPARE(w.dialogs->Calls(QStringLiteral("message")).size(), size_t(1));
    // The join tab uses the same button for 檢查, so it comes back there although embedding is on.
    // Returning to the split tab must hide it again, which fails if the tab change shows the
    // button without asking the embed box.
    w.form->page1->setCurrentIndex(2);
    QVERIFY(check->isVisible());
    w.form->page1->setCurrentIndex(0);
    QVERIFY(!check->isVisible());
    embed->setChecked(false);
    QVERIFY(check->isVisible());
  }

  // The whole list of dialog calls is counted here, not just the messages, so a second dialog of
  // any kind would also fail.
  void embedNoticeOnlyWhenSwitchedOn() {
    TestWindow w;
    w.form->page1->setCurrentIndex(3);
    auto* embed = w.Find<QCheckBox>("checkEmbed1");
    embed->click();
    QCOMPARE(w.dialogs->calls.size(), size_t(1));
    const DialogCall& notice = w.dialogs->calls[0];
    QCOMPARE(notice.kind, QStringLiteral("message"));
    QCOMPARE(notice.text, QStringLiteral("不單只有KPX製作出來而已\n分割當中將暫時出現臨時的KPX檔案"));
    QCOMPARE(notice.caption, QStringLiteral("KPX檔案埋入注意事項"));
    QCOMPARE(notice.icon, IconKind::Information);
    embed->click();  // switched off: nothing to say
    QCOMPARE(w.dialogs->calls.size(), size_t(1));
    QCOMPARE(w.form->StatusText(1), QStringLiteral("歡迎使用 PLOVA 版本 1.41"));  // a plain box, no report
  }

  // The list is filled by hand, so this tests the two buttons and not how the window finds its
  // files.
  void reSplitCheckAllAndAllOff() {
    TestWindow w;
    auto* list = w.Find<QListWidget>("list2");
    for (const char* name : {"a.000", "a.001", "a.002"}) {
      auto* item = new QListWidgetItem(QString::fromLatin1(name), list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    // One item is checked beforehand to tell "check all" from "invert": an inverting button would
    // leave a.001 unchecked.
    list->item(1)->setCheckState(Qt::Checked);
    // btnCheck acts for the tab that is showing, so the re-split tab has to be in front before the
    // click.
    w.form->page1->setCurrentIndex(1);
    w.Find<QPushButton>("btnCheck")->click();
    for (int i = 0; i < 3; ++i) QCOMPARE(list->item(i)->checkState(), Qt::Checked);
    // Checking all must not leave the window in its busy state, in which the end button reads 停止.
    QVERIFY(w.form->IsIdle());
    QCOMPARE(w.Find<QPushButton>("btnEnd1")->text(), QStringLiteral("結束"));
    w.Find<QPushButton>("btnAllOff")->click();
    for (int i = 0; i < 3; ++i) QCOMPARE(list->item(i)->checkState(), Qt::Unchecked);
  }

  // checkDir1 is on at start, so the first click switches it off. The size and the subfolder
  // naming go grey with it, while modeDirKind1 stays usable.
  void subfolderControlsFollowCheckDir1() {
    TestWindow w;
    auto* dir = w.Find<QCheckBox>("checkDir1");
    dir->click();
    QVERIFY(!w.Find<QLineEdit>("sizeD1")->isEnabled());
    QVERIFY(!w.Find<RadioGroup>("modeSubDir1")->isEnabled());
    QVERIFY(w.Find<RadioGroup>("modeDirKind1")->isEnabled());
    dir->click();
    QVERIFY(w.Find<QLineEdit>("sizeD1")->isEnabled());
    QVERIFY(w.Find<RadioGroup>("modeSubDir1")->isEnabled());
  }

  void dirKindLabels() {
    TestWindow w;
    auto* kind = w.Find<RadioGroup>("modeDirKind1");
    kind->button(1)->click();
    QCOMPARE(w.Find<QLabel>("Label4")->text(), QStringLiteral("目錄內的檔案數目"));
    QCOMPARE(w.Find<QLabel>("Label5")->text(), QStringLiteral("個"));
    // Going back to the first kind does not bring back the caption from the start: firstStartState
    // expects 資料夾大小, and after a switch it is 資料夾的容量. The two texts are separate expectations.
    kind->button(0)->click();
    QCOMPARE(w.Find<QLabel>("Label4")->text(), QStringLiteral("資料夾的容量"));
    QCOMPARE(w.Find<QLabel>("Label5")->text(), QStringLiteral("MByte"));
  }

  // The change to a split by count is made by a click and the change back by the program, so the
  // boxes must follow both ways of setting the group.
  void splitPatternSwapsBoxes() {
    TestWindow w;
    auto* pattern = w.Find<RadioGroup>("modeSplitPtn1");
    pattern->button(1)->click();
    QCOMPARE(w.Find<QLabel>("labelSize1")->text(), QStringLiteral("分割數目"));
    QCOMPARE(w.Find<QLabel>("labelSize2")->text(), QStringLiteral("個"));
    QVERIFY(w.Find<QLineEdit>("splitNum1")->isVisible());
    for (const char* hidden : {"sizeF1", "sizeT1"}) QVERIFY(!w.Find<QLineEdit>(hidden)->isVisible());
    QVERIFY(!w.Find<QComboBox>("sepUnit1")->isVisible());
    // The count box stands where the first size box stood.
    QCOMPARE(w.Find<QLineEdit>("splitNum1")->geometry(), w.Find<QLineEdit>("sizeF1")->geometry());
    pattern->setItemIndex(0);
    QCOMPARE(w.Find<QLabel>("labelSize1")->text(), QStringLiteral("分割大小"));
    QCOMPARE(w.Find<QLabel>("labelSize2")->text(), QStringLiteral("～"));
    QVERIFY(w.Find<QLineEdit>("sizeT1")->isVisible());
    QVERIFY(!w.Find<QLineEdit>("splitNum1")->isVisible());
  }

  // A number box takes digits alone and at most six of them; other keys are dropped one by one
  // while the rest go in. Typing "2x-3 .9" therefore leaves 239.
  void numberBoxKeys_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");  // "\b" is backspace
    QTest::addColumn<QString>("after");
    QTest::newRow("six digits") << "sizeF1"
                                << ""
                                << "123456"
                                << "123456";
    QTest::newRow("seventh digit") << "sizeF1"
                                   << ""
                                   << "1234567"
                                   << "123456";
    QTest::newRow("letter") << "sizeT1"
                            << "250"
                            << "a"
                            << "250";
    QTest::newRow("mixed") << "splitNum1"
                           << ""
                           << "2x-3 .9"
                           << "239";
    QTest::newRow("backspace") << "sizeD1"
                               << "30"
                               << "\b"
                               << "3";
    // The backspace turns 123456 into 12345, which leaves room for the 7.
    QTest::newRow("backspace makes room") << "sizeT1"
                                          << "123456"
                                          << "\b7"
                                          << "123457";
    // Six digits count as full even when all are selected: the 9 is refused, although replacing
    // the selection would leave a single digit.
    QTest::newRow("full box with selection") << "sizeF1"
                                             << "123456"
                                             << "9"
                                             << "123456";
  }

  void numberBoxKeys() {
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    TestWindow w;
    auto* edit = w.Find<QLineEdit>(qPrintable(box));
    edit->setText(before);
    // The selection hangs on the row's name. If the row is renamed here or there alone, the test
    // still passes, but as a plain seventh digit with nothing selected.
    if (QTest::currentDataTag() == QLatin1String("full box with selection")) edit->selectAll();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), after);
  }

  void numberBoxEnterMovesFocus_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("next");
    QTest::newRow("sizeF1") << "sizeF1"
                            << "sizeT1";
    QTest::newRow("sizeT1") << "sizeT1"
                            << "fileF1";
    QTest::newRow("sizeD1") << "sizeD1"
                            << "modeSubDir1";
    QTest::newRow("splitNum1") << "splitNum1"
                               << "fileF1";
  }

  void numberBoxEnterMovesFocus() {
    QFETCH(QString, box);
    QFETCH(QString, next);
    TestWindow w;
    w.form->activateWindow();
    // QApplication::focusWidget gives null while no window of the program is active, so the checks
    // below need the window active first.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    // The count box is hidden while the split goes by size, and a hidden box cannot take the
    // focus.
    if (box == QLatin1String("splitNum1")) w.Find<RadioGroup>("modeSplitPtn1")->setItemIndex(1);
    auto* edit = w.Find<QLineEdit>(qPrintable(box));
    edit->setFocus();
    edit->setText(QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Searched for as a plain QWidget because the next control may be a line edit or a radio
    // group.
    QWidget* target = w.form->findChild<QWidget*>(next);
    QVERIFY(target != nullptr);
    // A radio group hands the focus to its selected item.
    QWidget* expected = target->focusProxy() ? target->focusProxy() : target;
    QCOMPARE(QApplication::focusWidget(), expected);
    // Enter moves on without adding to the number or clearing it.
    QCOMPARE(edit->text(), QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_Enter);  // the keypad's Enter too
    QCOMPARE(QApplication::focusWidget(), expected);
  }

  // Text that arrives in one piece is taken whole or refused whole, unlike typed keys, where the
  // digits among them still go in. So "12a" leaves the box empty instead of leaving 12.
  void numberBoxRefusesPastedNonDigits() {
    TestWindow w;
    auto* edit = w.Find<QLineEdit>("sizeF1");
    edit->insert(QStringLiteral("12a"));
    QCOMPARE(edit->text(), QString());
    edit->insert(QStringLiteral("99"));
    QCOMPARE(edit->text(), QStringLiteral("99"));
    // Two digits are there and five would come, one over the limit of six; none of the five is
    // kept.
    edit->insert(QStringLiteral("12345"));  // would make seven
    QCOMPARE(edit->text(), QStringLiteral("99"));
    QGuiApplication::clipboard()->setText(QStringLiteral("4x"));
    edit->paste();
    QCOMPARE(edit->text(), QStringLiteral("99"));
    QGuiApplication::clipboard()->setText(QStringLiteral("42"));
    // The cursor stands behind 99, so 42 is added at the end, and the four digits are within the
    // limit.
    edit->paste();
    QCOMPARE(edit->text(), QStringLiteral("9942"));
    // A value put there by the program (a stored negative count) can still be edited.
    auto* count = w.Find<QLineEdit>("splitNum1");
    // setText passes by the check on typed and pasted text, so the minus sign gets in. The check
    // must then not demand that the whole result be digits, or adding the 0 would be refused.
    count->setText(QStringLiteral("-5"));
    count->insert(QStringLiteral("0"));
    QCOMPARE(count->text(), QStringLiteral("-50"));
  }

  // The rows spell out two rules. The fixed-extension box is enabled when a plugin is used and the
  // random extension is off. The extension itself can be edited when no plugin is used, or when
  // either the fixed or the random box is ticked.
  void extensionControls_data() {
    QTest::addColumn<bool>("plugin");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("random");
    QTest::addColumn<bool>("fixedEnabled");
    QTest::addColumn<bool>("extEnabled");
    QTest::newRow("no plugin") << false << false << false << false << true;
    QTest::newRow("no plugin, both ticked") << false << true << true << false << true;
    QTest::newRow("plugin") << true << false << false << true << false;
    QTest::newRow("plugin, fixed") << true << true << false << true << true;
    QTest::newRow("plugin, random") << true << false << true << false << true;
    QTest::newRow("plugin, both") << true << true << true << false << true;
  }

  void extensionControls() {
    QFETCH(bool, plugin);
    QFETCH(bool, fixed);
    QFETCH(bool, random);
    QFETCH(bool, fixedEnabled);
    QFETCH(bool, extEnabled);
    TestWindow w;
    // The plugin box is set last, so switching it on has to take account of ticks made before.
    // setChecked also works on a disabled box, which is how checkExt1 can be ticked while no
    // plugin is in use.
    w.Find<QCheckBox>("checkExt1")->setChecked(fixed);
    w.Find<QCheckBox>("checkExtRnd1")->setChecked(random);
    w.Find<QCheckBox>("checkPlugin1")->setChecked(plugin);
    QCOMPARE(w.Find<QCheckBox>("checkExt1")->isEnabled(), fixedEnabled);
    QCOMPARE(w.Find<QComboBox>("fileExt1")->isEnabled(), extEnabled);
    // This box follows the plugin box alone, whatever the two extension boxes say.
    QCOMPARE(w.Find<QCheckBox>("checkPluginSelect1")->isEnabled(), plugin);
  }

  // Just the enabled state is tied to the header box; whether checkAttr1 is ticked is not looked
  // at.
  void headerKeepsAttrDisabled() {
    TestWindow w;
    auto* header = w.Find<QCheckBox>("checkHeader1");
    auto* attr = w.Find<QCheckBox>("checkAttr1");
    header->setChecked(true);
    QVERIFY(!attr->isEnabled());
    header->setChecked(false);
    QVERIFY(attr->isEnabled());
  }

  void autoDeleteHidesDeleteButton() {
    TestWindow w;
    auto* autoDelete = w.Find<QCheckBox>("checkAutoDelete1");
    auto* del = w.Find<QPushButton>("btnDelFile1");
    autoDelete->setChecked(true);
    // isHidden gives the button's own state whichever tab is showing, so the test need not change
    // tabs.
    QVERIFY(del->isHidden());
    autoDelete->setChecked(false);
    QVERIFY(!del->isHidden());
  }

  // Changing a QWidget's window flags hides it, so the window must be shown again by the code that
  // changes them, and at the same place and size. That is why visibility and geometry are checked
  // after switching on and again after switching off.
  void stayOnTopKeepsGeometry() {
    TestWindow w;
    TformMain& f = *w.form;
    // Moved away from where it opened, so that a window put back at its first place would be
    // noticed. The events are processed before the geometry is read, so that the move has taken
    // effect.
    f.move(40, 30);
    QCoreApplication::processEvents();
    const QRect before = f.geometry();
    auto* top = w.Find<QCheckBox>("checkStayOnTop1");
    top->setChecked(true);
    QCoreApplication::processEvents();
    QVERIFY(f.windowFlags() & Qt::WindowStaysOnTopHint);
    // The widget and its native window each keep flags. The widget's could change without reaching
    // the window on the screen, so both are compared.
    QVERIFY(f.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    QVERIFY(f.isVisible());
    QCOMPARE(f.geometry(), before);
    top->setChecked(false);
    QCoreApplication::processEvents();
    QVERIFY(!(f.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(!(f.windowHandle()->flags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(f.geometry(), before);
    QVERIFY(f.isVisible());
  }

  // The prefix is the index's file name without folder and last extension, so /d/a.b.KPX gives
  // a.b. When nothing is left, as with /d/ or /d/.KPX, the old prefix stays rather than being
  // emptied.
  void syncedPieceName_data() {
    QTest::addColumn<bool>("sync");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("synced") << true << "/d/movie.KPX"
                            << "movie";
    QTest::newRow("dots in the name") << true << "/d/a.b.KPX"
                                      << "a.b";
    QTest::newRow("no extension") << true << "/d/movie"
                                  << "movie";
    QTest::newRow("folder only") << true << "/d/"
                                 << "keep";
    QTest::newRow("extension only") << true << "/d/.KPX"
                                    << "keep";
    QTest::newRow("not synced") << false << "/d/movie.KPX"
                                << "keep";
  }

  void syncedPieceName() {
    QFETCH(bool, sync);
    QFETCH(QString, index);
    QFETCH(QString, prefix);
    TestWindow w;
    // A text that no index name here would produce, so finding it afterwards means that the prefix
    // was left alone.
    w.Find<QLineEdit>("fileF1")->setText(QStringLiteral("keep"));
    w.Find<QCheckBox>("checkSyncKPXName1")->setChecked(sync);
    w.Find<QLineEdit>("editKPX1")->setText(index);
    QCOMPARE(w.Find<QLineEdit>("fileF1")->text(), prefix);
  }

  // The other order from syncedPieceName: the index name is there first and the box is ticked
  // afterwards. Ticking has to copy the name at once, not wait for the next edit.
  void syncClickTakesCurrentIndexName() {
    TestWindow w;
    w.Find<QLineEdit>("editKPX1")->setText(QStringLiteral("/d/holiday.KPX"));
    QVERIFY(w.Find<QLineEdit>("fileF1")->text().isEmpty());
    w.Find<QCheckBox>("checkSyncKPXName1")->click();
    QCOMPARE(w.Find<QLineEdit>("fileF1")->text(), QStringLiteral("holiday"));
  }

  // Works on a RadioGroup without a window. The signal count is carried through the whole test: 7
  // becoming 1, -4 becoming -1, the clamp to 0 and the click on item 1 make four, while setting or
  // clicking the item already selected adds none. A step put in between shifts the later counts.
  void radioGroupIndexSemantics() {
    RadioGroup group(QStringLiteral("分配方法"), {QStringLiteral("大小"), QStringLiteral("分割數")}, 2);
    QSignalSpy clicked(&group, &RadioGroup::clicked);
    QCOMPARE(group.itemIndex(), -1);
    group.setItemIndex(7);  // past the end: the last item
    QCOMPARE(group.itemIndex(), 1);
    // Despite its name, the signal also comes when the program changes the index, which the
    // window's controls rely on when a setting is put in by code.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.last().at(0).toInt(), 1);
    group.setItemIndex(1);  // no change, no signal
    QCOMPARE(clicked.count(), 1);
    group.setItemIndex(-4);  // below -1: nothing selected
    QCOMPARE(group.itemIndex(), -1);
    // The buttons are checked beside the index, because an index of -1 with a button still marked
    // would show the user a choice that the program does not see.
    QVERIFY(!group.button(0)->isChecked() && !group.button(1)->isChecked());
    QCOMPARE(clicked.last().at(0).toInt(), -1);
    // Clamping turns "nothing selected" into the first item and, as the end of the test shows,
    // leaves a valid index as it is.
    ClampRadioGroup(group);
    QCOMPARE(group.itemIndex(), 0);
    group.button(1)->click();  // the user's click
    QCOMPARE(group.itemIndex(), 1);
    QCOMPARE(clicked.last().at(0).toInt(), 1);
    QCOMPARE(clicked.count(), 4);
    group.button(1)->click();  // the selected item again: no change
    QCOMPARE(clicked.count(), 4);
    ClampRadioGroup(group);
    QCOMPARE(group.itemIndex(), 1);
  }
};

// Makes a main function with a QApplication, which the widgets need. The moc file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
