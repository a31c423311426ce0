// The plugin editor and its chooser on the real widgets: drops of files and folders, the picture
// filter, the list's keys and double click, the save and its messages, choosing an existing name,
// and btnPIN on the settings tab. With PLOVA_SHOTS set to a folder, both windows are saved there.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>

#include "WindowTesting.h"
#include "app/PluginChooser.h"
#include "app/PluginEditor.h"
#include "app/SettingsPage.h"
#include "plugin/KpgFile.h"

using namespace plova;
using namespace plova::test;

namespace {

namespace fs = std::filesystem;

// An editor of its own plugin folder, shown as btnPIN shows it.
struct TestEditor {
  explicit TestEditor(bool stayOnTop = false) : form(dialogs, folder / "PLUGINS/", stayOnTop) {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) qWarning("editor not exposed");
  }
  std::string Plugins() const { return folder / "PLUGINS/"; }

  TempDir folder;
  ScriptedDialogs dialogs;
  TformPlugin form;
};

// What the window system does with a drop of `urls` over `target`: no control takes drops, so the
// editor gets it at the target's position. Returns whether the editor accepted it.
bool DropOn(TformPlugin& form, QWidget* target, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  const QPoint pos = target->mapTo(&form, target->rect().center());
  QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &enter);
  QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  drop.setAccepted(false);
  QCoreApplication::sendEvent(&form, &drop);
  return enter.isAccepted() && drop.isAccepted();
}

QList<QUrl> Files(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& p : paths) urls.push_back(QUrl::fromLocalFile(p));
  return urls;
}

QStringList Items(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

// a.jpg, b.JPG, c.bmp and sub/d.gif in folder "drop".
QString PictureFolder(const TempDir& dir) {
  const std::string root = dir / "drop";
  fs::create_directories(root + "/sub");
  uint32_t seed = 1;
  for (const char* name : {"a.jpg", "b.JPG", "c.bmp", "sub/d.gif"}) {
    WriteFile(root + "/" + name, PatternBytes(10 * seed, seed));
    ++seed;
  }
  return QString::fromStdString(root);
}

// Runs `act` on the modal window of kind W as soon as it is up; `act` must close it. A window that
// never comes up fails the test after a few seconds, and one that `act` leaves open is closed,
// so a test cannot hang on a modal window.
template <class W>
void WhenModal(std::function<void(W&)> act, bool* seen) {
  auto* timer = new QTimer;
  auto attempts = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, attempts, act, seen] {
    auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
    if (window == nullptr) {
      if (++*attempts < 500) return;
      if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
    } else {
      *seen = true;
      act(*window);
      if (window->isVisible()) window->reject();
    }
    timer->stop();
    timer->deleteLater();
  });
  timer->start();
}

// Catches what the editor hands the desktop to open.
class UrlRecorder : public QObject {
  Q_OBJECT
 public slots:
  void open(const QUrl& url) { opened.push_back(url); }

 public:
  QList<QUrl> opened;
};

// The width a control needs to show its caption in full (a push button's size hint has a style
// minimum well above what a short caption such as "..." needs).
int NeededWidth(QWidget* w) {
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->fontMetrics().horizontalAdvance(b->text()) + 8;
  return w->sizeHint().width();
}

// Every caption of the window readable in full and inside the window, no control over another.
void CheckReadable(QWidget& window) {
  QList<QWidget*> controls;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->isVisible() && !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
      controls << w;
  }
  QVERIFY(controls.size() >= 3);
  for (QWidget* c : controls) {
    if (qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c)) {
      QVERIFY2(c->width() >= NeededWidth(c) && c->height() >= c->minimumSizeHint().height(),
               qPrintable(c->objectName() + " is cut off"));
    }
    QVERIFY2(window.rect().contains(QRect(c->mapTo(&window, QPoint(0, 0)), c->size())),
             qPrintable(c->objectName() + " sticks out of the window"));
  }
  for (int i = 0; i < controls.size(); ++i) {
    for (int j = i + 1; j < controls.size(); ++j) {
      const QRect a(controls[i]->mapTo(&window, QPoint(0, 0)), controls[i]->size());
      const QRect b(controls[j]->mapTo(&window, QPoint(0, 0)), controls[j]->size());
      QVERIFY2(!a.intersects(b),
               qPrintable(controls[i]->objectName() + " overlaps " + controls[j]->objectName()));
    }
  }
}

void SaveShot(QWidget& window, const char* name) {
  const QByteArray shots = qgetenv("PLOVA_SHOTS");
  if (shots.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(shots));
  QVERIFY(window.grab().save(QString::fromLocal8Bit(shots) + '/' + name));
}

}  // namespace

