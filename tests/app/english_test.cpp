// The window in English: no text of any control of the main window and the plugin windows holds a
// Chinese character, and what a job shows (status bar, report, message boxes) is English too,
// the user's own names aside.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "WindowTesting.h"
#include "app/PluginChooser.h"
#include "app/PluginEditor.h"
#include "app/Translations.h"

using namespace plova;
using namespace plova::test;

namespace {

// Han characters and CJK punctuation, once the report marks (which stay in every language) are
// taken out.
bool HoldsChinese(QString text) {
  for (const char* mark : {"○：", "△：", "▲：", "×："}) text.remove(QString::fromUtf8(mark));
  static const QRegularExpression chinese(
      QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{f900}-\\x{faff}\\x{ff00}-\\x{ffef}]"));
  return text.contains(chinese);
}

// Every text a user can see on root and below: captions, items of the fixed lists, tab titles,
// grid headers and cells, tooltips, hints and window titles, of shown and hidden controls alike.
QStringList TextsOf(QWidget& root) {
  QStringList texts = {root.windowTitle()};
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  widgets.prepend(&root);
  for (QWidget* w : widgets) {
    texts << w->toolTip() << w->whatsThis();
    if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w)) texts << e->placeholderText();
    if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable()) {
      for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
    }
    if (auto* t = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < t->count(); ++i) texts << t->tabText(i) << t->tabToolTip(i);
    }
    if (auto* t = qobject_cast<QTableWidget*>(w)) {
      for (int c = 0; c < t->columnCount(); ++c) {
        if (t->horizontalHeaderItem(c)) texts << t->horizontalHeaderItem(c)->text();
        for (int r = 0; r < t->rowCount(); ++r) {
          if (t->item(r, c)) texts << t->item(r, c)->text();
        }
      }
    }
    if (auto* l = qobject_cast<QListWidget*>(w)) {
      for (int i = 0; i < l->count(); ++i) texts << l->item(i)->text();
    }
  }
  return texts;
}

void VerifyEnglish(const QStringList& texts, const char* where) {
  for (const QString& t : texts) {
    QVERIFY2(!HoldsChinese(t), qPrintable(QString::fromUtf8(where) + ": \"" + t + "\""));
  }
}

// The split tab ready to cut movie.bin (300000 bytes) into pieces named w000.pdf, ...
void FillSplit(TestWindow& w) {
  const std::string source = w.folder / "movie.bin";
  std::ofstream(source, std::ios::binary) << std::string(300000, 'x');
  w.Find<QLineEdit>("editSrc1")->setText(QString::fromStdString(source));
  w.Find<QLineEdit>("editKPX1")->setText(QString::fromStdString(w.folder / "movie.KPX"));
  w.Find<QCheckBox>("checkDir1")->setChecked(false);
  w.Find<QLineEdit>("fileF1")->setText(QStringLiteral("w"));
}

}  // namespace

class EnglishTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY2(LoadTranslations(*qApp, Language::English), "the build's English catalogues"); }
  void cleanupTestCase() { LoadTranslations(*qApp, Language::Chinese); }

  void everyControlOfEveryWindowIsEnglish() {
    TestWindow w;
    QCOMPARE(w.form->windowTitle(), QStringLiteral("PLOVA version 1.41"));
    for (int tab = 0; tab < w.form->page1->count(); ++tab) {
      w.form->page1->setCurrentIndex(tab);  // the shared buttons change their captions per tab
      QCoreApplication::processEvents();
      VerifyEnglish(TextsOf(*w.form), "main window");
    }
    TempDir folder;
    ScriptedDialogs dialogs;
    TformPlugin editor(dialogs, folder / "PLUGINS/", false);
    VerifyEnglish(TextsOf(editor), "plugin editor");
    TformPFile chooser(folder / "PLUGINS/", false);
    VerifyEnglish(TextsOf(chooser), "plugin chooser");
    // With PLOVA_SHOTS set to a folder, the plugin windows are saved there as pictures.
    const QString shots = QString::fromLocal8Bit(qgetenv("PLOVA_SHOTS"));
    if (!shots.isEmpty()) {
      editor.show();
      chooser.show();
      QVERIFY(QTest::qWaitForWindowExposed(&editor) && QTest::qWaitForWindowExposed(&chooser));
      QVERIFY(editor.grab().save(shots + "/editor-en.png") && chooser.grab().save(shots + "/chooser-en.png"));
    }
  }

  // A split, a check of a set with a piece gone (report, summary, status bar) and the join's
  // refusal: English throughout, the names of the user's files aside.
  void jobsSpeakEnglish() {
    TestWindow w;
    FillSplit(w);
    QTest::mouseClick(w.Find<QPushButton>("btnStart1"), Qt::LeftButton);
    QCOMPARE(w.form->StatusText(1), QStringLiteral("Split complete\nSHA-256 list: movie.sha256"));
    QVERIFY2(std::filesystem::remove(w.folder / "w000.pdf"), "the split's first piece");
    // Recovery files that cannot be used: their detail too.
    std::filesystem::create_directory(w.folder / "movie.par2");

    w.form->page1->setCurrentIndex(2);
    w.Find<QLineEdit>("editKPX3")->setText(QString::fromStdString(w.folder / "movie.KPX"));
    QTest::mouseClick(w.Find<QPushButton>("btnCheck"), Qt::LeftButton);
    const QStringList report = w.Find<QPlainTextEdit>("list3")->toPlainText().split('\n');
    QVERIFY(report.contains(QStringLiteral("×：w000.pdf")));
    QVERIFY2(report.contains(QStringLiteral("×：Other      1")), qPrintable(report.join('\n')));
    VerifyEnglish(report, "check report");
    VerifyEnglish({w.form->StatusText(1)}, "status bar");
    QStringList shown = report + QStringList{w.form->StatusText(0), w.form->StatusText(1)};
    for (const DialogCall& c : w.dialogs->calls) {
      VerifyEnglish({c.text, c.caption, c.filter}, "message box");
      shown << c.text;
    }
    const QString all = shown.join('\n');
    QVERIFY2(all.count(QStringLiteral("The recovery files cannot be used: \"")) == 1 &&
                 all.contains(QStringLiteral("movie.par2\" is not a regular file")),
             qPrintable(all));
  }

  // A piece that cannot be written: the box says why, in the window's language. A limit on the
  // size of the files this process writes stands for a full disk.
  void aFailedWriteSaysWhy() {
    for (const bool english : {true, false}) {
      QVERIFY(LoadTranslations(*qApp, english ? Language::English : Language::Chinese));
      TestWindow w;
      FillSplit(w);
      rlimit old{};
      QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
      rlimit small = old;
      small.rlim_cur = 100000;
      const auto previous = std::signal(SIGXFSZ, SIG_IGN);
      QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
      QTest::mouseClick(w.Find<QPushButton>("btnStart1"), Qt::LeftButton);
      setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, previous);
      const std::vector<DialogCall> boxes = w.dialogs->Calls("message");
      QCOMPARE(boxes.size(), size_t{1});
      const QString reason = english ? QStringLiteral(": File too large") : QStringLiteral(": 檔案太大");
      QVERIFY2(boxes[0].text.endsWith(reason), qPrintable(boxes[0].text));
      QCOMPARE(boxes[0].icon, IconKind::Error);
      QCOMPARE(w.form->StatusText(1), boxes[0].text);
    }
    QVERIFY(LoadTranslations(*qApp, Language::English));
  }

  // Qt's own texts follow: its English, not the Chinese of its translations.
  void qtTextsAreEnglish() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
  }
};

QTEST_MAIN(EnglishTest)
#include "english_test.moc"
