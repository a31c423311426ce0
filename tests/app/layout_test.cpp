// The window as the user sees it: every caption readable in full, no control on top of another,
// and a window that grows from its first size. With PLOVA_SHOTS set to a folder, each tab is also
// saved there as a picture.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "WindowTesting.h"
#include "app/RadioGroup.h"
#include "app/Translations.h"
#include "app/WindowHost.h"

using namespace plova;
using namespace plova::test;

namespace {

// Our own controls (they carry names; Qt's inner parts are unnamed or "qt_...") and the items of
// the radio groups.
QList<QWidget*> VisibleControls(QWidget& root) {
  QList<QWidget*> out;
  for (QWidget* w : root.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    const QString name = w->objectName();
    const bool ours = !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
    const bool groupItem = qobject_cast<QRadioButton*>(w) && qobject_cast<RadioGroup*>(w->parentWidget());
    if (ours || groupItem) out.push_back(w);
  }
  return out;
}

// The part of w the user can see (a page larger than a small screen is partly scrolled away), in
// window coordinates.
QRect InWindow(QWidget* w) {
  const QRect seen = w->visibleRegion().boundingRect();
  return QRect(w->mapTo(w->window(), seen.topLeft()), seen.size());
}

// The width a control needs to show its caption in full. A push button's size hint has a style
// minimum well above what a short caption such as "..." needs.
int NeededWidth(QWidget* w) {
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->fontMetrics().horizontalAdvance(b->text()) + 8;
  return w->sizeHint().width();
}

QString Describe(QWidget* w) {
  QString name = w->objectName();
  if (name.isEmpty() && w->parentWidget()) name = w->parentWidget()->objectName() + "/item";
  if (auto* b = qobject_cast<QAbstractButton*>(w)) name += " \"" + b->text() + "\"";
  if (auto* l = qobject_cast<QLabel*>(w)) name += " \"" + l->text() + "\"";
  return name;
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { LoadTranslations(*qApp, Language::Chinese); }

  // Today's size is the smallest; changing tabs keeps the size, and what the user adds goes to
  // the report list, the piece list and the grids.
  void windowGrowsFromItsSize() {
    TestWindow w;
    const QSize size = w.form->size();
    // On a screen that holds it; a smaller one lowers the minimum to the screen (small_screen_test).
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    if (room.expandedTo(w.form->sizeHint()) == room) QCOMPARE(w.form->minimumSize(), size);
    for (int tab = 0; tab < 4; ++tab) {
      w.form->page1->setCurrentIndex(tab);
      QCoreApplication::processEvents();
      QCOMPARE(w.form->size(), size);
    }
    const char* growing[] = {"list3", "list2", "pluginInfo"};
    const char* widening[] = {"fileInfo1", "fileInfo2", "editSrc1"};
    // Each control's size summed over the four tabs (a control of another tab keeps its size).
    auto sizes = [&] {
      QMap<QString, QSize> summed;
      for (int tab = 0; tab < 4; ++tab) {
        w.form->page1->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        for (const char* name : growing) summed[name] += w.Find<QWidget>(name)->size();
        for (const char* name : widening) summed[name] += w.Find<QWidget>(name)->size();
      }
      return summed;
    };
    // From where every page has its room (on a small screen the window starts smaller).
    const QSize start = size.expandedTo(w.form->sizeHint());
    w.form->resize(start);
    const QMap<QString, QSize> before = sizes();
    w.form->resize(start + QSize(300, 200));
    const QMap<QString, QSize> after = sizes();
    for (const char* name : growing) {
      QVERIFY2(after[name].height() >= before[name].height() + 150, name);
    }
    for (const char* name : widening) {
      QVERIFY2(after[name].width() >= before[name].width() + 150, name);
    }
  }

  void everyTabReadable_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("english");
    const char* tabs[] = {"split", "re-split", "join", "settings"};
    for (bool english : {false, true}) {
      for (int tab = 0; tab < 4; ++tab) {
        QTest::addRow("%s%s", tabs[tab], english ? " (English)" : "") << tab << english;
      }
    }
  }

