// The settings file on the real window: every option, the window's position and the active tab
// written at close and restored by the next start, the load rules of each key, the protected
// password keys, and closing when the file cannot be written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "ScriptedDialogs.h"
#include "app/MainWindow.h"
#include "app/RadioGroup.h"
#include "app/SettingsFile.h"
#include "app/SettingsPage.h"
#include "platform/IniFile.h"
#include "platform/Secrets.h"
#include "plugin/KpgFile.h"
#include "support/TempDir.h"

using namespace plova;
using namespace plova::test;

namespace {

// One run of the program on a data folder that outlives it, so that the next run reads what
// this one wrote.
struct Run {
  Run(const std::string& data, const std::string& keys) {
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    form = std::make_unique<TformMain>(std::move(scripted), AppFolders{data + "/", keys});
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) qWarning("window not exposed");
  }

  // The user's way out: 結束.
  void End() {
    form->findChild<QPushButton*>(QStringLiteral("btnEnd1"))->click();
    QVERIFY(!form->isVisible());
  }

  // The message boxes shown so far.
  QStringList Messages() const {
    QStringList texts;
    for (const DialogCall& c : dialogs->Calls("message")) texts << c.text;
    return texts;
  }

  ScriptedDialogs* dialogs;
  std::unique_ptr<TformMain> form;
};

QWidget* Control(const TformMain& form, const QString& name) {
  QWidget* w = form.findChild<QWidget*>(name);
  if (w == nullptr) qFatal("no control %s", qPrintable(name));
  return w;
}

// What a control shows, as one text: "tab" and "pos" are the active tab and the window's
// position; "name.enabled" and "name.visible" the control's state; otherwise an edit's text, a
// radio group's item index, a check box's or radio button's 0/1, a drop-down's index, an editable
// combo box's text, a label's text, a spin box's value.
QString State(const TformMain& form, const QString& what) {
  if (what == QLatin1String("tab")) return QString::number(form.page1->currentIndex());
  if (what == QLatin1String("pos")) return QStringLiteral("%1,%2").arg(form.x()).arg(form.y());
  const QStringList parts = what.split(QLatin1Char('.'));
  QWidget* w = Control(form, parts[0]);
  if (parts.size() > 1) {
    return QString::number(parts[1] == QLatin1String("enabled") ? w->isEnabled() : w->isVisible());
  }
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* group = qobject_cast<RadioGroup*>(w)) return QString::number(group->itemIndex());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return QString::number(button->isChecked());
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    return combo->isEditable() ? combo->currentText() : QString::number(combo->currentIndex());
  }
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* spin = qobject_cast<QSpinBox*>(w)) return QString::number(spin->value());
  qFatal("no state for %s", qPrintable(what));
}

// Changes a control as State reads it.
void Set(TformMain& form, const QString& what, const QString& value) {
  if (what == QLatin1String("tab")) return form.page1->setCurrentIndex(value.toInt());
  if (what == QLatin1String("pos")) {
    const QStringList xy = value.split(QLatin1Char(','));
    return form.move(xy[0].toInt(), xy[1].toInt());
  }
  QWidget* w = Control(form, what);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->setText(value);
  if (auto* group = qobject_cast<RadioGroup*>(w)) return group->setItemIndex(value.toInt());
  if (auto* button = qobject_cast<QAbstractButton*>(w))
    return button->setChecked(value == QLatin1String("1"));
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    return combo->isEditable() ? combo->setEditText(value) : combo->setCurrentIndex(value.toInt());
  }
  if (auto* spin = qobject_cast<QSpinBox*>(w)) return spin->setValue(value.toInt());
  qFatal("cannot set %s", qPrintable(what));
}

