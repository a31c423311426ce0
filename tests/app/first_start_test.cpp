// A first start as a new user meets it: a set split with every first-start setting checks good
// with every first-start setting.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "WindowTesting.h"
#include "app/RadioGroup.h"

using namespace plova;
using namespace plova::test;
namespace fs = std::filesystem;

class FirstStartTest : public QObject {
  Q_OBJECT
 private slots:
  // checkDir1 starts ticked, so the split puts its pieces into the numbered subfolder 0; the
  // check starts searching one level down and finds every one of them.
  void splitWithTheDefaultsChecksGood() {
    TestWindow w;
    TempDir tmp;
    WriteFile(tmp / "movie.bin", PatternBytes(600 * 1024, 4));
    QVERIFY(w.Find<QCheckBox>("checkDir1")->isChecked());
    QCOMPARE(w.Find<RadioGroup>("modeSubDir3")->itemIndex(), 1);
    w.Find<QLineEdit>("editSrc1")->setText(QString::fromStdString(tmp / "movie.bin"));
    w.Find<QLineEdit>("editKPX1")->setText(QString::fromStdString(tmp / "movie.KPX"));
    QTest::mouseClick(w.Find<QPushButton>("btnStart1"), Qt::LeftButton);
    QCOMPARE(w.form->StatusText(1), QStringLiteral("分割正常完成\nSHA-256清單：movie.sha256"));
    QVERIFY(fs::exists(tmp / "0/000.pdf"));

    w.form->ShowTab(2);
    w.Find<QLineEdit>("editKPX3")->setText(QString::fromStdString(tmp / "movie.KPX"));
    w.dialogs->yesNo = {false};  // no join now
    QTest::mouseClick(w.Find<QPushButton>("btnCheck"), Qt::LeftButton);
    const QString report = w.Find<QPlainTextEdit>("list3")->toPlainText();
    QVERIFY2(report.contains(QStringLiteral("○：正常       3")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("×：其他     0")), qPrintable(report));
    QCOMPARE(w.dialogs->Calls(QStringLiteral("yesno")).size(), size_t{1});  // the clean check's offer
  }
};

QTEST_MAIN(FirstStartTest)
#include "first_start_test.moc"
