// The plugin catalogue of the settings tab on the real widgets: the grid filled from the plugin
// folder, the choice and loading of a plugin, and taking its pictures out again.
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "WindowTesting.h"
#include "app/SettingsPage.h"
#include "plugin/KpgFile.h"

using namespace plova;
using namespace plova::test;

namespace {

const std::vector<KpgEntry> kCatsPictures = {
    {"jpg", PatternBytes(1, 1)}, {"png", PatternBytes(1025, 2)}, {"", PatternBytes(2048, 3)}};

std::string PluginDir(const TestWindow& w) { return w.folder / "PLUGINS"; }

void MakePlugin(const TestWindow& w, const std::string& file, const std::string& comment,
                const std::vector<KpgEntry>& entries) {
  std::filesystem::create_directories(PluginDir(w));
  const PluginWrite written = WritePluginFile(PluginDir(w) + "/" + file, comment, entries);
  if (!written.ok()) qFatal("fixture plugin %s: %s", file.c_str(), written.detail.c_str());
}

// A catalogue on the settings tab: Alpha, a file with a wrong signature, Cats, and a plugin
// whose header reads but which has no entries.
void MakeFolder(const TestWindow& w) {
  MakePlugin(w, "Alpha.KPG", "first", {{"gif", PatternBytes(10)}});
  WriteFile(PluginDir(w) + "/Bad.KPG", std::string("KPX\0\1\0\0\0", 8) + std::string(20, 'x'));
  MakePlugin(w, "Cats.KPG", "\xBF\xDF", kCatsPictures);
  MakePlugin(w, "Empty.kpg", "", {{"jpg", PatternBytes(5)}});
  std::vector<uint8_t> bytes = ReadFile(PluginDir(w) + "/Empty.kpg");
  bytes[4] = 0;  // entryCount
  WriteFile(PluginDir(w) + "/Empty.kpg", bytes);
}

QStringList RowTexts(const QTableWidget* grid, int row) {
  QStringList cells;
  for (int c = 0; c < grid->columnCount(); ++c) {
    const QTableWidgetItem* item = grid->item(row, c);
    cells << (item ? item->text() : QString());
  }
  return cells;
}

void ClickRow(QTableWidget* grid, int row, int column = 0) {
  const QRect cell = grid->visualRect(grid->model()->index(row, column));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

int HighlightedRow(const QTableWidget* grid) {
  const QList<QTableWidgetSelectionRange> ranges = grid->selectedRanges();
  if (ranges.size() != 1 || ranges[0].rowCount() != 1) return -1;
  return ranges[0].topRow();
}

}  // namespace

class PluginCatalogueTest : public QObject {
  Q_OBJECT
 private slots:
  void gridWithoutPluginFolder() {
    TestWindow w;
    auto* grid = w.Find<QTableWidget>("pluginInfo");
    w.form->ShowTab(3);
    QCOMPARE(grid->columnCount(), 4);
    const QStringList captions = {"檔名", "附註等", "資料", "資料大小"};
    for (int c = 0; c < 4; ++c) QCOMPARE(grid->horizontalHeaderItem(c)->text(), captions[c]);
    for (int c = 0; c < 3; ++c) QCOMPARE(grid->columnWidth(c), (std::array{97, 300, 31})[c]);
    QVERIFY(grid->columnWidth(3) >= 93);
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(RowTexts(grid, 0), QStringList({"", "", "", ""}));
    QVERIFY(w.dialogs->calls.empty());

    // The empty row names the file ".KPG", which is not there.
    ClickRow(grid, 0);
    const auto messages = w.dialogs->Calls("message");
    QCOMPARE(messages.size(), size_t{1});
    QCOMPARE(messages[0].text, QStringLiteral("無法開啟"));
    QCOMPARE(messages[0].caption, QStringLiteral("外掛檔案讀取錯誤"));
    QCOMPARE(messages[0].icon, IconKind::Error);
    QVERIFY(!w.form->loadedPlugin().IsLoaded());
  }

  void rowsOfTheListedPlugins() {
    TestWindow w;
    MakeFolder(w);
    MakePlugin(w, "my.set.KPG", "two\tlines", {{"jpg", PatternBytes(2048)}, {"jpg", PatternBytes(2048)}});
    auto* grid = w.Find<QTableWidget>("pluginInfo");
    w.form->ShowTab(3);
    // Bad.KPG gets no row and leaves no gap.
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(RowTexts(grid, 0), QStringList({"Alpha", "first", "1", "1KB～1KB"}));
    QCOMPARE(RowTexts(grid, 1), QStringList({"Cats", "貓", "3", "1KB～2KB"}));
    QCOMPARE(RowTexts(grid, 2), QStringList({"Empty", "", "0", "1KB～1KB"}));
    QCOMPARE(RowTexts(grid, 3), QStringList({"my.set", "two?lines", "2", "2KB～2KB"}));
    QVERIFY(!w.form->loadedPlugin().IsLoaded());
    QCOMPARE(HighlightedRow(grid), -1);
    QVERIFY(w.dialogs->calls.empty());

    // Plugins removed while the program runs leave one empty row behind.
    std::filesystem::remove_all(PluginDir(w));
    w.form->ShowTab(3);
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(RowTexts(grid, 0), QStringList({"", "", "", ""}));
  }

