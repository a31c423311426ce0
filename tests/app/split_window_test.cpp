// The split tab's buttons on the real widgets: a full split and an index-only run from the tab,
// the exchanged size boxes, the history saves, and the refusals before the engine runs.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "WindowTesting.h"
#include "app/RadioGroup.h"
#include "app/SettingsPage.h"
#include "app/SplitJob.h"
#include "format/Crc16.h"
#include "format/KpxReader.h"
#include "plugin/KpgFile.h"
#include "support/TempDir.h"

using namespace plova;
using namespace plova::test;
namespace fs = std::filesystem;

namespace {

// A window (its lists and html.def in a temporary folder) with a source to split.
struct SplitWindow {
  SplitWindow() {
    // The list the window wrote at start goes, so that the tests see what a job writes.
    fs::remove(data + "extlist.txt");
    source = PatternBytes(100000, 11);
    WriteFile(tmp / "movie.bin", source);
    w.Find<QLineEdit>("editSrc1")->setText(QString::fromStdString(tmp / "movie.bin"));
    w.Find<QLineEdit>("editKPX1")->setText(QString::fromStdString(tmp / "set.KPX"));
    w.Find<QCheckBox>("checkDir1")->setChecked(false);
    w.Find<QLineEdit>("fileF1")->setText(QStringLiteral("w"));
  }

  QString Status() const { return w.form->StatusText(1); }

  TestWindow w;
  TempDir tmp;
  std::string data = w.form->dataFolder();
  SplitJob* job = &w.form->splitJob();
  std::vector<uint8_t> source;
};

}  // namespace

class SplitWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // The split runs beside the window's event loop: a 10 ms timer keeps firing while a large single
  // piece is written (the bound is generous for slow machines; a split on the window's thread
  // leaves no tick at all until it ends, and history saves there cost a flush each).
  void windowAnswersDuringALongSplit() {
    SplitWindow s;
    std::vector<uint8_t> big(256u << 20, 0x5A);
    WriteFile(s.tmp / "movie.bin", big);
    s.w.Find<QLineEdit>("sizeT1")->setText(QStringLiteral("300"));
    s.w.Find<QComboBox>("sepUnit1")->setCurrentIndex(2);  // MByte: one piece
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      longest = std::max(longest, now - last);
      last = now;
      ++ticks;
    });
    clock.start();
    ticker.start(10);
    QTest::mouseClick(s.w.Find<QPushButton>("btnStart1"), Qt::LeftButton);
    ticker.stop();
    QCOMPARE(s.Status(), QStringLiteral("分割正常完成\nSHA-256清單：set.sha256"));
    QVERIFY2(ticks > 3, "the event loop ran during the split");
    qInfo("longest event-loop gap during the split: %lld ms over %d ticks", longest, ticks);
    QVERIFY2(longest < 500, qPrintable(QStringLiteral("longest gap %1 ms").arg(longest)));
  }

  void startSplitsFromTheTab() {
    SplitWindow s;
    auto* sizeF1 = s.w.Find<QLineEdit>("sizeF1");
    auto* sizeT1 = s.w.Find<QLineEdit>("sizeT1");
    sizeF1->setText(QStringLiteral("10"));
    sizeT1->setText(QStringLiteral("5"));
    s.w.Find<QCheckBox>("checkCRC1")->setChecked(true);
    s.w.Find<QComboBox>("editComment1")->setEditText(QStringLiteral("備註"));
    auto* ext = s.w.Find<QComboBox>("fileExt1");
    ext->clear();
    ext->addItems({QStringLiteral("*.dat"), QStringLiteral("*.pdf")});
    ext->setEditText(QStringLiteral("*.pdf"));

    QTest::mouseClick(s.w.Find<QPushButton>("btnStart1"), Qt::LeftButton);

    QCOMPARE(s.Status(), QStringLiteral("分割正常完成\nSHA-256清單：set.sha256"));
    QCOMPARE(sizeF1->text(), QStringLiteral("5"));
    QCOMPARE(sizeT1->text(), QStringLiteral("10"));
    const KpxIndex index = ReadKpxIndex(s.tmp / "set.KPX");
    QVERIFY(index.ok());
    QCOMPARE(index.commentText, std::string("備註"));
    QVERIFY(index.sourceCrc);
    QCOMPARE(*index.sourceCrc, Crc16(s.source.data(), s.source.size()));
    std::vector<uint8_t> joined;
    for (const PieceRecord& p : index.pieces) {
      QVERIFY(p.dataSize >= 5 * 1024 || &p == &index.pieces.back());
      const auto bytes = ReadFile(s.tmp / p.pieceName);
      joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    QCOMPARE(index.pieces.front().pieceName, std::string("w000.pdf"));
    QVERIFY(joined == s.source);
    QVERIFY(fs::exists(s.tmp / "set.crc"));
    // The start saved the comment and extension lists; information gets a box while
    // checkMessageBox1 is on.
    QCOMPARE(ReadFile(s.data + "kpxcmnt.txt").size(), std::string("備註\r\n").size());
    QVERIFY(fs::exists(s.data + "extlist.txt"));
    const auto boxes = s.w.dialogs->Calls(QStringLiteral("message"));
    QCOMPARE(boxes.size(), size_t{1});
    QCOMPARE(boxes[0].caption, QStringLiteral("分割結束"));
    QCOMPARE(s.job->foundExtIndex(), std::optional<size_t>(1));
    QCOMPARE(ext->itemText(0), QStringLiteral("*.pdf"));
    QVERIFY(s.w.form->IsIdle());
  }

  void indexOnlyWritesNoPieces() {
    SplitWindow s;
    s.w.Find<RadioGroup>("modeSplitPtn1")->setItemIndex(1);
    s.w.Find<QLineEdit>("splitNum1")->setText(QStringLiteral("4"));
    auto* check = s.w.Find<QPushButton>("btnCheck");
    QCOMPARE(check->text(), QStringLiteral("僅KPX"));
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(s.Status(), QStringLiteral("分割正常完成"));
    QCOMPARE(ReadKpxIndex(s.tmp / "set.KPX").pieces.size(), size_t{4});
    QVERIFY(!fs::exists(s.tmp / "w000.pdf"));
    // No history is recorded by the check button.
    QVERIFY(!fs::exists(s.data + "extlist.txt"));
  }

  // "停止" pressed, Esc or the window closed while the split runs: the engine stops after the
  // piece in hand and takes its pieces away; after 停止 and Esc the window stays open and is idle
  // again, after a close it closes once the job has ended.
  void endButtonStopsTheRunningSplit_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("停止") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close") << 2;
  }
  void endButtonStopsTheRunningSplit() {
    QFETCH(int, how);
    SplitWindow s;
    s.w.Find<QLineEdit>("sizeT1")->setText(QStringLiteral("1"));  // 1 KByte: about 98 pieces
    auto* end = s.w.Find<QPushButton>("btnEnd1");
    QTimer::singleShot(0, end, [&s, end, how] {
      QCOMPARE(end->text(), QStringLiteral("停止"));
      if (how == 0) end->click();
      if (how == 1) QTest::keyClick(s.w.form.get(), Qt::Key_Escape);
      if (how == 2) s.w.form->close();
    });
    const auto before = NamesIn(s.tmp.path());
    QTest::mouseClick(s.w.Find<QPushButton>("btnStart1"), Qt::LeftButton);
    QVERIFY2(s.Status().startsWith(QStringLiteral("分割處理被打斷了\n這次製作的")), qPrintable(s.Status()));
    QCOMPARE(NamesIn(s.tmp.path()), before);  // what the run made is gone again
    if (how == 2) {
      QTRY_VERIFY(!s.w.form->isVisible());
      return;
    }
    QVERIFY(s.w.form->isVisible());
    QVERIFY(s.w.form->IsIdle());
    QCOMPARE(end->text(), QStringLiteral("結束"));
  }

  void refusalsBeforeTheEngine() {
    SplitWindow s;
    // The index named like the source, in other letter case.
    s.w.Find<QLineEdit>("editKPX1")->setText(QString::fromStdString(s.tmp / "MOVIE.BIN"));
    QTest::mouseClick(s.w.Find<QPushButton>("btnCheck"), Qt::LeftButton);
    QCOMPARE(s.Status(), QStringLiteral("這個KPX檔名無法使用"));
    auto boxes = s.w.dialogs->Calls(QStringLiteral("message"));
    QCOMPARE(boxes.size(), size_t{1});
    QCOMPARE(boxes[0].caption, QStringLiteral("分割錯誤"));
    QCOMPARE(boxes[0].icon, IconKind::Error);

    // The start button makes the same check (after recording the history).
    QTest::mouseClick(s.w.Find<QPushButton>("btnStart1"), Qt::LeftButton);
    QCOMPARE(s.Status(), QStringLiteral("這個KPX檔名無法使用"));
    QVERIFY(!fs::exists(s.tmp / "MOVIE.BIN"));

    // No plugin chosen: refused, and the settings tab where plugins are chosen shown.
    s.w.Find<QLineEdit>("editKPX1")->setText(QString::fromStdString(s.tmp / "set.KPX"));
    s.w.Find<QCheckBox>("checkPlugin1")->setChecked(true);
    QTest::mouseClick(s.w.Find<QPushButton>("btnStart1"), Qt::LeftButton);
    QCOMPARE(s.Status(), QStringLiteral("請指定要使用的外掛"));
    QVERIFY(!fs::exists(s.tmp / "set.KPX"));
    QCOMPARE(s.w.form->page1->currentIndex(), 3);
    s.w.form->ShowTab(0);

    // An engine refusal: the folder question answered No.
    s.w.Find<QCheckBox>("checkPlugin1")->setChecked(false);
    s.w.Find<QLineEdit>("editKPX1")->setText(QString::fromStdString(s.tmp / "new/set.KPX"));
    s.w.dialogs->yesNo = {false};
    QTest::mouseClick(s.w.Find<QPushButton>("btnStart1"), Qt::LeftButton);
    QCOMPARE(s.Status(), QStringLiteral("分割已經停下來了"));
    const auto questions = s.w.dialogs->Calls(QStringLiteral("yesno"));
    QCOMPARE(questions.size(), size_t{1});
    QCOMPARE(questions[0].text, QStringLiteral("沒有看到分割位置的目錄\n請問現在可以動工了嗎?"));
    QCOMPARE(questions[0].caption, QStringLiteral("分割先檢查"));
    QVERIFY(!fs::exists(s.tmp / "new"));
    QVERIFY(s.w.form->IsIdle());
  }

  // A plugin chosen on the settings tab disguises every piece with its pictures, in turn when
  // checkPluginSelect1 is off; fixed extension off gives each piece its picture's extension.
  void disguisedSplitWithTheChosenPlugin() {
    SplitWindow s;
    fs::create_directories(s.w.form->PluginFolder());
    QVERIFY(WritePluginFile(s.w.form->PluginFolder() + "Cats.KPG", "c",
                            {{"png", PatternBytes(500, 1)}, {"jpg", PatternBytes(700, 2)}})
                .ok());
    s.w.form->ShowTab(3);
    s.w.form->tab4->pluginInfoSelectCell(0, 0);
    QVERIFY(s.w.form->loadedPlugin().IsLoaded());
    s.w.form->ShowTab(0);
    s.w.Find<QCheckBox>("checkPlugin1")->setChecked(true);
    s.w.Find<QCheckBox>("checkPluginSelect1")->setChecked(false);
    s.w.Find<QCheckBox>("checkExt1")->setChecked(false);
    s.w.Find<QLineEdit>("sizeT1")->setText(QStringLiteral("30"));
    QTest::mouseClick(s.w.Find<QPushButton>("btnStart1"), Qt::LeftButton);
    QCOMPARE(s.Status(), QStringLiteral("分割正常完成\nSHA-256清單：set.sha256"));
    const KpxIndex index = ReadKpxIndex(s.tmp / "set.KPX");
    QVERIFY(index.ok());
    QCOMPARE(index.pluginName, std::string("Cats"));
    QCOMPARE(index.pieces.size(), size_t{4});
    QCOMPARE(index.pieces[1].pieceName, std::string("w001.jpg"));
    QCOMPARE(index.pieces[1].headerIndex, 1);
    QCOMPARE(fs::file_size(s.tmp / "w000.png"), uintmax_t{30 * 1024});
  }
};

QTEST_MAIN(SplitWindowTest)
#include "split_window_test.moc"
