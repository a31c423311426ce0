// Naming files: the proposed index location, the file and folder pickers, and dropped files.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "WindowTesting.h"

using namespace plova;
using namespace plova::test;

namespace {

// Drives the main window through its own widgets: a test finds controls by object name, sets the
// starting state, clicks or drops, then reads back the boxes and the current tab. Answers for the
// pickers are queued in the window's `dialogs` before the click, and the recorded calls are
// checked afterwards; one test opens a real Qt dialog instead. Drops begin here as a list of URLs:
// a path with a leading slash becomes a local file, other text is taken as a URL as it stands, so
// a web address can be dropped too.
std::unique_ptr<QMimeData> FileDrag(const QStringList& paths) {
  auto mime = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const QString& p : paths) urls.push_back(p.startsWith('/') ? QUrl::fromLocalFile(p) : QUrl(p));
  mime->setUrls(urls);
  return mime;
}

// What the window system does with a drop over `target`: no child takes drops, so the window gets
// it at the target's position. Returns whether the window accepted it.
bool DropOn(TformMain& form, QWidget* target, const QStringList& paths) {
  // The events hold only a raw pointer to the mime data, so it must outlive both of them.
  // sendEvent returns after delivery, which makes a local owner enough.
  auto mime = FileDrag(paths);
  // Positions are in the window's own coordinates, because the form receives the events even when
  // the target is a child.
  const QPointF pos = target == &form ? QPointF(form.width() / 2.0, form.height() / 2.0)
                                      : QPointF(target->mapTo(&form, target->rect().center()));
  QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &enter);
  QDropEvent drop(pos, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  // Starts as refused, so a true result can only come from a handler that accepted the drop.
  drop.setAccepted(false);
  QCoreApplication::sendEvent(&form, &drop);
  return enter.isAccepted() && drop.isAccepted();
}

}  // namespace

// A slot ending in _data supplies rows for the slot named before the suffix, which QtTest runs
// once per row. Building a new TestWindow inside the test keeps text, tabs and queued answers from
// leaking into the next row.
class FilesTest : public QObject {
  Q_OBJECT
 private slots:
  void filtersInQtForm() {
    // The bracket in the label is replaced by one built from the pattern part, while the label's
    // own two spaces stay.
    QCOMPARE(QtFileFilter(AllFilesFilter()), QStringLiteral("全部  (*.*)"));
    QCOMPARE(QtFileFilter(IndexFilter()), QStringLiteral("KPX檔案(*.KPX);;全部  (*.*)"));
    // Semicolons between patterns become spaces, and a label without a bracket gains one:
    // "Pictures|*.jpg;*.png" turns into "Pictures (*.jpg *.png)". Qt separates whole filters by
    // ";;".
    QCOMPARE(QtFileFilter(QStringLiteral("Pictures|*.jpg;*.png")), QStringLiteral("Pictures (*.jpg *.png)"));
    // A bracket of the text's own is shown once, in the form Qt filters by.
    QCOMPARE(QtFileFilter(QStringLiteral("清單檔(*.LST,*.TXT)|*.LST;*.TXT|全部  (*.*)|*.* ")),
             QStringLiteral("清單檔(*.LST *.TXT);;全部  (*.*)"));
  }