  void choosingARowLoadsIt() {
    TestWindow w;
    MakeFolder(w);
    MakePlugin(w, "my.set.KPG", "", {{"jpg", PatternBytes(7)}});
    auto* grid = w.Find<QTableWidget>("pluginInfo");
    w.form->ShowTab(3);

    ClickRow(grid, 1, 2);
    QCOMPARE(w.form->CurrentPluginName(), std::string("Cats"));
    QVERIFY(w.form->loadedPlugin().IsLoaded());
    QCOMPARE(w.form->loadedPlugin().EntryCount(), 3);
    QCOMPARE(HighlightedRow(grid), 1);

    // By keyboard too; the name keeps its inner dot.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(w.form->CurrentPluginName(), std::string("my.set"));
    QCOMPARE(PluginEntrySize(w.form->loadedPlugin(), 0), std::optional<int32_t>(7));

    // A header that reads but no entries: listed, refused when chosen, the name still taken.
    w.dialogs->calls.clear();
    ClickRow(grid, 2);
    QCOMPARE(w.form->CurrentPluginName(), std::string("Empty"));
    QVERIFY(!w.form->loadedPlugin().IsLoaded());
    auto messages = w.dialogs->Calls("message");
    QCOMPARE(messages.size(), size_t{1});
    QCOMPARE(messages[0].text, QStringLiteral("Empty不是外掛檔案"));
    QCOMPARE(messages[0].caption, QStringLiteral("外掛檔案讀取錯誤"));
    QCOMPARE(messages[0].icon, IconKind::Error);
    // Shown as a box only: the status bar is not the plugin's.
    QVERIFY(w.form->StatusText(1) != messages[0].text);

    // A click on the row already chosen loads it again: once mended, it is taken.
    MakePlugin(w, "Empty.kpg", "", {{"gif", PatternBytes(5)}});
    ClickRow(grid, 2);
    QCOMPARE(w.dialogs->Calls("message").size(), size_t{1});
    QVERIFY(w.form->loadedPlugin().IsLoaded());
    QCOMPARE(PluginEntrySize(w.form->loadedPlugin(), 0), std::optional<int32_t>(5));
  }

  void rememberedPluginIsReloaded() {
    TestWindow w;
    MakeFolder(w);
    auto* grid = w.Find<QTableWidget>("pluginInfo");
    // Whatever the letter case of the saved name.
    w.form->SetCurrentPluginName("cats");
    w.form->ShowTab(3);
    QVERIFY(w.form->loadedPlugin().IsLoaded());
    QCOMPARE(w.form->loadedPlugin().EntryCount(), 3);
    QCOMPARE(HighlightedRow(grid), 1);
    QCOMPARE(w.form->CurrentPluginName(), std::string("cats"));

    // Each return to the tab reads the file afresh.
    MakePlugin(w, "Cats.KPG", "", {{"jpg", PatternBytes(4)}});
    w.form->ShowTab(0);
    w.form->ShowTab(3);
    QCOMPARE(w.form->loadedPlugin().EntryCount(), 1);

    // Gone from the folder: nothing loaded, nothing said, the name kept for later.
    std::filesystem::remove(PluginDir(w) + "/Cats.KPG");
    w.form->ShowTab(3);
    QVERIFY(!w.form->loadedPlugin().IsLoaded());
    QCOMPARE(HighlightedRow(grid), -1);
    QCOMPARE(w.form->CurrentPluginName(), std::string("cats"));
    QVERIFY(w.dialogs->Calls("message").empty());

    // A remembered plugin that no longer loads is reported when the catalogue reloads it.
    w.form->SetCurrentPluginName("EMPTY");
    w.form->ShowTab(3);
    QVERIFY(!w.form->loadedPlugin().IsLoaded());
    const auto messages = w.dialogs->Calls("message");
    QCOMPARE(messages.size(), size_t{1});
    QCOMPARE(messages[0].text, QStringLiteral("EMPTY不是外掛檔案"));
  }