  void everyTabReadable() {
    QFETCH(int, tab);
    QFETCH(bool, english);
    QVERIFY(LoadTranslations(*qApp, english ? Language::English : Language::Chinese));
    TestWindow w;
    w.form->page1->setCurrentIndex(tab);
    QCoreApplication::processEvents();
    // Within the smallest screen it is made for.
    QVERIFY2(w.form->frameGeometry().width() <= 1366 && w.form->frameGeometry().height() <= 768,
             qPrintable(QStringLiteral("%1x%2").arg(w.form->frameGeometry().width()).arg(w.form->frameGeometry().height())));

    // The page fits the window: nothing of it lies beyond a scroll bar.
    auto* scroller = qobject_cast<QScrollArea*>(w.form->page1->currentWidget());
    QVERIFY(scroller != nullptr);
    QVERIFY2(!scroller->verticalScrollBar()->isVisible() && !scroller->horizontalScrollBar()->isVisible(),
             qPrintable(QStringLiteral("the page needs %1x%2, has %3x%4")
                            .arg(scroller->widget()->minimumSizeHint().width())
                            .arg(scroller->widget()->minimumSizeHint().height())
                            .arg(scroller->viewport()->width())
                            .arg(scroller->viewport()->height())));

    const QList<QWidget*> controls = VisibleControls(*w.form);
    QVERIFY(controls.size() > 10);
    for (QWidget* c : controls) {
      // A caption that does not fit is cut off.
      if (qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c)) {
        QVERIFY2(c->width() >= NeededWidth(c) && c->height() >= c->minimumSizeHint().height(),
                 qPrintable(Describe(c) + QString(" is %1x%2, needs %3x%4")
                                              .arg(c->width())
                                              .arg(c->height())
                                              .arg(NeededWidth(c))
                                              .arg(c->minimumSizeHint().height())));
      } else if (auto* grid = qobject_cast<QTableWidget*>(c); grid && grid->objectName().startsWith("fileInfo")) {
        // The info grids' labels, in full.
        for (int r = 0; r < grid->rowCount(); ++r) {
          const QString label = grid->item(r, 0)->text();
          QVERIFY2(grid->columnWidth(0) >= grid->fontMetrics().horizontalAdvance(label) + 6,
                   qPrintable(Describe(c) + " cuts \"" + label + "\""));
        }
      } else if (qobject_cast<QGroupBox*>(c) || qobject_cast<QLineEdit*>(c)) {
        QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(Describe(c) + " is too narrow"));
      }
      // Inside its parent, so nothing is hidden under the parent's edge; a page larger than a
      // small screen scrolls.
      QWidget* parent = c->parentWidget();
      const bool scrolledPage = parent != nullptr && qobject_cast<QScrollArea*>(parent->parentWidget());
      if (parent != nullptr && !c->isWindow() && !scrolledPage) {
        QVERIFY2(parent->rect().contains(c->geometry()),
                 qPrintable(Describe(c) + " sticks out of its parent"));
      }
    }
    for (int i = 0; i < controls.size(); ++i) {
      for (int j = i + 1; j < controls.size(); ++j) {
        QWidget* a = controls[i];
        QWidget* b = controls[j];
        if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
        QVERIFY2(!InWindow(a).intersects(InWindow(b)), qPrintable(Describe(a) + " overlaps " + Describe(b)));
      }
    }

    const QByteArray shots = qgetenv("PLOVA_SHOTS");
    if (!shots.isEmpty()) {
      QDir().mkpath(QString::fromLocal8Bit(shots));
      const QString file =
          QString::fromLocal8Bit(shots) + QStringLiteral("/tab%1%2.png").arg(tab + 1).arg(english ? "-en" : "");
      QVERIFY(w.form->grab().save(file));
    }
  }

  // While a job runs, the progress bar and its text stand beside the status panels, readable in
  // full and on top of nothing.
  void progressBarFitsTheStatusBar() {
    TestWindow w;
    w.form->EnableInputs(false);
    WindowHost host(*w.form);
    host.ShowProgress("734,003,200 / 1,610,612,736 Byte  處理中…");
    host.ShowProgressAmount(734'003'200, 1'610'612'736);
    w.form->progress1->setFormat(ProgressBarText(734'003'200, 1'610'612'736, ProgressUnit::Bytes, 3.1));
    QApplication::processEvents();
    QProgressBar* bar = w.form->progress1;
    QVERIFY(bar->isVisible());
    QVERIFY2(bar->fontMetrics().horizontalAdvance(bar->text()) + 16 <= bar->width(), qPrintable(bar->text()));
    QVERIFY(w.form->status1->rect().contains(bar->geometry()));
    for (QLabel* panel : w.form->status1->findChildren<QLabel*>()) {
      if (panel->isVisible()) QVERIFY(!panel->geometry().intersects(bar->geometry()));
    }
    const QByteArray shots = qgetenv("PLOVA_SHOTS");
    if (!shots.isEmpty()) QVERIFY(w.form->grab().save(QString::fromLocal8Bit(shots) + "/busy.png"));
    w.form->EnableInputs(true);
  }
};

// On the smallest screen the window is made for, 1366x768 (the offscreen platform's own screen
// is 800x600).
int main(int argc, char** argv) {
  QTemporaryDir folder;
  const QString config = folder.filePath(QStringLiteral("screen.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366, "height": 768,
                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0) {
    return 1;
  }
  file.close();
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
  QApplication app(argc, argv);
  LayoutTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "layout_test.moc"
