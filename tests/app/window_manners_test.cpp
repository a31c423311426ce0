// How the window treats its user: secrets masked, keys that do what they say, a window that fits.
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QLineEdit>
#include <QCheckBox>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "WindowTesting.h"
#include "app/Controls.h"
#include "app/JoinPage.h"
#include "app/MainWindow.h"
#include "app/PluginChooser.h"
#include "app/PluginEditor.h"
#include "app/WindowHost.h"
#include "app/SettingsFile.h"
#include "app/SettingsPage.h"
#include "app/SplitPage.h"
#include "plugin/KpgFile.h"

using namespace plova;
using namespace plova::test;

// Takes the URLs the window hands to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT
 public slots:
  void Open(const QUrl& url) { opened = url; }

 public:
  QUrl opened;
};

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
      // With PLOVA_SHOTS set to a folder, the drop-down as the user sees it.
      if (const QByteArray shots = qgetenv("PLOVA_SHOTS"); !shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        view->window()->grab().save(QString::fromLocal8Bit(shots) + "/" + boxName + "_history.png");
      }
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

  // Return on a focused button presses it: 開始 on an empty split tab asks for the source.
  void enterPressesTheFocusedButton() {
    TestWindow w;
    auto* start = w.Find<QPushButton>("btnStart1");
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(w.dialogs->calls.size(), size_t{1});
    QCOMPARE(w.dialogs->calls[0].text, QStringLiteral("請指定要分割的原始檔案"));
  }

  // The chooser by keyboard alone (the list starts on its first row): Down then Enter in the list,
  // or Tab to 確定 then Enter, chooses
  // the second row; Tab on to 取消 and Enter chooses nothing.
  void chooserByKeyboard_data() {
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("Down, Enter") << 0 << "Cats";
    QTest::newRow("Down, Tab to 確定, Enter") << 1 << "Cats";
    QTest::newRow("Down, Tab, Tab to 取消, Enter") << 2 << "";
  }
  void chooserByKeyboard() {
    QFETCH(int, tabs);
    QFETCH(QString, chosen);
    test::TempDir folder;
    for (const char* name : {"Birds", "Cats"}) {
      test::WriteFile(folder / (std::string(name) + ".KPG"), EncodePluginFile(name, {{"gif", {1}}}));
    }
    TformPFile chooser(folder.path() + "/", false, nullptr);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    chooser.list1->setFocus();
    QTest::keyClick(chooser.list1, Qt::Key_Down);
    for (int i = 0; i < tabs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(chooser.result(), chosen.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(chooser.chosenName()), chosen);
  }

  // On the settings tab Tab runs down the left column of options, then down the right one.
  void settingsTabOrderRunsDownColumns() {
    TestWindow w;
    w.form->ShowTab(3);
    const char* order[] = {"checkEmbed1",      "checkSepWrite1", "checkStayOnTop1", "checkHistory",
                           "checkTrashBox",    "checkRecovery1", "checkSha256List1", "checkAttr1",
                           "checkCRCCheck1",   "checkDelErrFile", "checkAutoCombo",  "checkAutoDelete1"};
    w.Find<QCheckBox>("checkRecovery1")->setChecked(true);  // its percentage box takes focus too
    w.Find<QWidget>(order[0])->setFocus();
    for (size_t i = 1; i < std::size(order); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      if (i == 6) {
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("recoveryPercent1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      }
      QCOMPARE(QApplication::focusWidget()->objectName(), QString(order[i]));
    }
  }
  // The stored place and size: a window that would stick out of the screen is moved in whole,
  // one that no screen holds any more is centred, a stored size is taken down to the screen's
  // room but never below the window's smallest size.
  void storedPlaceKeepsTheWindowOnTheScreen_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QSize>("grown");  // beyond the smallest size
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    auto at = [](int left, int top, int width = -1, int height = -1) {
      return QStringLiteral("[System]\nLeft=%1\nTop=%2\nWidth=%3\nHeight=%4\n").arg(left).arg(top).arg(width).arg(height);
    };
    QTest::newRow("corner near the bottom right") << at(room.right() - 100, room.bottom() - 50) << false << QSize();
    QTest::newRow("off every screen") << at(90000, 90000) << true << QSize();
    QTest::newRow("larger, in place") << at(room.left(), room.top(), 10000, 10000) << false
                                      << QSize(1, 1);
  }
  void storedPlaceKeepsTheWindowOnTheScreen() {
    QFETCH(QString, settings);
    QFETCH(bool, centred);
    QFETCH(QSize, grown);
    test::TempDir folder;
    const std::string data = folder.path() + "/";
    test::WriteFile(SettingsFile(data), settings.toStdString());
    TformMain form(std::make_unique<ScriptedDialogs>(), AppFolders{data, folder / "keys"});
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place = form.frameGeometry();
    QVERIFY2(room.contains(place), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(place.x())
                                                  .arg(place.y())
                                                  .arg(place.width())
                                                  .arg(place.height())));
    if (centred) QVERIFY((place.center() - room.center()).manhattanLength() <= 2);
    if (!grown.isEmpty()) {
      QVERIFY(form.width() > form.minimumWidth() || form.height() > form.minimumHeight());
    }
    QVERIFY(form.width() >= form.minimumWidth() && form.height() >= form.minimumHeight());
  }
  // Feedback: a refusal is read on an idle window; a written report or URL list is named in the
  // status bar; a file handed over that is no index shows the split tab it filled; a typed source
  // gets its index name as a chosen one does.
  void feedbackAfterWhatTheUserDid() {
    TestWindow w;
    TformMain& f = *w.form;
    bool idleLook = false;
    w.dialogs->whileShown = [&] {
      idleLook = f.btnEnd1->text() == QStringLiteral("結束") && f.btnStart1->isEnabled() &&
                 f.progress1->isHidden() && f.tab1->editSrc1->isEnabled();
    };
    QTest::mouseClick(f.btnStart1, Qt::LeftButton);
    QCOMPARE(w.dialogs->calls.back().text, QStringLiteral("請指定要分割的原始檔案"));
    QVERIFY(idleLook);
    QVERIFY(f.IsIdle());
    w.dialogs->whileShown = nullptr;

    f.ShowTab(2);
    f.tab3->list3->setPlainText(QStringLiteral("○：p.001"));
    const QString saved = QString::fromStdString(w.folder / "report.LOG");
    w.dialogs->files.push_back(saved);
    f.tab3->btnSave3->click();
    QVERIFY(QFileInfo::exists(saved));
    QCOMPARE(f.StatusText(1), QStringLiteral("已經輸出：") + saved);

    const QString source = QString::fromStdString(w.folder / "movie.avi");
    f.TakeCommandLineFile(source);
    QCOMPARE(f.page1->currentIndex(), 0);
    QCOMPARE(f.tab1->editSrc1->text(), source);

    f.tab1->editKPX1->clear();
    f.tab1->editSrc1->clear();
    f.tab1->editSrc1->setFocus();
    QTest::keyClicks(f.tab1->editSrc1, QString::fromStdString(w.folder / "typed.bin"));
    QTest::keyClick(f.tab1->editSrc1, Qt::Key_Return);
    QCOMPARE(f.tab1->editKPX1->text(), QString::fromStdString(w.folder / "typed.KPX"));
  }
  // What desktop programs offer: pictures added to a plugin by a file dialog, the output folder
  // opened in the file manager, progress in the title, a notification when a long job ends
  // unseen, an About box.
  void desktopNiceties() {
    TestWindow w;
    TformMain& f = *w.form;

    // The plugin editor, by keyboard and dialog alone.
    test::WriteFile(w.folder / "cat.jpg", std::string("\xFF\xD8\xFF picture", 11));
    ScriptedDialogs editorDialogs;
    editorDialogs.files.push_back(QString::fromStdString(w.folder / "cat.jpg"));
    TformPlugin editor(editorDialogs, w.folder / "PLUGINS", false, nullptr);
    editor.btnAddPic->click();
    QCOMPARE(editor.list1->count(), 1);
    QCOMPARE(editor.list1->item(0)->text(), QString::fromStdString(w.folder / "cat.jpg"));

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    f.ShowTab(0);
    f.tab1->editKPX1->setText(QString::fromStdString(w.folder / "set.KPX"));
    QVERIFY(f.btnFolder->isVisible());
    f.btnFolder->click();
    QCOMPARE(catcher.opened, QUrl::fromLocalFile(QString::fromStdString(w.folder.path() + "/")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    f.EnableInputs(false);
    WindowHost(f).ShowProgressAmount(1, 4);
    QCOMPARE(f.windowTitle(), QStringLiteral("25% - PLOVA 版本 1.41"));
    f.EnableInputs(true);
    QCOMPARE(f.windowTitle(), QStringLiteral("PLOVA 版本 1.41"));

    QStringList notified;
    f.SetJobNotifier([&](const QString&, const QString& body) { notified << body; }, 0);
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    f.tab1->editSrc1->clear();
    f.btnStart1->click();
    QCOMPARE(notified, QStringList{QStringLiteral("請指定要分割的原始檔案")});

    f.ShowTab(3);
    f.tab4->btnAbout->click();
    QVERIFY(w.dialogs->calls.back().text.contains(QStringLiteral("GNU General Public License")));
    QVERIFY(w.dialogs->calls.back().text.contains(QStringLiteral("Qt ") + qVersion()));
  }
};

QTEST_MAIN(WindowMannersTest)
#include "window_manners_test.moc"
