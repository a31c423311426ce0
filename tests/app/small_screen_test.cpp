// The window on a screen smaller than its first size: at a scale factor of 2 the offscreen
// screen holds 400x300 of the window's units.
#include <QApplication>
#include <QScreen>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "WindowTesting.h"
#include "app/RadioGroup.h"
#include "app/SplitPage.h"

using namespace plova;
using namespace plova::test;

class SmallScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // The whole window is on the screen; the page scrolls to what does not fit.
  void windowFitsAndThePageScrolls() {
    TestWindow w;
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(room.width() < w.form->sizeHint().width() && room.height() < w.form->sizeHint().height());
    const QRect place = w.form->frameGeometry();
    QVERIFY2(room.contains(place), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6, minimum %7x%8")
                                                  .arg(place.x())
                                                  .arg(place.y())
                                                  .arg(place.width())
                                                  .arg(place.height())
                                                  .arg(room.width())
                                                  .arg(room.height())
                                                  .arg(w.form->minimumSizeHint().width())
                                                  .arg(w.form->minimumSizeHint().height())));
    auto* scroller = qobject_cast<QScrollArea*>(w.form->tab1->parentWidget()->parentWidget());
    QVERIFY(scroller != nullptr);
    QVERIFY(scroller->verticalScrollBar()->isVisible());
    QWidget* last = w.form->tab1->sizeD1;  // the lowest row of the split tab
    QVERIFY(last->visibleRegion().boundingRect() != last->rect());
    scroller->ensureWidgetVisible(last);
    QCOMPARE(last->visibleRegion().boundingRect(), last->rect());
  }
};

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  SmallScreenTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "small_screen_test.moc"