class PluginEditorTest : public QObject {
  Q_OBJECT
 private slots:
  void editorControls() {
    TestEditor e;
    TformPlugin& f = e.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("製作偽裝外掛圖片"));
    QVERIFY(f.isModal());
    QVERIFY(f.width() >= 385 && f.height() >= 414);
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QVERIFY(!(f.windowFlags() & Qt::WindowStaysOnTopHint));
    const std::pair<QWidget*, QString> hints[] = {
        {f.editFileName, "只有儲存前面檔名,後面副檔名去除掉"},
        {f.btnRef, "瀏覽現在的檔名"},
        {f.editComment, "請輸入"},
        {f.list1, "將檔案拖曳進來"},
        {f.checkFileType1, "檢查時除了指定的副檔名以外將會消失"},
        {f.btnClearList, "消去圖片檔案清單"},
        {f.btnNew, "清除現在的設定"},
        {f.btnSave, "把所做的外掛存到現在的設定"},
        {f.btnExit, "製作偽裝外掛圖片結束"},
    };
    for (const auto& [widget, hint] : hints) QCOMPARE(widget->toolTip(), hint);
    const std::pair<QLabel*, QString> labels[] = {
        {f.Label3, "檔案名稱"}, {f.Label1, "附註"}, {f.Label2, "偽裝資料檔名"}};
    for (const auto& [label, text] : labels) {
      QCOMPARE(label->text(), text);
      QVERIFY(label->font().bold());
    }
    const std::pair<QAbstractButton*, QString> captions[] = {
        {f.btnRef, "..."},
        {f.checkFileType1, "只有jpg,png,gif"},
        {f.btnClearList, "清單刪除"},
        {f.btnNew, "新增"},
        {f.btnSave, "儲存"},
        {f.btnExit, "結束"},
    };
    for (const auto& [button, text] : captions) QCOMPARE(button->text(), text);
    // Shown: the filter is on and the window takes drops.
    QVERIFY(f.checkFileType1->isChecked());
    QVERIFY(f.acceptDrops());
    QVERIFY(f.editFileName->text().isEmpty() && f.editComment->text().isEmpty() && f.list1->count() == 0);
    CheckReadable(f);
    SaveShot(f, "plugin_editor.png");

