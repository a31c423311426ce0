// How the window treats its user: secrets masked, keys that do what they say, a window that fits.
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include "WindowTesting.h"
#include "app/Controls.h"
#include "app/JoinPage.h"
#include "app/SplitPage.h"

using namespace plova;
using namespace plova::test;

class WindowMannersTest : public QObject {
  Q_OBJECT
 private slots:
  // Both password boxes: the typed text and the history are masked, a history entry is still
  // chosen by the keyboard, and the toggle beside the box shows and hides both.
  void passwordsAreMasked() {
    TestWindow w;
    for (auto [boxName, toggleName, tab] :
         {std::tuple{"password1", "showPassword1", 0}, std::tuple{"password3", "showPassword3", 2}}) {
      w.form->page1->setCurrentIndex(tab);
      auto* box = w.Find<QComboBox>(boxName);
      auto* toggle = w.Find<QToolButton>(toggleName);
      box->clear();
      box->addItems({"hunter2", "open sesame", ""});
      box->setEditText(QString());
      box->setFocus();
      QTest::keyClicks(box->lineEdit(), "typed");
      QCOMPARE(box->currentText(), QString("typed"));
      QVERIFY(!box->lineEdit()->displayText().contains("typed"));

      auto* entries = dynamic_cast<MaskedEntries*>(box->itemDelegate());
      QVERIFY(entries != nullptr);
      for (int row = 0; row < 2; ++row) {
        const QString shown = entries->ShownText(row);
        QVERIFY2(!shown.contains(box->itemText(row)), qPrintable(shown));
        QVERIFY(shown.startsWith(QString::number(row + 1)));
      }
      QCOMPARE(entries->ShownText(0).size(), entries->ShownText(1).size());  // the length stays secret
      QCOMPARE(entries->ShownText(2), QString());  // no password is shown as none

      box->showPopup();
      QTest::qWait(50);
      QAbstractItemView* view = box->view();
      view->setCurrentIndex(view->model()->index(1, 0));
      QTest::keyClick(view, Qt::Key_Return);
      QCOMPARE(box->currentText(), QString("open sesame"));
      QVERIFY(!box->lineEdit()->displayText().contains("open"));

      toggle->click();
      QCOMPARE(box->lineEdit()->displayText(), QString("open sesame"));
      QCOMPARE(entries->ShownText(0), QString("hunter2"));
      toggle->click();
      QVERIFY(!box->lineEdit()->displayText().contains("open"));
    }
  }
};

QTEST_MAIN(WindowMannersTest)
#include "window_manners_test.moc"
