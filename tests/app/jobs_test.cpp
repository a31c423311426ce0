// Job control: the inputs locked while a job runs, the stop button, and the window's job host.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include "WindowTesting.h"
#include "app/RadioGroup.h"
#include "app/WindowHost.h"

using namespace plova;
using namespace plova::test;

namespace {

// Every control a job locks, besides the extension, subfolder and attribute controls that have
// rules of their own.
const char* const kJobInputs[] = {
    "page1",
    "btnCheck",
    "btnStart1",
    "editSrc1",
    "editKPX1",
    "sizeF1",
    "sizeT1",
    "fileF1",
    "btnLoad1",
    "btnLoad2",
    "checkDir1",
    "modeSplit1",
    "modeKind1",
    "editComment1",
    "checkExtRnd1",
    "checkCRC1",
    "checkHTML1",
    "modeDirKind1",
    "password1",
    "checkSyncKPXName1",
    "sepUnit1",
    "modeSplitPtn1",
    "splitNum1",
    "checkDirPriority1",
    "editKPX2",
    "editSrc2",
    "btnLoadKPX2",
    "btnLoadSrc2",
    "btnDest2",
    "editDest2",
    "saveLocation2_1",
    "saveLocation2_2",
    "saveLocation2_3",
    "btnAllOff",
    "list2",
    "checkDir2",
    "editKPX3",
    "editDest3",
    "saveLocation1",
    "saveLocation2",
    "btnLoad3",
    "btnDir1",
    "checkOnlyNG",
    "checkSortList",
    "checkHeader1",
    "checkDispSizeErr",
    "list3",
    "modeSubDir3",
    "btnSave3",
    "btnURL3",
    "checkDelErrFile",
    "checkAutoCombo",
    "checkChangeFileName",
    "changeFileName",
    "password3",
};

}  // namespace

// Each case builds its own TestWindow. Most drive EnableInputs directly, with false for the start
// of a job and true for its end, so the busy state can be examined without an engine running.
class JobsTest : public QObject {
  Q_OBJECT
 private slots:
  void busyLocksInputs() {
    TestWindow w;
    TformMain& f = *w.form;
    f.EnableInputs(false);
    QVERIFY(!f.IsIdle());
    // QVERIFY2 prints the control's name on failure. isEnabled is also false for a widget under a
    // disabled parent, so a control need not be disabled by itself to pass.
    for (const char* name : kJobInputs) QVERIFY2(!w.Find<QWidget>(name)->isEnabled(), name);
    // The controls with rules of their own are locked during a job too; their rules matter only
    // once the window is idle again.
    for (const char* name : {"checkExt1", "fileExt1", "sizeD1", "modeSubDir1", "checkAttr1"}) {
      QVERIFY2(!w.Find<QWidget>(name)->isEnabled(), name);
    }
    // One button has two roles, told apart by its label: 停止 stops the running job, 結束 closes the
    // idle window.
    auto* end = w.Find<QPushButton>("btnEnd1");
    QVERIFY(end->isEnabled());
    QCOMPARE(end->text(), QStringLiteral("停止"));
    // Files dropped on the window would change inputs that are locked, so drops are refused until
    // the job ends.
    QVERIFY(!f.acceptDrops());
    QVERIFY(w.Find<QProgressBar>("progress1")->isVisible());

    f.EnableInputs(true);
    QVERIFY(f.IsIdle());
    for (const char* name : kJobInputs) QVERIFY2(w.Find<QWidget>(name)->isEnabled(), name);
    QCOMPARE(end->text(), QStringLiteral("結束"));
    QVERIFY(f.acceptDrops());
    QVERIFY(!w.Find<QProgressBar>("progress1")->isVisible());
    // Idle again: the extension rule (no plugin), the subfolder rule (checkDir1 on), checkAttr1.
    QVERIFY(!w.Find<QCheckBox>("checkExt1")->isEnabled());
    QVERIFY(w.Find<QComboBox>("fileExt1")->isEnabled());
    QVERIFY(w.Find<QLineEdit>("sizeD1")->isEnabled());
    QVERIFY(w.Find<RadioGroup>("modeSubDir1")->isEnabled());
    QVERIFY(w.Find<QCheckBox>("checkAttr1")->isEnabled());
  }

