// The re-split tab on the real widgets: ticked pieces made again from the tab's controls, the
// ticks going as the pieces are made, the three destinations, the split tab's subfolder rule,
// the password box and a refusal's box.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <map>
#include <vector>

#include "WindowTesting.h"
#include "app/RadioGroup.h"
#include "app/ReSplitJob.h"
#include "app/ReSplitPage.h"
#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "plugin/KpgFile.h"
#include "split/SplitPlain.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

using namespace plova;
using namespace plova::test;
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::vector<uint8_t>> FilesUnder(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path().string());
  }
  return files;
}

std::vector<int> Ticked(QListWidget* list) {
  std::vector<int> out;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() == Qt::Checked) out.push_back(i);
  }
  return out;
}

// A window on its re-split tab and a set of five pieces p000.pdf ... p004.pdf made by the split
// in tmp/set from tmp/src.bin.
struct ReSplitWindow {
// GCC 12 bug 105329: assigning a short literal to a std::string, once inlined, gives a bogus
// -Wrestrict in Release builds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  explicit ReSplitWindow(SplitRequest split = {}, const LoadedPlugin* plugin = nullptr) {
    fs::create_directory(setDir);
    source = PatternBytes(50000, 4);
    WriteFile(tmp / "src.bin", source);
    split.sourcePath = tmp / "src.bin";
    split.indexPath = setDir + "/set.KPX";
    split.splitBy = SplitBy::Count;
    split.pieceCountText = "5";
    split.namePrefix = "p";
    split.extensionPattern = "*.pdf";
    if (split.folderLimitText.empty()) split.folderLimitText = "2";
    ScriptedHost host;
    RuntimeRandom runtimeRandom(5);
    SetRandom setRandom;
    SplitContext ctx{host, runtimeRandom, setRandom, tmp / "data", HtmlReseed::Keep, {}};
    ctx.plugin = plugin;
    SplitOutputs out;
    if (plugin) {
      SplitDisguised(SplitMode::Full, split, ctx, out);
    } else {
      SplitPlain(SplitMode::Full, split, ctx, out);
    }
    if (host.reports.empty() || host.reports[0].caption != "分割結束") qFatal("the split failed");
    original = FilesUnder(setDir);

    w.form->ShowTab(1);
    list2 = w.Find<QListWidget>("list2");
    w.Find<QLineEdit>("editKPX2")->setText(QString::fromStdString(split.indexPath));
    w.Find<QLineEdit>("editSrc2")->setText(QString::fromStdString(split.sourcePath));
  }
#pragma GCC diagnostic pop

  void Tick(const std::vector<int>& pieces) {
    for (int i : pieces) list2->item(i)->setCheckState(Qt::Checked);
  }
  void Start() { QTest::mouseClick(w.Find<QPushButton>("btnStart1"), Qt::LeftButton); }
  QString Status() const { return w.form->StatusText(1); }

  TempDir tmp;
  std::string setDir = tmp / "set";
  std::vector<uint8_t> source;
  std::map<std::string, std::vector<uint8_t>> original;
  TestWindow w;
  QListWidget* list2 = nullptr;
};

}  // namespace

class ReSplitWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // Lost pieces 2 and 4 of a scrambled set are made again beside the index (the first choice),
  // byte for byte; their ticks are gone and the report is no error.
  void tickedPiecesAreMadeAgainAndUnticked() {
    SplitRequest split;
    split.scramble = true;
    ReSplitWindow r(split);
    QCOMPARE(r.list2->count(), 5);
    QVERIFY(r.w.Find<QRadioButton>("saveLocation2_2")->isChecked());
    fs::remove(r.setDir + "/p001.pdf");
    fs::remove(r.setDir + "/p003.pdf");
    r.Tick({1, 3});
    r.Start();
    QCOMPARE(r.Status(), QStringLiteral("2檔案制式標準再分割好了"));
    for (const DialogCall& box : r.w.dialogs->Calls("message")) QCOMPARE(box.icon, IconKind::Information);
    QVERIFY(Ticked(r.list2).empty());
    QVERIFY(FilesUnder(r.setDir) == r.original);
    QCOMPARE(r.w.form->tab2->reSplitJob().lastOutputs().writtenPieces, (std::vector<int>{1, 3}));
    QVERIFY(r.w.form->IsIdle());

    // 全選 ticks every piece, 全部解除 clears them.
    QPushButton* check = r.w.Find<QPushButton>("btnCheck");
    QCOMPARE(check->text(), QStringLiteral("全選"));
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(Ticked(r.list2), (std::vector<int>{0, 1, 2, 3, 4}));
    QTest::mouseClick(r.w.Find<QPushButton>("btnAllOff"), Qt::LeftButton);
    QVERIFY(Ticked(r.list2).empty());

    const QByteArray shots = qgetenv("PLOVA_SHOTS");
    if (!shots.isEmpty()) {
      QDir().mkpath(QString::fromLocal8Bit(shots));
      r.Tick({0, 2});
      QVERIFY(r.w.form->grab().save(QString::fromLocal8Bit(shots) + "/resplit_tab.png"));
    }
  }

  // A failure part-way: the piece made before it is unticked, the ticks left are what is still
  // to be made, and the error has its box.
  void afterAFailureTheTicksShowWhatIsLeft() {
    ReSplitWindow r;
    fs::remove(r.setDir + "/p000.pdf");
    fs::remove(r.setDir + "/p002.pdf");
    fs::create_directory(r.setDir + "/p002.pdf");  // in the way of piece 3
    r.Tick({0, 2, 4});
    r.Start();
    const QString text = QString::fromStdString(r.setDir + "/p002.pdf無法開啟");
    QCOMPARE(r.Status(), text);
    const auto boxes = r.w.dialogs->Calls("message");
    QCOMPARE(boxes.size(), size_t{1});
    QCOMPARE(boxes[0].text, text);
    QCOMPARE(boxes[0].caption, QStringLiteral("再分割錯誤"));
    QCOMPARE(boxes[0].icon, IconKind::Error);
    QCOMPARE(Ticked(r.list2), (std::vector<int>{2, 4}));
    QVERIFY(ReadFile(r.setDir + "/p000.pdf") == r.original.at("p000.pdf"));
  }

  // The other two destinations: the folder in editDest2, and the source's folder.
  void destinationsByTheRadioButtons() {
    ReSplitWindow r;
    fs::create_directory(r.tmp / "dest");
    r.w.Find<QRadioButton>("saveLocation2_1")->setChecked(true);
    r.w.Find<QLineEdit>("editDest2")->setText(QString::fromStdString(r.tmp / "dest"));
    r.Tick({1});
    r.Start();
    QCOMPARE(r.Status(), QStringLiteral("1檔案制式標準再分割好了"));
    QVERIFY(ReadFile(r.tmp / "dest/p001.pdf") == r.original.at("p001.pdf"));

    r.w.Find<QRadioButton>("saveLocation2_3")->setChecked(true);
    r.Tick({4});
    r.Start();
    QCOMPARE(r.Status(), QStringLiteral("1檔案制式標準再分割好了"));
    QVERIFY(ReadFile(r.tmp / "p004.pdf") == r.original.at("p004.pdf"));
  }

  // checkDir2 places the pieces by the split tab's subfolder rule: by count 2, counting from 1.
  void subfoldersFromTheSplitTab() {
    SplitRequest split;
    split.useSubfolders = true;
    split.folderLimit = FolderLimit::PieceCount;
    split.subfolderNaming = SubfolderNaming::Digits1From1;
    ReSplitWindow r(split);
    QVERIFY(r.original.count("3/p004.pdf"));
    fs::remove_all(r.setDir + "/2");
    fs::remove(r.setDir + "/3/p004.pdf");
    r.w.Find<QCheckBox>("checkDir1")->setChecked(true);
    r.w.Find<RadioGroup>("modeDirKind1")->setItemIndex(1);
    r.w.Find<QLineEdit>("sizeD1")->setText(QStringLiteral("2"));
    r.w.Find<RadioGroup>("modeSubDir1")->setItemIndex(3);
    r.w.Find<QCheckBox>("checkDir2")->setChecked(true);
    r.Tick({2, 3, 4});
    r.Start();
    QCOMPARE(r.Status(), QStringLiteral("3檔案制式標準再分割好了"));
    QVERIFY(FilesUnder(r.setDir) == r.original);
  }

  // A protected set asks in the password box; a disguised set takes the pictures of the window's
  // plugin.
  void passwordBoxAndPlugin() {
    std::vector<KpgEntry> entries = {{"png", PatternBytes(300, 1)}, {"jpg", PatternBytes(500, 2)}};
    PluginLoad load = LoadPluginBytes(EncodePluginFile("pictures", entries), "flowers");
    QVERIFY(load.ok());
    SplitRequest split;
    split.scramble = true;
    split.password = "key";
    split.pluginName = "flowers";
    ReSplitWindow r(split, &load.plugin);
    r.w.form->loadedPlugin() = load.plugin;
    r.w.form->SetCurrentPluginName("flowers");
    fs::remove(r.setDir + "/p003.jpg");
    r.w.dialogs->inputs = {QStringLiteral("key")};
    r.Tick({3});
    r.Start();
    QCOMPARE(r.Status(), QStringLiteral("1檔案制式標準再分割好了"));
    const auto asked = r.w.dialogs->Calls("input");
    QCOMPARE(asked.size(), size_t{1});
    QCOMPARE(asked[0].caption, QStringLiteral("密碼輸入"));
    QCOMPARE(asked[0].text, QStringLiteral("請輸入密碼"));
    QCOMPARE(asked[0].name, QString());
    QVERIFY(FilesUnder(r.setDir) == r.original);

    // Cancelled, nothing is made.
    fs::remove(r.setDir + "/p003.jpg");
    r.w.dialogs->inputs = {std::nullopt};
    r.Tick({3});
    r.Start();
    QCOMPARE(r.Status(), QStringLiteral("已中斷"));
    QVERIFY(!fs::exists(r.setDir + "/p003.jpg"));
    QCOMPARE(Ticked(r.list2), std::vector<int>{3});
  }
};

QTEST_MAIN(ReSplitWindowTest)
#include "resplit_window_test.moc"
