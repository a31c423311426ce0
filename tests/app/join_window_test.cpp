// The join tab's buttons on the real widgets: a check that turns into a join (with the password
// given through the box), then the delete button, and a check whose report the switches shape.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "WindowTesting.h"
#include "app/JoinJob.h"
#include "app/RadioGroup.h"
#include "platform/Paths.h"
#include "support/JoinTestSets.h"

using namespace plova;
using namespace plova::test;
namespace fs = std::filesystem;

namespace {

// A window (its history in a temporary folder) on the join tab, with a scrambled,
// password-protected set of three pieces; a disguised one has a header in front of each.
struct JoinWindow {
  explicit JoinWindow(bool disguised = false) {
    w.form->ShowTab(2);
    recipe.source = PatternBytes(30000, 8);
    recipe.sizes = {10000, 10000, 10000};
    recipe.scramble = 3;
    recipe.password = "pw";
    if (disguised) {
      recipe.setKind = 1;
      recipe.names = {"a.jpg", "b.png", "c.jpg"};
      recipe.headers = {PatternBytes(700, 1), PatternBytes(800, 2), PatternBytes(900, 3)};
    }
    set = MakeSet(tmp.path(), recipe);
    w.Find<QLineEdit>("editKPX3")->setText(QString::fromStdString(set.indexPath));
    w.Find<QCheckBox>("checkOnlyNG")->setChecked(false);
  }

  QString Status() const { return w.form->StatusText(1); }
  QString List3() const { return w.Find<QPlainTextEdit>("list3")->toPlainText(); }
  void Click(const char* button) { QTest::mouseClick(w.Find<QPushButton>(button), Qt::LeftButton); }

  TestWindow w;
  TempDir tmp;
  SetRecipe recipe;
  MadeSet set;
};

}  // namespace

class JoinWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void checkTurnsIntoJoinThenDelete() {
    JoinWindow j;
    QCOMPARE(j.w.Find<QPushButton>("btnCheck")->text(), QStringLiteral("檢查"));
    auto* password3 = j.w.Find<QComboBox>("password3");
    password3->setEditText(QStringLiteral("wrong"));
    j.w.Find<QCheckBox>("checkChangeFileName")->setChecked(true);
    auto* changeFileName = j.w.Find<QLineEdit>("changeFileName");
    changeFileName->setText(QStringLiteral("/elsewhere/new.bin"));
    j.w.dialogs->yesNo = {true};                   // join now?
    j.w.dialogs->inputs = {QStringLiteral("pw")};  // the second chance
    // While the join asks, the restored name shows cut, and the index's texts show.
    QStringList shownWhileAsked;
    j.w.dialogs->whileAsked = [&] {
      shownWhileAsked << changeFileName->text() << j.w.Find<QTableWidget>("fileInfo1")->item(2, 1)->text();
    };

    j.Click("btnCheck");
    QCOMPARE(shownWhileAsked, QStringList({"new.bin", "3 個"}));

