// The window as a desktop user meets it: Qt's own texts in Chinese, a masked password prompt, a
// keyboard that never gets stuck in a grid, focus where the work starts, Ctrl+Q, and a report
// font whose full-width marks line up with the counters.
#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "WindowTesting.h"
#include "app/Dialogs.h"
#include "app/Translations.h"

using namespace plova;
using namespace plova::test;

class DesktopTest : public QObject {
  Q_OBJECT
 private slots:
  void qtTextsAreChinese() {
    QVERIFY2(LoadTranslations(*QCoreApplication::instance(), Language::Chinese),
             "Qt's zh_TW translations are installed");
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")),
             qPrintable(box.button(QMessageBox::Yes)->text()));
    QVERIFY(box.button(QMessageBox::No)->text().contains(QStringLiteral("否")));
  }

  // The real password box masks what is typed.
  void passwordPromptIsMasked() {
    std::unique_ptr<Dialogs> dialogs = MakeQtDialogs();
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (box) {
        seen = true;
        echo = box->textEchoMode();
        box->reject();
      }
    });
    QString text = QStringLiteral("typed");
    QVERIFY(
        !dialogs->InputPassword(nullptr, QStringLiteral("密碼輸入"), QStringLiteral("要輸入密碼喔"), text));
    QVERIFY(seen);
    QCOMPARE(echo, QLineEdit::Password);
    QCOMPARE(text, QStringLiteral("typed"));
  }

  // Tab leaves every grid; the window starts on the active tab's first box; Ctrl+Q closes it.
  void keyboard() {
    TestWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QCOMPARE(QApplication::focusWidget(), w.Find<QWidget>("editSrc1"));
    w.form->ShowTab(2);
    QCOMPARE(QApplication::focusWidget(), w.Find<QWidget>("editKPX3"));
    for (const char* name : {"fileInfo1", "fileInfo2", "pluginInfo"}) {
      auto* grid = w.form->findChild<QTableWidget*>(QString::fromLatin1(name));
      if (!grid) continue;  // a grid of a tab that is not built yet
      w.form->ShowTab(name == std::string("fileInfo2") ? 1 : name == std::string("pluginInfo") ? 3 : 2);
      grid->setFocus();
      QVERIFY2(grid->hasFocus(), name);
      QTest::keyClick(grid, Qt::Key_Tab);
      QVERIFY2(!grid->hasFocus(), name);
    }
    QTest::keyClick(w.form.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.form->isVisible());
  }

  // list3's font is fixed-pitch with the CJK glyphs, a full-width character (the marks, the
  // colon, the words of the summary) exactly two ASCII columns, so report columns stay columns.
  void reportFontHasFullWidthCjk() {
    TestWindow w;
    const QFont font = w.Find<QPlainTextEdit>("list3")->font();
    QVERIFY2(QFontInfo(font).family().contains(QStringLiteral("Mono CJK")),
             qPrintable(QFontInfo(font).family()));
    const QFontMetrics metrics(font);
    const int column = metrics.horizontalAdvance(QLatin1Char('0'));
    QCOMPARE(metrics.horizontalAdvance(QLatin1Char(' ')), column);
    for (const QString& wide :
         {QStringLiteral("○"), QStringLiteral("："), QStringLiteral("正"), QStringLiteral("▲")}) {
      QCOMPARE(metrics.horizontalAdvance(wide), 2 * column);
    }
  }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