  void idleKeepsControlsOwnRules() {
    TestWindow w;
    TformMain& f = *w.form;
    // These three switches are set before the lock so that unlocking has rules to apply. Enabling
    // every control at the end of a job would fail the checks below.
    w.Find<QCheckBox>("checkDir1")->setChecked(false);
    w.Find<QCheckBox>("checkHeader1")->setChecked(true);
    w.Find<QCheckBox>("checkPlugin1")->setChecked(true);
    f.EnableInputs(false);
    f.EnableInputs(true);
    // With checkDir1 off, sizeD1 and modeSubDir1 stay disabled after the job.
    QVERIFY(!w.Find<QLineEdit>("sizeD1")->isEnabled());
    QVERIFY(!w.Find<RadioGroup>("modeSubDir1")->isEnabled());
    // checkHeader1 is what holds checkAttr1 back: the second cycle below, with it off, gets the
    // control enabled.
    QVERIFY(!w.Find<QCheckBox>("checkAttr1")->isEnabled());
    // With a plugin and neither extension box ticked, the pieces take the plugin's extension.
    QVERIFY(w.Find<QCheckBox>("checkExt1")->isEnabled());
    QVERIFY(!w.Find<QComboBox>("fileExt1")->isEnabled());
    w.Find<QCheckBox>("checkHeader1")->setChecked(false);
    // A second lock and unlock makes the rules run again with the changed switch.
    f.EnableInputs(false);
    f.EnableInputs(true);
    QVERIFY(w.Find<QCheckBox>("checkAttr1")->isEnabled());
  }

  void endButtonStopsOrCloses() {
    TestWindow w;
    TformMain& f = *w.form;
    auto* end = w.Find<QPushButton>("btnEnd1");
    f.EnableInputs(false);
    // During a job the click only records the request; the window stays open.
    end->click();
    QVERIFY(f.StopRequested());
    QVERIFY(f.isVisible());
    f.EnableInputs(true);  // a stop never outlives its job
    QVERIFY(!f.StopRequested());
    // The next job must start without the old request, or it would stop at once.
    f.EnableInputs(false);
    QVERIFY(!f.StopRequested());
    f.EnableInputs(true);
    // The same click on an idle window closes it.
    end->click();
    QVERIFY(!f.isVisible());
  }

  void stopPollSeesAPressDuringTheJob() {
    TestWindow w;
    TformMain& f = *w.form;
    f.EnableInputs(false);
    WindowHost host(f);
    // The first poll finds nothing pending, so the true result below must come from the click
    // posted in between.
    QVERIFY(!host.StopRequested());
    // A queued call is only posted here and runs when events are next processed. This stands for a
    // user pressing the button while the job holds the main thread.
    QMetaObject::invokeMethod(w.Find<QPushButton>("btnEnd1"), &QPushButton::click, Qt::QueuedConnection);
    QVERIFY(host.StopRequested());  // the poll let the pending click through
    f.EnableInputs(true);
  }

  void closingDuringAJobStopsIt() {
    TestWindow w;
    TformMain& f = *w.form;
    f.EnableInputs(false);
    // close() returns false because the window refuses the close event; during a job the attempt
    // counts as a stop request instead.
    QVERIFY(!f.close());
    QVERIFY(f.isVisible());
    QVERIFY(f.StopRequested());
    f.EnableInputs(true);
    // Once the job is over, the same call is accepted.
    QVERIFY(f.close());
  }