    const auto questions = j.w.dialogs->Calls(QStringLiteral("yesno"));
    QCOMPARE(questions.size(), size_t{1});
    QCOMPARE(questions[0].text, QStringLiteral("恭喜您 沒有發現錯誤喔\n要現在立刻結合嗎?"));
    QCOMPARE(questions[0].caption, QStringLiteral("結合檢查"));
    const auto inputs = j.w.dialogs->Calls(QStringLiteral("input"));
    QCOMPARE(inputs.size(), size_t{1});
    QCOMPARE(inputs[0].caption, QStringLiteral("密碼輸入"));
    QCOMPARE(inputs[0].text, QStringLiteral("密碼錯誤 請再一次輸入 加油～"));
    QCOMPARE(inputs[0].name, QStringLiteral("wrong"));
    QCOMPARE(j.Status(), QStringLiteral("復原正常完成"));
    QVERIFY(ReadFile(j.tmp / "new.bin") == j.recipe.source);
    // The join's own report replaced the check's; password3 keeps what the user typed there.
    QCOMPARE(j.List3(), QStringLiteral("○：p.000\n○：p.001\n○：p.002"));
    QCOMPARE(password3->currentText(), QStringLiteral("wrong"));
    QCOMPARE(password3->itemText(0), QStringLiteral("wrong"));  // recorded before the join began
    QCOMPARE(changeFileName->text(), QStringLiteral("new.bin"));
    auto* grid = j.w.Find<QTableWidget>("fileInfo1");
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("source.bin"));
    QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("30,000 Byte"));
    QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("3 個"));
    auto* btnDelFile1 = j.w.Find<QPushButton>("btnDelFile1");
    QVERIFY(btnDelFile1->isEnabled());
    QVERIFY(j.w.form->IsIdle());

    // A refused delete changes nothing: the pieces, the report and the offer stay.
    j.w.dialogs->yesNo = {false};
    QTest::mouseClick(btnDelFile1, Qt::LeftButton);
    QCOMPARE(j.List3(), QStringLiteral("○：p.000\n○：p.001\n○：p.002"));
    for (const auto& p : j.set.piecePaths) QVERIFY(fs::exists(p));
    QVERIFY(btnDelFile1->isEnabled());

    j.w.dialogs->yesNo = {true};
    QTest::mouseClick(btnDelFile1, Qt::LeftButton);
    const auto all = j.w.dialogs->Calls(QStringLiteral("yesno"));
    QCOMPARE(all.size(), size_t{3});
    QCOMPARE(all[1].text, QStringLiteral("分割檔案要刪除"));
    QCOMPARE(all[2].text, QStringLiteral("分割檔案要刪除"));
    QCOMPARE(all[2].caption, QStringLiteral("刪除檢查"));
    QCOMPARE(j.Status(), QStringLiteral("全部刪除完成"));
    QCOMPARE(j.List3(), QStringLiteral("====================\n正常結束     3\n刪除不可     0"));
    for (const auto& p : j.set.piecePaths) QVERIFY(!fs::exists(p));
    QVERIFY(!btnDelFile1->isEnabled());
    QVERIFY(j.w.form->IsIdle());
  }

  void checkReportFollowsTheSwitches() {
    JoinWindow j;
    fs::remove(j.set.piecePaths[0]);
    WriteFile(j.set.piecePaths[2], "short");
    j.w.Find<QCheckBox>("checkSortList")->setChecked(true);
    j.w.Find<QCheckBox>("checkOnlyNG")->setChecked(true);
    j.Click("btnCheck");
    QCOMPARE(j.List3(), QStringLiteral("△：p.002\n×：p.000\n====================\n"
                                       "○：正常       1\n△：問題     1\n▲：CRC        0\n×：其他     1"));
    QCOMPARE(j.Status(), QStringLiteral("檢查結束"));
    QVERIFY(j.w.dialogs->Calls(QStringLiteral("yesno")).empty());
    QVERIFY(!j.w.Find<QPushButton>("btnDelFile1")->isEnabled());

    // btnStart1 on this tab joins; a refused index is one error box with the job's caption.
    j.w.Find<QLineEdit>("editKPX3")->setText(QString::fromStdString(j.tmp / "none.kpx"));
    auto* password3 = j.w.Find<QComboBox>("password3");
    password3->setEditText(QStringLiteral("typed"));
    j.Click("btnStart1");
    QCOMPARE(password3->itemText(0), QStringLiteral("typed"));
    const auto boxes = j.w.dialogs->Calls(QStringLiteral("message"));
    QCOMPARE(boxes.size(), size_t{1});
    QCOMPARE(boxes[0].text, QStringLiteral("KPX檔案沒有看到"));
    QCOMPARE(boxes[0].caption, QStringLiteral("結合錯誤"));
    QCOMPARE(j.List3(), QString());
  }

  // A disguised set from the window: the check goes on to the join; with checkHeader1 the join's
  // button and a clean check take the headers out instead, into the chosen folder.
  void disguisedSetCheckJoinAndHeaders() {
    JoinWindow j(true);
    j.w.Find<QComboBox>("password3")->setEditText(QStringLiteral("pw"));
    j.w.dialogs->yesNo = {true};  // join now?
    j.Click("btnCheck");
    QCOMPARE(j.Status(), QStringLiteral("復原正常完成"));
    QVERIFY(ReadFile(j.tmp / "source.bin") == j.recipe.source);
    QCOMPARE(j.List3(), QStringLiteral("○：a.jpg\n○：b.png\n○：c.jpg"));

    const std::string out = j.tmp / "out";
    fs::create_directory(out);
    j.w.Find<QCheckBox>("checkHeader1")->setChecked(true);
    j.w.Find<QRadioButton>("saveLocation1")->setChecked(true);
    j.w.Find<QLineEdit>("editDest3")->setText(QString::fromStdString(out));
    j.Click("btnStart1");
    QCOMPARE(j.Status(), QStringLiteral("復原正常完成"));
    const QString headers =
        QString::fromStdString("○：" + out + "/__flowers_00000.jpg\n○：" + out + "/__flowers_00001.png\n○：" +
                               out + "/__flowers_00002.jpg");
    QCOMPARE(j.List3(), headers);
    QVERIFY(ReadFile(out + "/__flowers_00001.png") == j.recipe.headers[1]);
    QVERIFY(!j.w.Find<QPushButton>("btnDelFile1")->isEnabled());

    fs::remove_all(out);
    fs::create_directory(out);
    j.w.dialogs->yesNo = {true};  // extract now?
    j.Click("btnCheck");
    QCOMPARE(j.w.dialogs->Calls(QStringLiteral("yesno")).back().text,
             QStringLiteral("恭喜您 沒有發現錯誤喔\n要現在立刻結合嗎?"));
    QCOMPARE(j.Status(), QStringLiteral("復原正常完成"));
    QCOMPARE(j.List3(), headers);
    QVERIFY(ReadFile(out + "/__flowers_00002.jpg") == j.recipe.headers[2]);
    QVERIFY(j.w.form->IsIdle());
  }

  // The report's two buttons: 檔案輸出 saves list3 as x.LOG beside the index; 簡易URL抽出 asks for
  // the address list and the output (x.LST) and writes the bad pieces' addresses.
  void reportSavedAndUrlsOfTheBadPieces() {
    JoinWindow j;
    auto& dialogs = *j.w.dialogs;
    j.Click("btnURL3");
    QCOMPARE(j.Status(), QStringLiteral("沒有經過檢查的話沒辦法把URL抽出喔"));
    QVERIFY(dialogs.Calls(QStringLiteral("open")).empty());
    j.Click("btnSave3");
    QCOMPARE(j.Status(), QStringLiteral("沒有經過檢查的話沒辦法輸出報告喔"));
    QVERIFY(dialogs.Calls(QStringLiteral("save")).empty());

    fs::remove(j.set.piecePaths[1]);
    j.Click("btnCheck");
    const std::string folder = FolderPart(j.set.indexPath);
    dialogs.files = {QString::fromStdString(j.tmp / "set.LOG")};
    j.Click("btnSave3");
    auto saves = dialogs.Calls(QStringLiteral("save"));
    QCOMPARE(saves.back().text, QStringLiteral("請選擇要輸出的檔案"));
    QCOMPARE(saves.back().filter, QStringLiteral("清單檔  (*.TXT,*.LOG)|*.TXT;*.LOG|全部  (*.*)|*.*"));
    QCOMPARE(saves.back().folder, QString::fromStdString(folder));
    QCOMPARE(saves.back().name, QStringLiteral("set.LOG"));
    QCOMPARE(QString::fromStdString(ReadTextFile(j.tmp / "set.LOG")),
             j.List3().replace("\n", "\r\n") + "\r\n");

    // Neither output ever replaces a file of the set.
    const std::string piece = j.set.piecePaths[0];
    const std::vector<uint8_t> pieceBytes = ReadFile(piece);
    const std::vector<uint8_t> indexBytes = ReadFile(j.set.indexPath);
    dialogs.files = {QString::fromStdString(piece)};
    j.Click("btnSave3");
    QCOMPARE(j.Status(), QString::fromStdString(piece + "與原始檔案或分割檔案相同，無法寫入"));
    WriteFile(j.tmp / "all.txt", std::string("http://h/p.000\nhttp://h/P.001\n"));
    dialogs.files = {QString::fromStdString(j.tmp / "all.txt"), QString::fromStdString(j.set.indexPath)};
    j.Click("btnURL3");
    QCOMPARE(j.Status(), QString::fromStdString(j.set.indexPath + "與原始檔案或分割檔案相同，無法寫入"));
    QVERIFY(ReadFile(piece) == pieceBytes);
    QVERIFY(ReadFile(j.set.indexPath) == indexBytes);

    WriteFile(j.tmp / "all.txt", std::string("http://h/p.000\nhttp://h/P.001\n"));
    dialogs.files = {QString::fromStdString(j.tmp / "all.txt"), QString::fromStdString(j.tmp / "again.LST")};
    j.Click("btnURL3");
    const auto opens = dialogs.Calls(QStringLiteral("open"));
    QCOMPARE(opens.back().text, QStringLiteral("請指定清單檔案"));
    QCOMPARE(opens.back().filter, QStringLiteral("清單檔(*.LST,*.TXT)|*.LST;*.TXT|全部  (*.*)|*.* "));
    QCOMPARE(dialogs.Calls(QStringLiteral("save")).back().name, QStringLiteral("set.LST"));
    QCOMPARE(ReadTextFile(j.tmp / "again.LST"), std::string("http://h/P.001\r\n"));
    QVERIFY(j.w.form->IsIdle());

    // A dialog cancelled stops the extraction with its message.
    dialogs.files = {std::nullopt};
    j.Click("btnURL3");
    QCOMPARE(j.Status(), QStringLiteral("已經停止"));

    // With no index named, a save starts where the save dialog was last confirmed, by either
    // button.
    j.w.Find<QLineEdit>("editKPX3")->clear();
    dialogs.files = {std::nullopt};
    j.Click("btnSave3");
    QCOMPARE(dialogs.Calls(QStringLiteral("save")).back().folder, QString::fromStdString(j.tmp.path() + "/"));
    QCOMPARE(dialogs.Calls(QStringLiteral("save")).back().name, QStringLiteral("again.LST"));
  }
};

QTEST_MAIN(JoinWindowTest)
#include "join_window_test.moc"