  // Windows' "*.*" means every file; the real dialog lists names without a dot too. The dialog is
  // inspected and dismissed by a timer, so the test cannot hang on it.
  void realDialogListsEveryFile() {
    QTemporaryDir temp;
    std::unique_ptr<Dialogs> dialogs = MakeQtDialogs();
    QStringList filters;
    QString title;
    int attempts = 0;
    QTimer closer;
    closer.setInterval(20);
    // OpenFile blocks in the dialog's own event loop, so the inspection has to run from a timer
    // started before the call.
    connect(&closer, &QTimer::timeout, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        // Only ticks without a dialog count. At 20 ms a tick, the limit of 500 is passed after
        // about ten seconds.
        if (++attempts > 500) QApplication::exit(1);
        return;
      }
      title = dialog->windowTitle();
      // The filters are read from the file model, which shows what the dialog really filters by,
      // and before reject() closes it. With no model found, the list stays empty and the
      // comparison below fails.
      if (auto* model = dialog->findChild<QFileSystemModel*>()) filters = model->nameFilters();
      dialog->reject();
    });
    closer.start();
    QString path;
    QVERIFY(!dialogs->OpenFile(nullptr, QStringLiteral("分割來源檔案請指示一下"), AllFilesFilter(),
                               temp.path(), QString(), path));
    closer.stop();
    QCOMPARE(title, QStringLiteral("分割來源檔案請指示一下"));
    QCOMPARE(filters, QStringList{QStringLiteral("*")});
  }

  // Where the index of a newly chosen source goes. `kpx1` is relative to a temporary folder that
  // holds the folders "src" and "other"; "-" marks the expected index beside the source.
  void deriveIndexName_data() {
    QTest::addColumn<bool>("priority");
    QTest::addColumn<QString>("kpx1");
    QTest::addColumn<QString>("expected");
    QTest::newRow("beside the source") << false << "other/old.KPX"
                                       << "src/movie.KPX";
    // With priority on, the folder comes from the present index and the base name from the new
    // source: "other/old.KPX" and "src/movie.avi" give "other/movie.KPX".
    QTest::newRow("priority, index in another folder") << true << "other/old.KPX"
                                                       << "other/movie.KPX";
    QTest::newRow("priority, a folder") << true << "other"
                                        << "other/movie.KPX";
    QTest::newRow("priority, a folder with slash") << true << "other/"
                                                   << "other/movie.KPX";
    // A folder that does not exist is not used, even with priority on; the index falls back to the
    // source's folder.
    QTest::newRow("priority, missing folder") << true << "gone/old.KPX"
                                              << "src/movie.KPX";
    QTest::newRow("priority, empty") << true << ""
                                     << "src/movie.KPX";
  }

  void deriveIndexName() {
    QFETCH(bool, priority);
    QFETCH(QString, kpx1);
    QFETCH(QString, expected);
    QTemporaryDir temp;
    // Only these two folders are made, so "gone" is really missing. The source file is not created
    // either: its path alone must be enough.
    QVERIFY(QDir(temp.path()).mkpath("src") && QDir(temp.path()).mkpath("other"));
    const QString root = temp.path() + '/';
    TestWindow w;
    w.Find<QCheckBox>("checkDirPriority1")->setChecked(priority);
    // An empty value stays empty. With the root in front it would name the temporary folder
    // itself, which exists, and the "priority, empty" row would test something else.
    w.Find<QLineEdit>("editKPX1")->setText(kpx1.isEmpty() ? QString() : root + kpx1);
    w.dialogs->files.push_back(root + "src/movie.avi");
    w.Find<QPushButton>("btnLoad1")->click();
    QCOMPARE(w.Find<QLineEdit>("editSrc1")->text(), root + "src/movie.avi");
    QCOMPARE(w.Find<QLineEdit>("editKPX1")->text(), root + expected);
  }

  void pickers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    const QString all = AllFilesFilter();
    const QString index = IndexFilter();
    QTest::newRow("btnLoad1") << "btnLoad1"
                              << "editSrc1"
                              << "分割來源檔案請指示一下" << all;
    QTest::newRow("btnLoad2") << "btnLoad2"
                              << "editKPX1"
                              << "KPX檔儲存位置請指示一下" << index;
    QTest::newRow("btnLoad3") << "btnLoad3"
                              << "editKPX3"
                              << "KPX檔的位置請指示一下" << index;
    QTest::newRow("btnLoadKPX2") << "btnLoadKPX2"
                                 << "editKPX2"
                                 << "KPX檔的位置請指示一下" << index;
    QTest::newRow("btnLoadSrc2") << "btnLoadSrc2"
                                 << "editSrc2"
                                 << "分割來源檔案請指示一下" << all;
  }

  void pickers() {
    QFETCH(QString, button);
    QFETCH(QString, edit);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    TestWindow w;
    auto* box = w.Find<QLineEdit>(qPrintable(edit));
    auto* report = w.Find<QPlainTextEdit>("list3");
    auto* btn = w.Find<QPushButton>(qPrintable(button));
    box->setText(QStringLiteral("/a/b/c.txt"));
    report->setPlainText(QStringLiteral("×：c.003"));

    w.dialogs->files.push_back(std::nullopt);  // cancelled: nothing changes
    btn->click();
    QCOMPARE(box->text(), QStringLiteral("/a/b/c.txt"));
    // A cancelled picker must leave the old report standing; only a newly chosen path clears it,
    // as the second click shows.
    QVERIFY(!report->toPlainText().isEmpty());

    w.dialogs->files.push_back(QStringLiteral("/x/y.bin"));
    btn->click();
    QCOMPARE(box->text(), QStringLiteral("/x/y.bin"));
    QVERIFY(report->toPlainText().isEmpty());

    const std::vector<DialogCall> opens = w.dialogs->Calls("open");
    QCOMPARE(opens.size(), size_t(2));
    QCOMPARE(opens[0].text, title);
    QCOMPARE(opens[0].filter, filter);
    // The text in the box is cut after its last slash: "/a/b/c.txt" opens the picker in "/a/b/"
    // with "c.txt" as the proposed name. The cancelled call is recorded as well, so it is the one
    // at index 0.
    QCOMPARE(opens[0].folder, QStringLiteral("/a/b/"));
    QCOMPARE(opens[0].name, QStringLiteral("c.txt"));
  }

  void folderChoosers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("edit");
    QTest::newRow("btnDir1") << "btnDir1"
                             << "editDest3";
    QTest::newRow("btnDest2") << "btnDest2"
                              << "editDest2";
  }

  void folderChoosers() {
    QFETCH(QString, button);
    QFETCH(QString, edit);
    TestWindow w;
    auto* box = w.Find<QLineEdit>(qPrintable(edit));
    box->setText(QStringLiteral("/restore/here"));
    // One answer is queued per click and they are used in order: first a cancel, then a folder.
    w.dialogs->folders.push_back(std::nullopt);
    w.dialogs->folders.push_back(QStringLiteral("/chosen"));
    w.Find<QPushButton>(qPrintable(button))->click();
    QCOMPARE(box->text(), QStringLiteral("/restore/here"));
    w.Find<QPushButton>(qPrintable(button))->click();
    QCOMPARE(box->text(), QStringLiteral("/chosen"));
    const std::vector<DialogCall> calls = w.dialogs->Calls("folder");
    QCOMPARE(calls.size(), size_t(2));
    QCOMPARE(calls[0].text, QStringLiteral("請問這個檔案復原的位置在哪裡啊"));
    // Unlike the file pickers, the whole text is the starting folder; no last part is split off.
    QCOMPARE(calls[0].folder, QStringLiteral("/restore/here"));
  }

  void dropZones_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("zone");
    // In these rows four boxes have a zone: editSrc1 is 1, editKPX3 is 3, editKPX2 is 4 and
    // editSrc2 is 5. Other places give 0, among them the path boxes editKPX1 and editDest2.
    QTest::newRow("editSrc1") << 0 << "editSrc1" << 1;
    QTest::newRow("labelSrc1") << 0 << "labelSrc1" << 0;
    QTest::newRow("btnLoad1") << 0 << "btnLoad1" << 0;
    QTest::newRow("editKPX1") << 0 << "editKPX1" << 0;
    QTest::newRow("editKPX2") << 1 << "editKPX2" << 4;
    QTest::newRow("editSrc2") << 1 << "editSrc2" << 5;
    QTest::newRow("editDest2") << 1 << "editDest2" << 0;
    QTest::newRow("editKPX3") << 2 << "editKPX3" << 3;
    QTest::newRow("list3") << 2 << "list3" << 0;
    QTest::newRow("status bar") << 2 << "status1" << 0;
    QTest::newRow("btnStart1") << 0 << "btnStart1" << 0;
  }

  void dropZones() {
    QFETCH(int, tab);
    QFETCH(QString, target);
    QFETCH(int, zone);
    TestWindow w;
    // The tab is switched before the position is worked out, so that the point belongs to the page
    // on show.
    w.form->page1->setCurrentIndex(tab);
    QWidget* widget = w.Find<QWidget>(qPrintable(target));
    QCOMPARE(w.form->DropZoneAt(widget->mapTo(w.form.get(), widget->rect().center())), zone);
  }

  void dropActions_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("tabAfter");
    QTest::addColumn<QString>("edit");  // the box that receives the path
    QTest::newRow("source") << 0 << "editSrc1"
                            << "/d/movie.avi" << 0 << "editSrc1";
    // The extension outweighs the box: an index dropped on the source box goes to the join tab.
    // The mixed case of "Kpx" shows that case does not matter.
    QTest::newRow("index onto the source box") << 0 << "editSrc1"
                                               << "/d/set.Kpx" << 2 << "editKPX3";
    // Outside the zoned boxes a path goes to editKPX3 on tab 2, even when it is no index.
    QTest::newRow("background of the split tab") << 0 << "labelSrc1"
                                                 << "/d/movie.avi" << 2 << "editKPX3";
    QTest::newRow("re-split index") << 1 << "editKPX2"
                                    << "/d/set.KPX" << 1 << "editKPX2";
    QTest::newRow("re-split source") << 1 << "editSrc2"
                                     << "/d/movie.avi" << 1 << "editSrc2";
    QTest::newRow("join index") << 2 << "editKPX3"
                                << "/d/set.KPX" << 2 << "editKPX3";
    QTest::newRow("settings tab") << 3 << "checkEmbed1"
                                  << "/d/movie.avi" << 2 << "editKPX3";
  }

  void dropActions() {
    QFETCH(int, tab);
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFETCH(int, tabAfter);
    QFETCH(QString, edit);
    TestWindow w;
    w.form->page1->setCurrentIndex(tab);
    // The window system hands drops to the window only when no control takes them itself.
    for (QWidget* child : w.form->findChildren<QWidget*>()) QVERIFY(!child->acceptDrops());
    // Two files are dropped together, and only the first may end up in a box.
    QVERIFY(DropOn(*w.form, w.Find<QWidget>(qPrintable(target)), {path, "/d/second.avi"}));
    QCOMPARE(w.form->page1->currentIndex(), tabAfter);
    QCOMPARE(w.form->StatusText(0), w.form->page1->tabText(tabAfter));
    QCOMPARE(w.Find<QLineEdit>(qPrintable(edit))->text(), path);
    for (const char* other : {"editSrc1", "editKPX2", "editSrc2", "editKPX3"}) {
      if (edit != QLatin1String(other)) QVERIFY2(w.Find<QLineEdit>(other)->text().isEmpty(), other);
    }
    // Dropping a source also proposes its index: "/d/movie.avi" gives "/d/movie.KPX". Drops on
    // other targets must leave this box empty.
    QCOMPARE(w.Find<QLineEdit>("editKPX1")->text(),
             edit == "editSrc1" ? QStringLiteral("/d/movie.KPX") : QString());
  }

  void dropSameIndexAgainReadsItAgain() {
    TestWindow w;
    w.form->page1->setCurrentIndex(2);
    auto* kpx3 = w.Find<QLineEdit>("editKPX3");
    QVERIFY(DropOn(*w.form, kpx3, {"/d/set.KPX"}));
    // The spy is attached after the first drop, so it counts the second alone. QLineEdit sends no
    // textChanged when the same text is set again, hence the box has to be emptied in between for
    // the index to be read anew.
    QSignalSpy changes(kpx3, &QLineEdit::textChanged);
    QVERIFY(DropOn(*w.form, kpx3, {"/d/set.KPX"}));
    QCOMPARE(changes.count(), 2);  // emptied, then the path again
    QCOMPARE(changes.last().at(0).toString(), QStringLiteral("/d/set.KPX"));
  }

  void dropsRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    // The limit counts the whole path with its slash: 1 + 259 = 260 characters still pass, one
    // more is refused.
    QTest::newRow("260 characters") << QString('/' + QString(259, 'a')) << true;
    QTest::newRow("261 characters") << QString('/' + QString(260, 'a')) << false;
    QTest::newRow("not a local file") << "https://example.org/set.KPX" << false;
  }

  void dropsRefused() {
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    TestWindow w;
    QCOMPARE(DropOn(*w.form, w.form.get(), {path}), accepted);
    QCOMPARE(w.Find<QLineEdit>("editKPX3")->text(), accepted ? path : QString());
    // A refused drop must not switch tabs either: the window stays on tab 0.
    QCOMPARE(w.form->page1->currentIndex(), accepted ? 2 : 0);
  }

  void noDropsWhileBusy() {
    TestWindow w;
    w.form->EnableInputs(false);
    QVERIFY(!w.form->acceptDrops());
    QVERIFY(!DropOn(*w.form, w.form.get(), {"/d/set.KPX"}));
    // Calls the handler directly, past the drag events, so DropFile has to refuse by itself while
    // inputs are off.
    w.form->DropFile(QStringLiteral("/d/set.KPX"), 0);
    QVERIFY(w.Find<QLineEdit>("editKPX3")->text().isEmpty());
    w.form->EnableInputs(true);
    QVERIFY(w.form->acceptDrops());
    QVERIFY(DropOn(*w.form, w.form.get(), {"/d/set.KPX"}));
    QCOMPARE(w.Find<QLineEdit>("editKPX3")->text(), QStringLiteral("/d/set.KPX"));
  }
};

// Supplies main(), which creates the application object that the widgets need and then runs the
// private slots.
QTEST_MAIN(FilesTest)
#include "files_test.moc"