  void actionsRunAsJobs_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("button");
    // On an empty form the engines refuse at once, each with one error box.
    QTest::addColumn<int>("boxes");
    // btnStart1 and btnCheck serve several tabs, so the tab index, counted from 0, decides which
    // job a click starts.
    QTest::newRow("split") << 0 << "btnStart1" << 1;
    QTest::newRow("index only") << 0 << "btnCheck" << 1;
    QTest::newRow("re-split") << 1 << "btnStart1" << 1;
    QTest::newRow("join") << 2 << "btnStart1" << 1;
    QTest::newRow("check") << 2 << "btnCheck" << 1;
  }

  void actionsRunAsJobs() {
    QFETCH(int, tab);
    QFETCH(QString, button);
    QFETCH(int, boxes);
    TestWindow w;
    TformMain& f = *w.form;
    f.page1->setCurrentIndex(tab);
    // click() runs its handlers before it returns, so the job has already ended when the next line
    // looks for the idle state.
    w.Find<QPushButton>(qPrintable(button))->click();
    QVERIFY(f.IsIdle());
    QCOMPARE(w.Find<QPushButton>("btnEnd1")->text(), QStringLiteral("結束"));
    QVERIFY(f.acceptDrops());
    // All kinds of dialog are counted, so a question or a file dialog beside the error box would
    // fail the case too.
    QCOMPARE(int(w.dialogs->calls.size()), boxes);
  }

  void reportResult_data() {
    QTest::addColumn<IconKind>("icon");
    QTest::addColumn<bool>("messageBox1");
    QTest::addColumn<bool>("box");
    // A box appears when the icon is not Information or when checkMessageBox1 is ticked. This is
    // the one row where neither holds.
    QTest::newRow("information") << IconKind::Information << false << false;
    QTest::newRow("information on request") << IconKind::Information << true << true;
    QTest::newRow("warning") << IconKind::Warning << false << true;
    QTest::newRow("error") << IconKind::Error << false << true;
    QTest::newRow("error, boxes asked for") << IconKind::Error << true << true;
  }

  void reportResult() {
    QFETCH(IconKind, icon);
    QFETCH(bool, messageBox1);
    QFETCH(bool, box);
    TestWindow w;
    w.Find<QCheckBox>("checkMessageBox1")->setChecked(messageBox1);
    WindowHost host(*w.form);
    // The line break is there on purpose: the status text and the box keep it, while the panel
    // label shows a space in its place.
    const std::string text = "分割正常完成。\n分割資料是movie.003";
    host.ReportResult(text, "分割結束", icon);
    QCOMPARE(w.form->StatusText(1), QString::fromStdString(text));
    // The panel shows one line.
    QCOMPARE(w.Find<QLabel>("status1Panel1")->text(), QStringLiteral("分割正常完成。 分割資料是movie.003"));
    const std::vector<DialogCall> boxes = w.dialogs->Calls("message");
    QCOMPARE(boxes.size(), size_t(box ? 1 : 0));
    if (box) {
      QCOMPARE(boxes[0].text, QString::fromStdString(text));
      QCOMPARE(boxes[0].caption, QStringLiteral("分割結束"));
      QCOMPARE(boxes[0].icon, icon);
    }
  }

  void progress() {
    TestWindow w;
    w.form->EnableInputs(false);
    WindowHost host(*w.form);
    host.ShowProgress("movie.002 分割中");
    QCOMPARE(w.form->StatusText(1), QStringLiteral("movie.002 分割中"));
    auto* bar = w.Find<QProgressBar>("progress1");
    // These are 12884901888 of 17179869184. QProgressBar works in int, so the amounts must be
    // scaled down before they reach it.
    host.ShowProgressAmount(int64_t(3) << 32, int64_t(4) << 32);  // beyond int
    QVERIFY(bar->isVisible());
    // Cross-multiplying checks the 3/4 ratio without fixing the scale: a maximum of 1000 would
    // need a value of 750, as 750 * 4 = 1000 * 3.
    QCOMPARE(bar->value() * 4, bar->maximum() * 3);
    host.ShowProgressAmount(5, 0);
    // QProgressBar shows a busy indicator when its minimum and maximum are both 0, so an unknown
    // total needs no division.
    QCOMPARE(bar->maximum(), 0);  // no measure: a busy bar
    // The bar's text: percentage, then speed and time left once the job has run a moment.
    QCOMPARE(ProgressBarText(0, 200, ProgressUnit::Bytes, 0.1), QStringLiteral("0%"));
    // 50 of 200 million bytes is 25%. In 2 seconds that makes 25.0 MB/s, with a megabyte of
    // 1000000 bytes, and the remaining 150 million take 6 seconds.
    QCOMPARE(ProgressBarText(50'000'000, 200'000'000, ProgressUnit::Bytes, 2.0),
             QStringLiteral("25%  25.0 MB/s  0:06"));
    // The 10 pieces left at 30 per second need a third of a second, which shows as 0:00.
    QCOMPARE(ProgressBarText(30, 40, ProgressUnit::Pieces, 1.0), QStringLiteral("75%  30.0/s  0:00"));
    // The 7200 pieces left at one per second take 7200 seconds. Minutes run past 59 and no hour
    // field appears.
    QCOMPARE(ProgressBarText(1, 7201, ProgressUnit::Pieces, 1.0), QStringLiteral("0%  1.0/s  120:00"));
    w.form->EnableInputs(true);
    QVERIFY(!bar->isVisible());
    // The end of the job hides the bar but leaves the last status text in place.
    QCOMPARE(w.form->StatusText(1), QStringLiteral("movie.002 分割中"));
  }

  void questions() {
    TestWindow w;
    WindowHost host(*w.form);
    // The scripted answers are used up in order, one for each question.
    w.dialogs->yesNo = {true, false};
    QVERIFY(host.AskYesNo(Question::JoinAfterCleanCheck, "沒有錯誤，要結合嗎?", "檢查結束"));
    QVERIFY(!host.AskYesNo(Question::JoinAfterCleanCheck, "again", "檢查結束"));
    const std::vector<DialogCall> asked = w.dialogs->Calls("yesno");
    QCOMPARE(asked.size(), size_t(2));
    QCOMPARE(asked[0].text, QStringLiteral("沒有錯誤，要結合嗎?"));
    QCOMPARE(asked[0].icon, IconKind::Question);

    // An empty optional plays the part of a cancelled box.
    w.dialogs->inputs = {QStringLiteral("秘密"), std::nullopt};
    std::string password = "old";
    // The password goes both ways: its old value fills the box, and a confirmed entry replaces it.
    QVERIFY(host.AskPassword("密碼輸入", "請輸入密碼", password));
    QCOMPARE(password, std::string("秘密"));
    // Cancelling returns false and leaves the caller's password as it was.
    QVERIFY(!host.AskPassword("密碼輸入", "請輸入密碼", password));
    QCOMPARE(password, std::string("秘密"));
    const std::vector<DialogCall> inputs = w.dialogs->Calls("input");
    QCOMPARE(inputs[0].caption, QStringLiteral("密碼輸入"));
    QCOMPARE(inputs[0].text, QStringLiteral("請輸入密碼"));
    QCOMPARE(inputs[0].name, QStringLiteral("old"));  // pre-filled
    QCOMPARE(inputs[1].name, QStringLiteral("秘密"));
  }

  // An engine text may embed a name from a file: its control characters show as "?" in the status
  // bar and every box, the text's own line breaks and tabs stay. The user's password is not touched.
  void controlCharactersOfANameShowAsQuestionMarks() {
    TestWindow w;
    WindowHost host(*w.form);
    // Four control characters are hidden here: escape, carriage return, DEL, and U+009B, which
    // takes the two bytes C2 9B. Each becomes one question mark, so the carriage return is not
    // kept as a line break is.
    const std::string name = "a\x1B[2J\r\x7F\xC2\x9B.001";
    const QString shown = QStringLiteral("a?[2J???.001");
    // The Error icon forces a box, so the caption, with a control character of its own, is checked
    // as well as the text.
    host.ReportResult("分割正常完成。\n分割資料是" + name + "\t!", "分割\x07結束", IconKind::Error);
    const QString report = QStringLiteral("分割正常完成。\n分割資料是") + shown + QStringLiteral("\t!");
    QCOMPARE(w.form->StatusText(1), report);
    const std::vector<DialogCall> boxes = w.dialogs->Calls("message");
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].text, report);
    QCOMPARE(boxes[0].caption, QStringLiteral("分割?結束"));

    // Progress texts reach the status bar by a different call from results, so the replacement is
    // checked there too.
    host.ShowProgress(name + " 分割中");
    QCOMPARE(w.form->StatusText(1), shown + QStringLiteral(" 分割中"));

    w.dialogs->yesNo = {true};
    QVERIFY(host.AskYesNo(Question::JoinAfterCleanCheck, name + "\n要刪除嗎", "刪除檢查"));
    QCOMPARE(w.dialogs->Calls("yesno")[0].text, shown + QStringLiteral("\n要刪除嗎"));
    w.dialogs->inputs = {std::nullopt};
    // Changing a character here would change the password itself. The prompt shows the cleaned
    // name, but the pre-filled value and the caller's string keep the escape character.
    std::string password = "p\x1Bw";
    QVERIFY(!host.AskPassword("密碼輸入", name, password));
    const std::vector<DialogCall> inputs = w.dialogs->Calls("input");
    QCOMPARE(inputs[0].text, shown);
    QCOMPARE(inputs[0].name, QStringLiteral("p\x1Bw"));
    QCOMPARE(password, std::string("p\x1Bw"));
  }
};

// The class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(JobsTest)
#include "jobs_test.moc"