// Every stored control with a value unlike its first-start state.
struct Stored {
  const char* control;
  const char* value;
};
const Stored kEveryKey[] = {
    {"pos", "40,30"},
    {"tab", "2"},
    {"sizeF1", "12"},
    {"sizeT1", "345"},
    {"fileExt1", "*.bin"},
    {"password1", "秘密 one"},
    {"editComment1", "附註 text"},
    {"modeSplit1", "3"},
    {"checkDir1", "0"},
    {"checkExt1", "1"},
    {"checkExtRnd1", "1"},
    {"checkDirPriority1", "1"},
    {"checkCRC1", "1"},
    {"checkHTML1", "1"},
    {"modeDirKind1", "1"},
    {"sizeD1", "45"},
    {"modeSubDir1", "4"},
    {"modeKind1", "1"},
    {"checkSyncKPXName1", "1"},
    {"sepUnit1", "2"},
    {"modeSplitPtn1", "1"},
    {"splitNum1", "7"},
    {"saveLocation2_3", "1"},
    {"checkDir2", "1"},
    {"saveLocation1", "1"},
    {"checkAttr1", "1"},
    {"checkOnlyNG", "0"},
    {"checkSortList", "1"},
    {"modeSubDir3", "0"},  // the earlier first-start value, kept when it was saved
    {"checkDispSizeErr", "1"},
    {"checkDelErrFile", "1"},
    {"checkAutoCombo", "1"},
    {"checkChangeFileName", "1"},
    {"password3", "join 密碼"},
    {"checkMessageBox1", "0"},
    {"checkPlugin1", "1"},
    {"checkPluginSelect1", "0"},
    {"checkEmbed1", "1"},
    {"checkSepWrite1", "1"},
    {"checkCRCCheck1", "1"},
    {"checkStayOnTop1", "1"},
    {"checkAutoDelete1", "1"},
    {"checkTrashBox", "1"},
    {"checkRecovery1", "1"},
    {"recoveryPercent1", "25"},
    {"checkSha256List1", "1"},
};

// The controls whose state the settings decide, with the reactions that follow them.
const char* const kRestored[] = {
    "tab",
    "sizeF1",
    "sizeT1",
    "fileExt1",
    "password1",
    "editComment1",
    "modeSplit1",
    "checkDir1",
    "checkExt1",
    "checkExtRnd1",
    "checkDirPriority1",
    "checkCRC1",
    "checkHTML1",
    "modeDirKind1",
    "editKPX1",
    "sizeD1",
    "modeSubDir1",
    "modeKind1",
    "checkSyncKPXName1",
    "sepUnit1",
    "modeSplitPtn1",
    "splitNum1",
    "editDest2",
    "saveLocation2_1",
    "saveLocation2_2",
    "saveLocation2_3",
    "checkDir2",
    "editDest3",
    "saveLocation1",
    "saveLocation2",
    "checkAttr1",
    "checkOnlyNG",
    "checkSortList",
    "modeSubDir3",
    "checkDispSizeErr",
    "checkDelErrFile",
    "checkAutoCombo",
    "checkChangeFileName",
    "password3",
    "checkMessageBox1",
    "checkPlugin1",
    "checkPluginSelect1",
    "checkEmbed1",
    "checkSepWrite1",
    "checkCRCCheck1",
    "checkStayOnTop1",
    "checkAutoDelete1",
    "checkHistory",
    "checkTrashBox",
    "checkRecovery1",
    "recoveryPercent1",
    "checkSha256List1",
    "sizeD1.enabled",
    "splitNum1.visible",
    "sizeF1.visible",
    "Label5",
    "btnDelFile1.visible",
    "checkPluginSelect1.enabled",
    "btnCheck.visible",
    "recoveryPercent1.enabled",
};

void MakePlugin(const std::string& data, const std::string& file) {
  std::filesystem::create_directories(data + "/PLUGINS");
  const PluginWrite written = WritePluginFile(data + "/PLUGINS/" + file, "test", {{"jpg", PatternBytes(40)}});
  if (!written.ok()) qFatal("fixture plugin %s: %s", file.c_str(), written.detail.c_str());
}