  void extractionWritesEveryPicture() {
    TestWindow w;
    MakeFolder(w);
    const std::string out = w.folder / "out";
    std::filesystem::create_directory(out);
    w.form->SetCurrentPluginName("Cats");
    w.form->ShowTab(3);
    QVERIFY(w.form->loadedPlugin().IsLoaded());

    w.dialogs->folders.push_back(QString::fromStdString(out));
    w.dialogs->yesNo.push_back(true);
    w.Find<QPushButton>("btnGetPic")->click();

    const auto chooser = w.dialogs->Calls("folder");
    QCOMPARE(chooser.size(), size_t{1});
    QCOMPARE(chooser[0].text, QStringLiteral("請指定要輸出的目錄位置"));
    QCOMPARE(chooser[0].folder, QString::fromStdString(w.form->dataFolder()));
    const auto question = w.dialogs->Calls("yesno");
    QCOMPARE(question.size(), size_t{1});
    QCOMPARE(question[0].text, QString::fromStdString(out) + QStringLiteral("/ 內要取出資料嗎?"));
    QCOMPARE(question[0].caption, QStringLiteral("資料取出檢查"));
    QCOMPARE(question[0].icon, IconKind::Information);

    const char* names[] = {"Cats_00000.jpg", "Cats_00001.png", "Cats_00002."};
    for (size_t i = 0; i < 3; ++i) QCOMPARE(ReadFile(out + "/" + names[i]), kCatsPictures[i].data);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(out), {}), 3);
    const auto done = w.dialogs->Calls("message");
    QCOMPARE(done.size(), size_t{1});
    QCOMPARE(done[0].text, QStringLiteral("全部資料標準取出完成"));
    QCOMPARE(done[0].caption, QStringLiteral("資料取出結束"));
    QCOMPARE(done[0].icon, IconKind::Information);

    // Without boxes for outcomes a success says nothing at all; existing pictures are replaced.
    WriteFile(out + "/Cats_00000.jpg", std::string("old"));
    w.Find<QCheckBox>("checkMessageBox1")->setChecked(false);
    const QString status = w.form->StatusText(1);
    w.dialogs->calls.clear();
    w.dialogs->folders.push_back(QString::fromStdString(out + "/"));
    w.dialogs->yesNo.push_back(true);
    w.Find<QPushButton>("btnGetPic")->click();
    QCOMPARE(w.dialogs->Calls("yesno")[0].text,
             QString::fromStdString(out) + QStringLiteral("/ 內要取出資料嗎?"));
    QCOMPARE(ReadFile(out + "/Cats_00000.jpg"), kCatsPictures[0].data);
    QVERIFY(w.dialogs->Calls("message").empty());
    QCOMPARE(w.form->StatusText(1), status);
  }

  void extractionAsksFirst() {
    TestWindow w;
    MakeFolder(w);
    const std::string out = w.folder / "out";
    std::filesystem::create_directory(out);
    auto* button = w.Find<QPushButton>("btnGetPic");
    w.form->ShowTab(3);

    // No plugin loaded: refused before any question.
    button->click();
    auto messages = w.dialogs->Calls("message");
    QCOMPARE(messages.size(), size_t{1});
    QCOMPARE(messages[0].text, QStringLiteral("請指定取出外掛的資料"));
    QCOMPARE(messages[0].caption, QStringLiteral("取出資料錯誤"));
    QCOMPARE(messages[0].icon, IconKind::Error);
    QVERIFY(w.dialogs->Calls("folder").empty());

    w.form->SetCurrentPluginName("Cats");
    w.form->ShowTab(3);
    w.dialogs->calls.clear();
    // Cancelling the chooser stops silently; "No" to the question writes nothing.
    w.dialogs->folders.push_back(std::nullopt);
    button->click();
    QVERIFY(w.dialogs->Calls("yesno").empty());
    w.dialogs->folders.push_back(QString::fromStdString(out));
    w.dialogs->yesNo.push_back(false);
    button->click();
    QCOMPARE(w.dialogs->Calls("yesno").size(), size_t{1});
    QVERIFY(std::filesystem::is_empty(out));
    QVERIFY(w.dialogs->Calls("message").empty());

    // A folder that cannot take the pictures.
    const std::string missing = w.folder / "missing";
    w.dialogs->folders.push_back(QString::fromStdString(missing));
    w.dialogs->yesNo.push_back(true);
    button->click();
    messages = w.dialogs->Calls("message");
    QCOMPARE(messages.size(), size_t{1});
    // The system's reason follows, in the window as on the console.
    QCOMPARE(messages[0].text, QString::fromStdString(missing) + QStringLiteral("/ 沒辦法輸出: 沒有這個檔案或資料夾"));
    QCOMPARE(messages[0].caption, QStringLiteral("取出資料錯誤"));
    QCOMPARE(messages[0].icon, IconKind::Error);
    QVERIFY(!std::filesystem::exists(missing));
  }
};

QTEST_MAIN(PluginCatalogueTest)
#include "plugin_catalogue_test.moc"
