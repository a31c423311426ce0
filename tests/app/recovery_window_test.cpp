// The recovery data and the SHA-256 list in the window: a split from the tab with both settings on
// says so in its report, and the join tab's check offers the repair of a damaged set.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "WindowTesting.h"
#include "split/RecoveryFiles.h"
#include "support/CrcCollision.h"

using namespace plova;
using namespace plova::test;
namespace fs = std::filesystem;

namespace {

// The repair question, which says how many pieces the recovery files rebuild and how many are bad.
QString RepairQuestion(int recoverable, int bad) {
  return QString::fromStdString("可以用修復資料修復\n修復資料最多可以修復" + std::to_string(recoverable) +
                                "個遺失或損壞的分割檔案，這次有" + std::to_string(bad) + "個：在範圍內\n要現在立刻修復嗎?");
}

// A window that has split a 100,000-byte source into 25 pieces of 4 KByte ("w000.pdf" ...) with
// recovery files of `percent` and the SHA-256 list, and shows the set on the join tab.
struct RecoveryWindow {
  explicit RecoveryWindow(int percent = 10) {
    if (std::system("command -v par2 >/dev/null") != 0) qFatal("par2 is not installed");
    WriteFile(tmp / "movie.bin", source);
    w.Find<QLineEdit>("editSrc1")->setText(QString::fromStdString(tmp / "movie.bin"));
    w.Find<QLineEdit>("editKPX1")->setText(QString::fromStdString(tmp / "set.KPX"));
    w.Find<QCheckBox>("checkDir1")->setChecked(false);
    w.Find<QLineEdit>("fileF1")->setText(QStringLiteral("w"));
    w.Find<QLineEdit>("sizeF1")->setText(QStringLiteral("4"));
    w.Find<QLineEdit>("sizeT1")->setText(QStringLiteral("4"));
    w.Find<QCheckBox>("checkRecovery1")->setChecked(true);
    w.Find<QSpinBox>("recoveryPercent1")->setValue(percent);
    w.Find<QCheckBox>("checkSha256List1")->setChecked(true);
    QTest::mouseClick(w.Find<QPushButton>("btnStart1"), Qt::LeftButton);
    splitMessages = w.dialogs->Calls(QStringLiteral("message"));
    w.dialogs->calls.clear();

    w.form->ShowTab(2);
    w.Find<QLineEdit>("editKPX3")->setText(QString::fromStdString(tmp / "set.KPX"));
    w.Find<QCheckBox>("checkOnlyNG")->setChecked(true);
  }

  std::string Piece(int i) const {
    return tmp / (std::string("w") + (i < 10 ? "00" : "0") + std::to_string(i) + ".pdf");
  }
  QString List3() const { return w.Find<QPlainTextEdit>("list3")->toPlainText(); }
  QStringList Questions() const {
    QStringList texts;
    for (const DialogCall& c : w.dialogs->Calls(QStringLiteral("yesno"))) texts << c.text;
    return texts;
  }

  TestWindow w;
  TempDir tmp;
  std::vector<uint8_t> source = PatternBytes(100000, 12);
  std::vector<DialogCall> splitMessages;
};

}  // namespace

class RecoveryWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void splitReportsItsExtrasAndTheCheckRepairs() {
    RecoveryWindow r;
    QCOMPARE(r.splitMessages.size(), size_t{1});
    QCOMPARE(r.splitMessages[0].text,
             QStringLiteral("分割正常完成\nSHA-256清單：set.sha256\n修復資料：set.par2 (10%，最多可以遺失3個分割檔案)"));
    QCOMPARE(r.splitMessages[0].icon, IconKind::Information);
    QVERIFY(fs::exists(r.tmp / "set.sha256"));

    const std::vector<uint8_t> lost = ReadFile(r.Piece(3));
    const std::vector<uint8_t> whole = ReadFile(r.Piece(20));
    fs::remove(r.Piece(3));
    std::vector<uint8_t> damaged = whole;
    damaged[10] ^= 1;
    WriteFile(r.Piece(20), damaged);
    r.w.dialogs->yesNo = {true, false};  // repair now? join now?