bool Contains(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

class SettingsFileTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> dir_;
  std::string data_;
  std::string keys_;

  std::string Ini() const { return SettingsFile(data_ + "/"); }
  std::unique_ptr<Run> Start() const { return std::make_unique<Run>(data_, keys_); }

 private slots:
  void init() {
    dir_ = std::make_unique<TempDir>();
    data_ = *dir_ / "data";
    keys_ = *dir_ / "keys";
    std::filesystem::create_directory(data_);
  }
  void cleanup() {
    chmod(data_.c_str(), 0700);
    dir_.reset();
  }

  // A first start reads no file and shows the first-start state; its close writes every key,
  // in order, with the first-start values.
  void firstCloseWritesEveryKeyInOrder() {
    auto run = Start();
    run->form->move(40, 30);
    const QSize size = run->form->size();
    run->End();
    // Named after the program: this test's own binary here.
    QCOMPARE(Ini(), data_ + "/" +
                        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString() + ".INI");
    const std::string expected =
        "[System]\r\nLeft=40\r\nTop=30\r\nWidth=" + std::to_string(size.width()) +
        "\r\nHeight=" + std::to_string(size.height()) + "\r\ntab=0\r\n\r\n"
        "[tab1]\r\nsizeF=0\r\nsizeT=250\r\nfileExt=*.pdf\r\npassword=\r\ncomment=\r\nsplit=0\r\ncheckDir="
        "1\r\n"
        "checkExt=0\r\ncheckExtRnd=0\r\ncheckDirPriority=0\r\ncheckCRC=0\r\ncheckHTML=0\r\nmodeDirKind=0\r\n"
        "editKPX=\r\nsizeDir=30\r\nmodeSubDir=0\r\nmodeKind=0\r\ncheckSyncKPX=0\r\nsepUnit=1\r\nsplitPtn="
        "0\r\n"
        "splitNum=1\r\n\r\n"
        "[tab2]\r\ndestDir=\r\nsaveLoc=1\r\ncheckDir=0\r\n\r\n"
        "[tab3]\r\ndestDir=\r\nsaveLoc=0\r\nattr=0\r\nOnlyNG=1\r\nSortList=0\r\nSubDir=1\r\nDispSizeErr=0\r\n"
        "DelErrorFile=0\r\nautoCombo=0\r\nchangeFileName=0\r\npassword=\r\n\r\n"
        "[tab4]\r\nmsg=1\r\nembed=0\r\nsepwrite=0\r\ncrccheck=0\r\nstayontop=0\r\nautodel=0\r\nhistory=0\r\n"
        "trashbox=0\r\nrecovery=0\r\nrecoverypercent=10\r\nsha256list=1\r\nlanguage=0\r\n\r\n"
        "[plugin]\r\nuse=0\r\nselect=1\r\nname=\r\n";
    QCOMPARE(ReadTextFile(Ini()), expected);
  }

  // Every key survives 結束 and a new start, with the reactions of the restored controls; the
  // texts that are not kept start empty; the remembered index folder serves the file named on
  // the command line, which is taken up after the settings.
  void everyKeySurvivesARestart() {
    MakePlugin(data_, "Cats.KPG");
    const QString kpxFolder = QString::fromStdString(*dir_ / "kpx");
    std::filesystem::create_directory(kpxFolder.toStdString());
    QStringList expected;
    {
      auto run = Start();
      TformMain& f = *run->form;
      for (const Stored& s : kEveryKey) Set(f, s.control, QString::fromUtf8(s.value));
      Set(f, "editKPX1", kpxFolder + "/old.KPX");
      Set(f, "editDest2", "/somewhere/d2");
      Set(f, "editDest3", "/somewhere/d3");
      for (const char* unkept : {"editSrc1", "fileF1", "editSrc2", "changeFileName"}) Set(f, unkept, "x");
      f.SetCurrentPluginName("Cats");
      f.tab4->LoadPlugin();
      QVERIFY(f.loadedPlugin().IsLoaded());
      for (const char* c : kRestored) {
        // The index location is remembered as its folder.
        expected << (c == std::string_view("editKPX1") ? kpxFolder + "/" : State(f, c));
      }
      run->End();
      QVERIFY2(!f.loadedPlugin().IsLoaded(), "the plugin is released at close");
    }
    const std::string file = ReadTextFile(Ini());
    QVERIFY2(!Contains(file, "秘密") && !Contains(file, "join"), "no password in the clear");
    QVERIFY(Contains(file, "\r\npassword=PLOVA-SEALED:"));

    auto run = Start();
    TformMain& f = *run->form;
    QCOMPARE(State(f, "pos"), QStringLiteral("40,30"));
    for (qsizetype i = 0; i < expected.size(); ++i) {
      QCOMPARE(kRestored[i] + (": " + State(f, kRestored[i])), kRestored[i] + (": " + expected[i]));
    }
    QVERIFY(f.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(f.CurrentPluginName(), std::string("Cats"));
    QVERIFY(f.loadedPlugin().IsLoaded());
    for (const char* unkept : {"editSrc1", "fileF1", "editSrc2", "changeFileName", "editKPX2", "editKPX3"})
      QCOMPARE(State(f, unkept), QString());
    // Neither the restored checkEmbed1 nor the plugin shows a box.
    QCOMPARE(run->Messages(), QStringList());

    f.TakeCommandLineFile(QStringLiteral("/elsewhere/movie.avi"));
    QCOMPARE(State(f, "editKPX1"), kpxFolder + "/movie.KPX");
  }

  // One stored value at a time against what the window then shows.
  void loadRules_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    struct Row {
      const char* name;
      const char* file;
      const char* control;
      const char* shown;
    } rows[] = {
        {"Left -5 ignored", "[System]\nLeft=-5\nTop=-1\n", "pos", "*,*"},
        {"Left -5, Top kept", "[System]\nLeft=-5\nTop=44\n", "pos", "*,44"},
        {"tab 3", "[System]\ntab=3\n", "tab", "3"},
        {"tab 4 ignored", "[System]\ntab=4\n", "tab", "0"},
        {"tab -1 ignored", "[System]\ntab=-1\n", "tab", "0"},
        {"sizeF 0 empty", "[tab1]\nsizeF=0\n", "sizeF1", ""},
        {"sizeF negative empty", "[tab1]\nsizeF=-3\n", "sizeF1", ""},
        {"sizeF not a number", "[tab1]\nsizeF=12abc\n", "sizeF1", ""},
        {"sizeT 0 empty", "[tab1]\nsizeT=0\n", "sizeT1", ""},
        {"sizeT missing", "[tab1]\n", "sizeT1", "250"},
        {"sizeDir 0 shows 30", "[tab1]\nsizeDir=0\n", "sizeD1", "30"},
        {"sizeDir 7", "[tab1]\nsizeDir=7\n", "sizeD1", "7"},
        {"splitNum 0", "[tab1]\nsplitNum=0\n", "splitNum1", "0"},
        {"splitNum negative", "[tab1]\nsplitNum=-2\n", "splitNum1", "-2"},
        {"sepUnit 3 is KByte", "[tab1]\nsepUnit=3\n", "sepUnit1", "1"},
        {"sepUnit -1 is KByte", "[tab1]\nsepUnit=-1\n", "sepUnit1", "1"},
        {"sepUnit 0", "[tab1]\nsepUnit=0\n", "sepUnit1", "0"},
        {"split negative: first", "[tab1]\nsplit=-4\n", "modeSplit1", "0"},
        {"split past end: last", "[tab1]\nsplit=9\n", "modeSplit1", "3"},
        {"modeSubDir past end", "[tab1]\nmodeSubDir=99\n", "modeSubDir1", "5"},
        {"modeKind negative", "[tab1]\nmodeKind=-1\n", "modeKind1", "0"},
        {"SubDir past end", "[tab3]\nSubDir=7\n", "modeSubDir3", "3"},
        {"modeDirKind past end", "[tab1]\nmodeDirKind=5\n", "modeDirKind1", "1"},
        {"modeDirKind negative: none", "[tab1]\nmodeDirKind=-1\n", "modeDirKind1", "-1"},
        {"splitPtn past end", "[tab1]\nsplitPtn=3\n", "modeSplitPtn1", "1"},
        {"splitPtn negative: none", "[tab1]\nsplitPtn=-1\n", "modeSplitPtn1", "-1"},
        {"checkDir any non-zero", "[tab1]\ncheckDir=0\n[tab2]\ncheckDir=-7\n", "checkDir2", "1"},
        {"tab2 saveLoc 0", "[tab2]\nsaveLoc=0\n", "saveLocation2_1", "1"},
        {"tab2 saveLoc 2", "[tab2]\nsaveLoc=2\n", "saveLocation2_3", "1"},
        {"tab2 saveLoc 5: none", "[tab2]\nsaveLoc=5\n", "saveLocation2_2", "0"},
        {"tab3 saveLoc non-zero", "[tab3]\nsaveLoc=7\n", "saveLocation1", "1"},
        {"tab3 saveLoc 0", "[tab3]\nsaveLoc=0\n", "saveLocation2", "1"},
        {"destDir named like its box", "[tab2]\ndestDir=editDest2\n", "editDest2", ""},
        {"tab3 destDir named like its box", "[tab3]\ndestDir=editDest3\n", "editDest3", ""},
        {"tab3 destDir", "[tab3]\ndestDir=/d/3\n", "editDest3", "/d/3"},
        {"editKPX without priority", "[tab1]\ncheckDirPriority=0\neditKPX=/k/\n", "editKPX1", ""},
        {"editKPX gets a separator", "[tab1]\ncheckDirPriority=1\neditKPX=/k\n", "editKPX1", "/k/"},
        {"older Big5 comment", "[tab1]\ncomment=\xA4\xA4\xA4\xE5\n", "editComment1", "中文"},
        {"msg off", "[tab4]\nmsg=0\n", "checkMessageBox1", "0"},
        // Reactions of the restored controls.
        {"checkDir off locks sizeD1", "[tab1]\ncheckDir=0\n", "sizeD1.enabled", "0"},
        {"by count shows splitNum1", "[tab1]\nsplitPtn=1\n", "splitNum1.visible", "1"},
        {"by count hides sizeF1", "[tab1]\nsplitPtn=1\n", "sizeF1.visible", "0"},
        {"by count captions", "[tab1]\nsplitPtn=1\n", "labelSize1", "分割數目"},
        {"by folder count", "[tab1]\nmodeDirKind=1\n", "Label5", "個"},
        {"autodel hides btnDelFile1", "[tab4]\nautodel=1\n", "btnDelFile1.visible", "0"},
        {"plugin use", "[plugin]\nuse=1\n", "checkPluginSelect1.enabled", "1"},
        {"no plugin", "[plugin]\nuse=0\n", "checkPluginSelect1.enabled", "0"},
        {"embed hides 僅KPX", "[tab4]\nembed=1\n", "btnCheck.visible", "0"},
        {"recovery percent 0 is 10", "[tab4]\nrecoverypercent=0\n", "recoveryPercent1", "10"},
        {"recovery percent 101 is 10", "[tab4]\nrecoverypercent=101\n", "recoveryPercent1", "10"},
        {"recovery percent 100", "[tab4]\nrecoverypercent=100\n", "recoveryPercent1", "100"},
        {"recovery off locks its percentage", "[tab4]\nrecovery=0\n", "recoveryPercent1.enabled", "0"},
    };
    for (const Row& r : rows) {
      QTest::newRow(r.name) << QString::fromLatin1(r.file) << QString::fromLatin1(r.control)
                            << QString::fromUtf8(r.shown);
    }
  }
  void loadRules() {
    QFETCH(QString, file);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    const QStringList firstStart = State(*Start()->form, control).split(QLatin1Char(','));
    WriteFile(Ini(), file.toLatin1().toStdString());
    auto run = Start();
    // A "*" in a position: the coordinate of a first start.
    QStringList expected = shown.split(QLatin1Char(','));
    for (qsizetype i = 0; i < expected.size(); ++i) {
      if (expected[i] == QLatin1String("*")) expected[i] = firstStart[i];
    }
    QCOMPARE(State(*run->form, control), expected.join(QLatin1Char(',')));
  }

  // With checkDirPriority1 on, the nearest existing folder of the index location is kept.
  void rememberedIndexFolder() {
    const std::string kpx = *dir_ / "kpx";
    std::filesystem::create_directory(kpx);
    const struct {
      std::string text, remembered;
    } cases[] = {
        {kpx, kpx + "/"},                    // a folder itself
        {kpx + "/set.KPX", kpx + "/"},       // a file in it
        {kpx + "/gone/set.KPX", kpx + "/"},  // a file in a folder that is gone
        {kpx + "/gone/deeper/set.KPX", ""},  // nothing near exists
        {"set.KPX", ""},                     // no folder at all
        {"", ""},
    };
    for (const auto& c : cases) QCOMPARE(RememberedIndexFolder(c.text), c.remembered);
  }

  // Values that are not numbers give every key its first-start value.
  void unusableValuesGiveTheFirstStartState() {
    QStringList firstStart;
    {
      auto run = Start();
      for (const char* c : kRestored) firstStart << State(*run->form, c);
    }
    std::string file;
    for (const char* section : {"System", "tab1", "tab2", "tab3", "tab4", "plugin"}) {
      file += std::string("[") + section + "]\n";
      for (const char* key :
           {"Left",        "Top",          "Width",       "Height",         "tab",         "sizeF",          "sizeT",
            "split",       "checkDir",     "checkExt",    "checkExtRnd",    "checkDirPriority",
            "checkCRC",    "checkHTML",    "modeDirKind", "sizeDir",        "modeSubDir",
            "modeKind",    "checkSyncKPX", "sepUnit",     "splitPtn",       "splitNum",
            "saveLoc",     "attr",         "OnlyNG",      "SortList",       "SubDir",
            "DispSizeErr", "DelErrorFile", "autoCombo",   "changeFileName", "msg",
            "use",         "select",       "embed",       "sepwrite",       "crccheck",
            "stayontop",   "autodel",      "history",     "trashbox"}) {
        file += std::string(key) + "=x1\n";
      }
      for (const char* key : {"recovery", "recoverypercent", "sha256list"})
        file += std::string(key) + "=x1\n";
    }
    WriteFile(Ini(), file);
    auto run = Start();
    for (qsizetype i = 0; i < firstStart.size(); ++i) {
      QCOMPARE(kRestored[i] + (": " + State(*run->form, kRestored[i])),
               kRestored[i] + (": " + firstStart[i]));
    }
  }

  // The remembered plugin is loaded when the catalogue lists it: a name an earlier version wrote
  // in Big5 finds its file under the decoded name; a name that is not a plain file name loads
  // nothing and shows nothing.
  void rememberedPlugin() {
    MakePlugin(data_, "中文.KPG");
    MakePlugin(dir_->path(), "outside.KPG");
    const struct {
      const char* stored;
      std::string name;
      bool loaded;
    } cases[] = {
        {"\xA4\xA4\xA4\xE5", "中文", true},
        {"中文", "中文", true},
        {"../../PLUGINS/outside", "../../PLUGINS/outside", false},
        {"missing", "missing", false},
    };
    for (const auto& c : cases) {
      WriteFile(Ini(), std::string("[plugin]\r\nname=") + c.stored + "\r\n");
      auto run = Start();
      QCOMPARE(run->form->CurrentPluginName(), c.name);
      QCOMPARE(run->form->loadedPlugin().IsLoaded(), c.loaded);
      QCOMPARE(run->Messages(), QStringList());
    }
  }

  // An earlier version kept DelErrorFile in "tab3,": it wins over tab3's and the section is gone
  // from the file at once; keys this version does not know are kept.
  void olderSectionAndUnknownKeys() {
    WriteFile(Ini(),
              "[tab3]\r\nDelErrorFile=0\r\nretired=x\r\n[tab3,]\r\nDelErrorFile=1\r\n[other]\r\nk=v\r\n");
    auto run = Start();
    QCOMPARE(State(*run->form, "checkDelErrFile"), QStringLiteral("1"));
    QVERIFY(!IniFile(Ini()).SectionExists("tab3,"));
    run->End();
    const IniFile ini(Ini());
    QCOMPARE(ini.ReadInteger("tab3", "DelErrorFile", -1), 1);
    QVERIFY(!ini.SectionExists("tab3,"));
    QCOMPARE(ini.ReadString("tab3", "retired", ""), std::string("x"));
    QCOMPARE(ini.ReadString("other", "k", ""), std::string("v"));

    // An erasure at start that could not be written is made at close: the older value never
    // undoes the user's choice at the next start.
    WriteFile(Ini(), "[tab3]\r\nDelErrorFile=0\r\n[tab3,]\r\nDelErrorFile=1\r\n");
    {
      auto failedErase = Start();
      WriteFile(Ini(), "[tab3]\r\nDelErrorFile=0\r\n[tab3,]\r\nDelErrorFile=1\r\n");
      Set(*failedErase->form, "checkDelErrFile", "0");
      failedErase->End();
    }
    QVERIFY(!IniFile(Ini()).SectionExists("tab3,"));
    QCOMPARE(State(*Start()->form, "checkDelErrFile"), QStringLiteral("0"));

    // An older 0 is a choice too: it turns off what tab3 had on.
    WriteFile(Ini(), "[tab3]\r\nDelErrorFile=1\r\n[tab3,]\r\nDelErrorFile=0\r\n");
    {
      auto off = Start();
      QCOMPARE(State(*off->form, "checkDelErrFile"), QStringLiteral("0"));
      QVERIFY(!IniFile(Ini()).SectionExists("tab3,"));
    }

    // -1 in the older section is the same as no key: it is neither applied nor erased.
    WriteFile(Ini(), "[tab3]\r\nDelErrorFile=1\r\n[tab3,]\r\nDelErrorFile=-1\r\n");
    auto again = Start();
    QCOMPARE(State(*again->form, "checkDelErrFile"), QStringLiteral("1"));
    QVERIFY(IniFile(Ini()).SectionExists("tab3,"));
  }

  // A plain password of an older file is offered and sealed in the file at once; a sealed value
  // that does not open (damaged, or another user's key) loads as empty.
  void passwordKeys() {
    WriteFile(Ini(), "[tab1]\r\npassword=old plain\r\n[tab3]\r\npassword=PLOVA-SEALED:AAAAnotbase64!!\r\n");
    {
      auto run = Start();
      QCOMPARE(State(*run->form, "password1"), QStringLiteral("old plain"));
      QCOMPARE(State(*run->form, "password3"), QString());
      const std::string file = ReadTextFile(Ini());
      QVERIFY(!Contains(file, "old plain"));
      QVERIFY(SecretStore::IsProtected(IniFile(Ini()).ReadString("tab1", "password", "")));
      run->End();
    }
    SecretStore other(*dir_ / "other-keys");
    IniFile ini(Ini());
    ini.WriteString("tab3", "password", other.Protect("someone else's"));
    QVERIFY(ini.Save());
    auto run = Start();
    QCOMPARE(State(*run->form, "password1"), QStringLiteral("old plain"));
    QCOMPARE(State(*run->form, "password3"), QString());
  }

  // Without a usable key (a file where the key folder should be) a password is never written, and
  // a sealed value that may open again once the key is back is kept as it was.
  void noKeyWritesNoPassword() {
    std::string sealed;
    {
      SecretStore store(keys_);
      sealed = store.Protect("kept");
    }
    WriteFile(Ini(), "[tab3]\r\npassword=" + sealed + "\r\n");
    keys_ = *dir_ / "not-a-folder";
    WriteFile(keys_, "x");
    auto run = Start();
    QCOMPARE(State(*run->form, "password3"), QString());
    Set(*run->form, "password1", "typed");
    run->End();
    const IniFile ini(Ini());
    QVERIFY(!Contains(ReadTextFile(Ini()), "typed"));
    QCOMPARE(ini.ReadString("tab3", "password", ""), sealed);

    // A plain password of an older file cannot be sealed now: it is offered and kept as it was,
    // never replaced by an empty or unsealed value.
    WriteFile(Ini(), "[tab1]\r\npassword=old plain\r\n");
    auto older = Start();
    QCOMPARE(State(*older->form, "password1"), QStringLiteral("old plain"));
    older->End();
    QCOMPARE(IniFile(Ini()).ReadString("tab1", "password", ""), std::string("old plain"));
  }

  // With checkHistory on, no password or comment is kept: their keys and lists go at close.
  void checkHistoryKeepsNoPasswordOrComment() {
    auto run = Start();
    Set(*run->form, "password1", "p1");
    Set(*run->form, "editComment1", "c1");
    Set(*run->form, "password3", "p3");
    Set(*run->form, "checkHistory", "1");
    run->End();
    const IniFile ini(Ini());
    QVERIFY(!ini.ValueExists("tab1", "password"));
    QVERIFY(!ini.ValueExists("tab1", "comment"));
    QVERIFY(!ini.ValueExists("tab3", "password"));
    QVERIFY(ini.ReadBool("tab4", "history", false));
    for (const char* list : {"kpxpswd.txt", "kpxcmnt.txt", "kpxpswd2.txt"}) {
      QVERIFY2(!std::filesystem::exists(data_ + "/" + list), list);
    }
    QVERIFY(std::filesystem::exists(data_ + "/extlist.txt"));
  }

  // A folder where the file should be: the window still closes, says so, and leaves it alone.
  void unwritableFileNeverKeepsTheWindowOpen() {
    std::filesystem::create_directory(Ini());
    auto run = Start();
    run->End();
    QCOMPARE(run->Messages(), QStringList{QString::fromStdString(Ini()) + QStringLiteral("無法寫入")});
    QVERIFY(std::filesystem::is_directory(Ini()));
  }

  // History lists that cannot be written are told of at close as the settings file is, the
  // settings still saved.
  void unwritableHistoryListsAreToldOf() {
    for (const char* list : {"kpxcmnt.txt", "kpxpswd2.txt"})
      std::filesystem::create_directory(data_ + "/" + list);
    auto run = Start();
    Set(*run->form, "editComment1", "c1");
    Set(*run->form, "password3", "p3");
    run->End();
    QCOMPARE(run->Messages(),
             QStringList{QString::fromStdString(data_ + "/kpxcmnt.txt") + QStringLiteral("無法寫入\n") +
                         QString::fromStdString(data_ + "/kpxpswd2.txt") + QStringLiteral("無法寫入")});
    QVERIFY(IniFile(Ini()).ValueExists("tab4", "history"));
  }

  // A write that fails half-way (the file-size limit cuts the temporary short) leaves the old
  // file whole and no temporary behind.
  void failedWriteKeepsTheOldFile() {
    {
      auto run = Start();
      Set(*run->form, "checkAttr1", "1");
      run->End();
    }
    const std::string before = ReadTextFile(Ini());
    QVERIFY(Contains(before, "attr=1"));
    auto run = Start();
    Set(*run->form, "checkAttr1", "0");
    Set(*run->form, "editComment1", "a comment that makes the file longer");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const rlimit small{64, saved.rlim_max};
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    run->End();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    QCOMPARE(ReadTextFile(Ini()), before);
    QCOMPARE(PathsNamedWithPrefix(data_, ".plova-").size(), size_t(0));
    QCOMPARE(run->Messages().size(), 1);
  }
};

QTEST_MAIN(SettingsFileTest)
#include "settings_file_test.moc"
