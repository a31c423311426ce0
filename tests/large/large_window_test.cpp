// A large set on the real window: the information grid shows its 64-bit size with thousands
// separators, and a piece of the re-split tab's list its 64-bit size in the status bar.
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

#include "WindowTesting.h"
#include "app/InspectionView.h"
#include "app/MainWindow.h"
#include "format/KpxWriter.h"
#include "support/KpxFixtures.h"
#include "support/TempDir.h"

using namespace plova;
using namespace plova::test;

class LargeWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void gridAndStatusShowTheLargeSizes() {
    TempDir dir;
    QVERIFY(WriteKpxIndexFile(dir / "movie.kpx", LargeSampleIndex(0x0223)));
    const QString path = QString::fromStdString(dir / "movie.kpx");
    TestWindow w;
    w.form->ShowTab(2);
    Get<QLineEdit>(*w.form, "editKPX3")->setText(path);
    QCOMPARE(Get<QTableWidget>(*w.form, "fileInfo1")->item(1, 1)->text(),
             QStringLiteral("4,147,483,654 Byte"));

    w.form->ShowTab(1);
    Get<QLineEdit>(*w.form, "editKPX2")->setText(path);
    QCOMPARE(Get<QTableWidget>(*w.form, "fileInfo2")->item(1, 1)->text(),
             QStringLiteral("4,147,483,654 Byte"));
    auto* list = Get<QListWidget>(*w.form, "list2");
    QCOMPARE(list->count(), 3);
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(second.right() - 4, second.center().y()));
    QCOMPARE(w.form->StatusText(1), QStringLiteral("第2檔案2,147,483,647 Byte"));
    QCOMPARE(w.form->inspection().Tab2PieceTable().largestDataSize, MaxDataSize);
    QVERIFY(w.dialogs->calls.empty());
  }
};

QTEST_MAIN(LargeWindowTest)
#include "large_window_test.moc"