    QTest::mouseClick(r.w.Find<QPushButton>("btnCheck"), Qt::LeftButton);

    QCOMPARE(r.Questions(),
             QStringList({RepairQuestion(3, 2), QStringLiteral("恭喜您 沒有發現錯誤喔\n要現在立刻結合嗎?")}));
    QCOMPARE(r.w.dialogs->Calls(QStringLiteral("yesno"))[0].caption, QStringLiteral("修復檢查"));
    QVERIFY(ReadFile(r.Piece(3)) == lost);
    QVERIFY(ReadFile(r.Piece(20)) == whole);
    QCOMPARE(r.w.form->StatusText(1), QString::fromStdString("損壞的檔案保留為：" + r.Piece(20) + ".1"));
    // The report is the check after the repair.
    QCOMPARE(r.List3(),
             QStringLiteral(
                 "====================\n○：正常      25\n△：問題     0\n▲：CRC        0\n×：其他     0"));
    QVERIFY(r.w.form->IsIdle());
  }

  // A repair par2 is content with while the check after it still finds a piece bad (the SHA-256
  // list disagrees with a piece par2 takes for good): one report says so, none says it went well.
  void aRepairThatLeavesABadPieceSaysSoOnce() {
    RecoveryWindow r;
    std::string list = ReadTextFile(r.tmp / "set.sha256");
    const size_t line = list.find("  w007.pdf");
    QVERIFY(line != std::string::npos);
    list[line - 1] = list[line - 1] == '0' ? '1' : '0';
    WriteFile(r.tmp / "set.sha256", list);
    fs::remove(r.Piece(3));
    r.w.dialogs->yesNo = {true};  // repair now?

    QTest::mouseClick(r.w.Find<QPushButton>("btnCheck"), Qt::LeftButton);

    QCOMPARE(r.Questions().size(), qsizetype{1});
    QVERIFY(fs::exists(r.Piece(3)));
    const auto messages = r.w.dialogs->Calls(QStringLiteral("message"));
    QCOMPARE(messages.size(), size_t{1});
    QCOMPARE(messages[0].text, QStringLiteral("修復後 25 個分割檔案中有 1 個不正常"));
    QCOMPARE(messages[0].caption, QStringLiteral("修復錯誤"));
    QCOMPARE(messages[0].icon, IconKind::Error);
    QVERIFY(r.List3().startsWith(QStringLiteral("▲：w007.pdf\n")));
    QVERIFY(r.w.form->IsIdle());
  }

  // A list of another index leaves the pieces to their CRCs: the check's report says so as its
  // last line, as plova-cli's does.
  void anUnusableListIsToldByTheReport() {
    RecoveryWindow r;
    std::string list = ReadTextFile(r.tmp / "set.sha256");
    char& digit = list[list.find("# index: ") + 9];
    digit = digit == '0' ? '1' : '0';
    WriteFile(r.tmp / "set.sha256", list);
    r.w.dialogs->yesNo = {false};  // join now?
    QTest::mouseClick(r.w.Find<QPushButton>("btnCheck"), Qt::LeftButton);
    QVERIFY(r.w.form->IsIdle());
    const QString report = r.List3();
    QVERIFY2(report.endsWith(QString::fromStdString("×：其他     0\n沒有使用SHA-256清單：" + (r.tmp / "set.sha256") +
                                                    "：這個清單屬於別的KPX檔案")),
             qPrintable(report));
  }

  // A piece changed so that its CRC-16 still matches: the window's check marks it "▲：", and its
  // join refuses it and keeps the older file of the restored name.
  void aDamageTheCrcMissesIsCaughtByTheList() {
    RecoveryWindow r;
    fs::rename(r.tmp / "movie.bin", r.tmp / "movie.orig");
    WriteFile(r.tmp / "movie.bin", "older");
    QVERIFY(CollideCrc(r.Piece(7)));
    r.w.dialogs->yesNo = {false};  // repair now?
    QTest::mouseClick(r.w.Find<QPushButton>("btnCheck"), Qt::LeftButton);
    QVERIFY2(r.List3().startsWith(QStringLiteral("▲：w007.pdf\n")), qPrintable(r.List3()));
    r.w.dialogs->calls.clear();
    r.w.dialogs->yesNo = {true, false};  // write over the older file? join anyway?
    QTest::mouseClick(r.w.Find<QPushButton>("btnStart1"), Qt::LeftButton);
    QVERIFY(r.w.form->IsIdle());
    QCOMPARE(ReadTextFile(r.tmp / "movie.bin"), std::string("older"));
  }

  // Declined, or with too little recovery data, the status bar says what the files allow and
  // nothing is changed.
  void withoutARepairTheStatusSaysWhy() {
    RecoveryWindow r(5);
    fs::remove(r.Piece(3));
    r.w.dialogs->yesNo = {false};
    QTest::mouseClick(r.w.Find<QPushButton>("btnCheck"), Qt::LeftButton);
    QCOMPARE(r.Questions(), QStringList({RepairQuestion(2, 1)}));
    QCOMPARE(r.w.form->StatusText(1),
             QStringLiteral("可以用修復資料修復\n修復資料最多可以修復2個遺失或損壞的分割檔案，這次有1個：在範圍內"));
    QVERIFY(!fs::exists(r.Piece(3)));

    // 5 % of 25 pieces is two: a third lost is beyond the recovery files.
    fs::remove(r.Piece(4));
    fs::remove(r.Piece(5));
    r.w.dialogs->calls.clear();
    QTest::mouseClick(r.w.Find<QPushButton>("btnCheck"), Qt::LeftButton);
    QCOMPARE(r.Questions(), QStringList());
    QVERIFY2(r.w.form->StatusText(1).startsWith(QStringLiteral("修復資料不夠，無法修復")),
             qPrintable(r.w.form->StatusText(1)));
    QVERIFY2(r.w.form->StatusText(1).endsWith(QStringLiteral("修復資料最多可以修復2個遺失或損壞的分割檔案，這次有3個：超出範圍")),
             qPrintable(r.w.form->StatusText(1)));
    QCOMPARE(r.List3(), QStringLiteral("×：w003.pdf\n×：w004.pdf\n×：w005.pdf\n====================\n○：正常      "
                                       "22\n△：問題     0\n▲：CRC        0\n×：其他     3"));
  }

  // Recovery files that also cover a file beside the set are not the index's: no repair is
  // offered, the status bar says why, and the file stays as it is.
  void recoveryFilesOfAnotherFileAreNotOffered() {
    RecoveryWindow r;
    std::vector<std::string> names = {"notes.txt"};
    for (int i = 0; i < 25; ++i) names.push_back(fs::path(r.Piece(i)).filename());
    WriteFile(r.tmp / "notes.txt", std::string("the recovery files' version"));
    QVERIFY(CreateRecoveryFiles(r.tmp / "set.KPX", names, 10).ok());
    WriteFile(r.tmp / "notes.txt", std::string("mine now"));
    fs::remove(r.Piece(3));
    QTest::mouseClick(r.w.Find<QPushButton>("btnCheck"), Qt::LeftButton);
    QCOMPARE(r.Questions(), QStringList());
    QCOMPARE(r.w.form->StatusText(1),
             QStringLiteral("修復資料無法使用：修復資料不屬於這個KPX檔案：「notes.txt」不是分割檔案"));
    QCOMPARE(ReadTextFile(r.tmp / "notes.txt"), std::string("mine now"));
    QVERIFY(!fs::exists(r.Piece(3)));
  }
};

QTEST_MAIN(RecoveryWindowTest)
#include "recovery_window_test.moc"