    f.btnExit->click();
    QVERIFY(!f.isVisible());
    QVERIFY(e.dialogs.calls.empty());
  }

  // A folder is walked in name order; unchecking and checking the filter again removes what is no
  // picture and keeps the rest in order. Drops on the edit boxes go to the list too.
  void dropsAndFilter() {
    TestEditor e;
    TformPlugin& f = e.form;
    const QString root = PictureFolder(e.folder);
    QVERIFY(DropOn(f, f.list1, Files({root})));
    QCOMPARE(Items(f.list1), QStringList({root + "/a.jpg", root + "/b.JPG", root + "/sub/d.gif"}));

    f.checkFileType1->click();
    QVERIFY(!f.checkFileType1->isChecked());
    QCOMPARE(f.list1->count(), 3);  // unchecking removes nothing
    QVERIFY(DropOn(f, f.editFileName, Files({root + "/c.bmp", root + "/a.jpg"})));
    QVERIFY(f.editFileName->text().isEmpty());
    QCOMPARE(f.list1->count(), 5);
    f.checkFileType1->click();
    QCOMPARE(Items(f.list1),
             QStringList({root + "/a.jpg", root + "/b.JPG", root + "/sub/d.gif", root + "/a.jpg"}));

    // A name that is not UTF-8 keeps its bytes; a path that would have to be cut, and anything
    // but a local file, is refused.
    const std::string raw = e.folder / "\xBF\xDF.png";
    WriteFile(raw, std::string("x"));
    QVERIFY(DropOn(f, f.list1,
                   {QUrl::fromEncoded("file://" + QByteArray::fromStdString(raw).toPercentEncoding("/"))}));
    QCOMPARE(f.ListedPaths().back(), raw);
    QCOMPARE(f.list1->item(4)->text(), QString::fromStdString(e.folder / "貓.png"));
    const QString longPath = root + '/' + QString(260 - root.size(), 'x') + ".jpg";
    WriteFile(longPath.toStdString(), std::string("x"));
    QVERIFY(!DropOn(f, f.list1, {QUrl::fromLocalFile(longPath), QUrl("https://example.org/a.jpg")}));
    QCOMPARE(f.list1->count(), 5);
  }

  void listKeysAndButtons() {
    TestEditor e;
    TformPlugin& f = e.form;
    const QString root = PictureFolder(e.folder);
    f.DropUrls(Files({root}));
    // Delete with nothing selected removes nothing; with an item selected, that item.
    f.list1->setFocus();
    QTest::keyClick(f.list1, Qt::Key_Delete);
    QCOMPARE(f.list1->count(), 3);
    f.list1->setCurrentRow(1);
    QTest::keyClick(f.list1, Qt::Key_Delete);
    QCOMPARE(Items(f.list1), QStringList({root + "/a.jpg", root + "/sub/d.gif"}));
    QTest::keyClick(f.list1, Qt::Key_Delete);
    QCOMPARE(f.list1->count(), 2);

    // A double click opens the picture with the desktop's viewer.
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const QListWidgetItem* item = f.list1->item(1);
    const QRect cell = f.list1->visualItemRect(item);
    QTest::mouseClick(f.list1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(f.list1->viewport(), Qt::LeftButton, {}, cell.center());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(recorder.opened, QList<QUrl>({QUrl::fromLocalFile(root + "/sub/d.gif")}));

    f.editFileName->setText("n");
    f.editComment->setText("c");
    f.btnClearList->click();
    QCOMPARE(f.list1->count(), 0);
    QCOMPARE(f.editFileName->text(), QStringLiteral("n"));
    f.DropUrls(Files({root}));
    f.btnNew->click();
    QVERIFY(f.editFileName->text().isEmpty() && f.editComment->text().isEmpty() && f.list1->count() == 0);
  }

  void saveAndItsMessages() {
    TestEditor e;
    TformPlugin& f = e.form;
    const QString root = PictureFolder(e.folder);
    f.btnSave->click();
    f.editFileName->setText("Pics");
    f.btnSave->click();
    f.editComment->setText("附註");
    f.btnSave->click();
    f.DropUrls(Files({root}));
    f.btnSave->click();
    const std::vector<DialogCall> messages = e.dialogs.Calls("message");
    QCOMPARE(messages.size(), size_t{4});
    const QString texts[] = {"請輸入儲存的檔案名稱", "請輸入註解", "請指定圖片檔案",
                             "偽裝圖片加入PLOVA程式中"};
    for (size_t i = 0; i < 4; ++i) {
      QCOMPARE(messages[i].text, texts[i]);
      QCOMPARE(messages[i].caption, QString(i < 3 ? "儲存錯誤" : "製作完成"));
      QCOMPARE(messages[i].icon, i < 3 ? IconKind::Error : IconKind::Information);
    }
    const PluginLoad load = LoadPlugin(e.Plugins(), "Pics");
    QVERIFY(load.ok());
    QCOMPARE(load.plugin.Comment(), std::string("附註"));
    QCOMPARE(load.plugin.EntryCount(), 3);

    // Saving again asks first; No leaves the plugin as it was and says nothing more.
    const std::vector<uint8_t> saved = ReadFile(e.Plugins() + "Pics.KPG");
    e.dialogs.calls.clear();
    e.dialogs.yesNo = {false};
    f.btnClearList->click();
    f.DropUrls(Files({root + "/a.jpg"}));
    f.btnSave->click();
    QCOMPARE(e.dialogs.calls.size(), size_t{1});
    QCOMPARE(e.dialogs.calls[0].kind, QStringLiteral("yesno"));
    QCOMPARE(e.dialogs.calls[0].text, QStringLiteral("您要在上面簽名嗎？"));
    QCOMPARE(e.dialogs.calls[0].caption, QStringLiteral("儲存確認"));
    QCOMPARE(e.dialogs.calls[0].icon, IconKind::Question);
    QCOMPARE(ReadFile(e.Plugins() + "Pics.KPG"), saved);
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    // A refusal with a detail shows both in its one box, as plova-cli does.
    e.dialogs.calls.clear();
    f.editFileName->setText("a/b");
    f.btnSave->click();
    QCOMPARE(e.dialogs.calls.size(), size_t{1});
    QCOMPARE(e.dialogs.calls[0].text, QStringLiteral("a/b不是可以使用的檔名\n不是單一的檔名"));
    QCOMPARE(e.dialogs.calls[0].caption, QStringLiteral("儲存錯誤"));
  }

  void chooserLists_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("OK") << "ok"
                        << "my.set";
    QTest::newRow("double click") << "double"
                                  << "my.set";
    QTest::newRow("Cancel") << "cancel"
                            << "typed";
    QTest::newRow("OK without a choice") << "none"
                                         << "typed";
  }

  // The chooser lists the plugin folder's *.KPG in any letter case, without the extension.
  void chooserLists() {
    QFETCH(QString, how);
    QFETCH(QString, expected);
    TestEditor e;
    TformPlugin& f = e.form;
    f.editFileName->setText("typed");
    fs::create_directories(e.Plugins());
    for (const char* file : {"Cats.KPG", "my.set.kpg", "notes.txt"}) WriteFile(e.Plugins() + file, "x");
    bool seen = false;
    QStringList listed;
    WhenModal<TformPFile>(
        [&](TformPFile& chooser) {
          QCOMPARE(chooser.windowTitle(), QStringLiteral("ﾌﾟﾗｸﾞｲﾝﾌｧｲﾙ名一覧"));
          listed = Items(chooser.list1);
          const QRect cell = chooser.list1->visualItemRect(chooser.list1->item(1));
          // A double click is a click and then the second press.
          if (how != "none") QTest::mouseClick(chooser.list1->viewport(), Qt::LeftButton, {}, cell.center());
          if (how == "double") {
            QTest::mouseDClick(chooser.list1->viewport(), Qt::LeftButton, {}, cell.center());
            QVERIFY(!chooser.isVisible());
            return;
          }
          (how == "cancel" ? chooser.btnCancel : chooser.btnOK)->click();
        },
        &seen);
    f.btnRef->click();
    QVERIFY(seen);
    QCOMPARE(listed, QStringList({"Cats", "my.set"}));
    QCOMPARE(f.editFileName->text(), expected);
    QVERIFY(f.findChildren<TformPFile*>().isEmpty());
  }

  // Without a plugin folder there is nothing to choose from.
  void chooserWithoutFolder() {
    TestEditor e;
    e.form.btnRef->click();
    QCOMPARE(e.dialogs.calls.size(), size_t{1});
    QCOMPARE(e.dialogs.calls[0].text, QStringLiteral("找不到外掛程式資料夾"));
    QCOMPARE(e.dialogs.calls[0].caption, QStringLiteral("啟動錯誤"));
    QCOMPARE(e.dialogs.calls[0].icon, IconKind::Error);
  }

  // A plugin made on Windows has a Big5 name: it is shown decoded, and saving under the chosen
  // name replaces that very file.
  void chosenNameKeepsItsBytes() {
    TestEditor e(true);
    TformPlugin& f = e.form;
    fs::create_directories(e.Plugins());
    const std::string file = e.Plugins() + "\xBF\xDF.KPG";
    WriteFile(file, EncodePluginFile("old", {{"gif", {1}}}));
    bool seen = false;
    bool onTop = false;
    WhenModal<TformPFile>(
        [&](TformPFile& chooser) {
          onTop = chooser.windowFlags() & Qt::WindowStaysOnTopHint;
          CheckReadable(chooser);
          SaveShot(chooser, "plugin_chooser.png");
          chooser.list1->setCurrentRow(0);
          chooser.btnOK->click();
        },
        &seen);
    f.btnRef->click();
    QVERIFY(seen && onTop);
    QCOMPARE(f.editFileName->text(), QStringLiteral("貓"));
    f.editComment->setText("new");
    f.DropUrls(Files({PictureFolder(e.folder)}));
    e.dialogs.yesNo = {true};
    f.btnSave->click();
    QCOMPARE(e.dialogs.Calls("yesno").size(), size_t{1});
    QCOMPARE(ListPluginFiles(e.Plugins()), std::vector<std::string>{"\xBF\xDF.KPG"});
    QCOMPARE(LoadPluginFile(file, "x").plugin.Comment(), std::string("new"));
  }

  // btnPIN shows the editor modally, on top when the main window is, and the catalogue lists
  // what was saved as soon as the editor is closed.
  void btnPINRefreshesTheCatalogue() {
    TestWindow w;
    w.form->ShowTab(3);
    w.Find<QCheckBox>("checkStayOnTop1")->setChecked(true);
    const QString root = PictureFolder(w.folder);
    bool seen = false;
    bool onTop = false;
    WhenModal<TformPlugin>(
        [&](TformPlugin& editor) {
          onTop = editor.windowFlags() & Qt::WindowStaysOnTopHint;
          editor.editFileName->setText("Pics");
          editor.editComment->setText("made here");
          editor.DropUrls(Files({root}));
          editor.btnSave->click();
          editor.btnExit->click();
        },
        &seen);
    w.Find<QPushButton>("btnPIN")->click();
    QVERIFY(seen && onTop);
    QCOMPARE(w.dialogs->Calls("message").size(), size_t{1});
    QVERIFY(w.form->findChildren<TformPlugin*>().isEmpty());
    const auto* grid = w.Find<QTableWidget>("pluginInfo");
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("Pics"));
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("made here"));
    QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("3"));
  }
};

QTEST_MAIN(PluginEditorTest)
#include "plugin_editor_test.moc"
