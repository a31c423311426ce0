// History lists on real combo boxes, with a temporary data folder and a temporary key folder.
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <memory>
#include <string>

#include "app/HistoryBinding.h"
#include "platform/HistoryList.h"
#include "platform/Paths.h"
#include "platform/Secrets.h"
#include "support/TempDir.h"

using namespace plova;
using plova::test::TempDir;

namespace {

void Write(const std::string& path, const std::string& bytes) { plova::test::WriteFile(path, bytes); }

QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

std::unique_ptr<QComboBox> EditableBox() {
  auto box = std::make_unique<QComboBox>();
  box->setEditable(true);
  return box;
}

}  // namespace

class HistoryTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> data_;
  std::unique_ptr<TempDir> keys_;
  std::unique_ptr<SecretStore> secrets_;
  HistoryContext ctx_;

  std::string In(const char* name) const { return *data_ / name; }

 private slots:
  void init() {
    data_ = std::make_unique<TempDir>();
    keys_ = std::make_unique<TempDir>();
    secrets_ = std::make_unique<SecretStore>(keys_->path());
    ctx_ = HistoryContext{data_->path(), false, secrets_.get()};
  }
  void cleanup() {
    secrets_.reset();
    keys_.reset();
    data_.reset();
  }

  // Line ends CR, LF and CR LF all end an entry; the last line needs none.
  void splitsEveryLineEnd() {
    QCOMPARE(SplitHistoryLines("a\r\n\r\nb\n\nc\rd"), (std::vector<std::string>{"a", "", "b", "", "c", "d"}));
    QCOMPARE(SplitHistoryLines("a\r\n"), std::vector<std::string>{"a"});
    QVERIFY(SplitHistoryLines("").empty());
  }

  // The third entry, typed again, moves to the top; the file holds it once, the box keeps its text.
  void usedEntryMovesToTheTop() {
    Write(In(CommentListFile), "first\r\nsecond\r\nthird\r\n");
    auto box = EditableBox();
    QVERIFY(LoadHistoryList(box.get(), CommentListFile, ctx_));
    QCOMPARE(Items(*box), (QStringList{"first", "second", "third"}));
    box->setEditText("third");
    QVERIFY(SaveHistoryList(box.get(), CommentListFile, ctx_));
    QCOMPARE(plova::test::ReadTextFile(In(CommentListFile)), std::string("third\r\nfirst\r\nsecond\r\n"));
    QCOMPARE(Items(*box), (QStringList{"third", "first", "second"}));
    QCOMPARE(box->currentText(), QString("third"));

    // Equality is exact: a differently cased text is a new entry.
    box->setEditText("First");
    QVERIFY(SaveHistoryList(box.get(), CommentListFile, ctx_));
    QCOMPARE(plova::test::ReadTextFile(In(CommentListFile)),
             std::string("First\r\nthird\r\nfirst\r\nsecond\r\n"));
  }

  // Blank lines are offered while loaded and lost at the next save, also when the text is empty.
  void blankLinesGoAtTheNextSave() {
    Write(In(CommentListFile), "a\r\n\r\nb\n\nc\rd");
    auto box = EditableBox();
    QVERIFY(LoadHistoryList(box.get(), CommentListFile, ctx_));
    QCOMPARE(box->count(), 6);
    box->setEditText("");
    QVERIFY(SaveHistoryList(box.get(), CommentListFile, ctx_));
    QCOMPARE(plova::test::ReadTextFile(In(CommentListFile)), std::string("a\r\nb\r\nc\r\nd\r\n"));
    QCOMPARE(Items(*box), (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(box->currentText(), QString());
  }

  // A missing list gives a drop-down holding only the box's text.
  void missingListOffersTheText() {
    auto box = EditableBox();
    box->setEditText("typed");
    QVERIFY(!LoadHistoryList(box.get(), CommentListFile, ctx_));
    QCOMPARE(Items(*box), QStringList{"typed"});
    QCOMPARE(box->currentText(), QString("typed"));
  }

  // checkHistory: the password and comment lists are deleted instead of saved, the extension list
  // is still written.
  void checkHistoryKeepsOnlyTheExtensionList() {
    Write(In(SplitPasswordListFile), "old\r\n");
    Write(In(CommentListFile), "old comment\r\n");
    ctx_.checkHistory = true;
    auto password1 = EditableBox();
    auto editComment1 = EditableBox();
    auto fileExt1 = EditableBox();
    password1->setEditText("pw");
    editComment1->setEditText("note");
    fileExt1->setEditText("*.zip");
    QVERIFY(SaveHistoryList(password1.get(), SplitPasswordListFile, ctx_));
    QVERIFY(SaveHistoryList(editComment1.get(), CommentListFile, ctx_));
    QVERIFY(SaveHistoryList(fileExt1.get(), ExtensionListFile, ctx_));
    QVERIFY(!FileExists(In(SplitPasswordListFile)));
    QVERIFY(!FileExists(In(CommentListFile)));
    QCOMPARE(plova::test::ReadTextFile(In(ExtensionListFile)), std::string("*.zip\r\n"));
    QCOMPARE(Items(*password1), QStringList{"pw"});  // the drop-down still has it this session

    // Saving again with nothing on disk is no failure; the clean-up helper takes all three lists.
    QVERIFY(SaveHistoryList(password1.get(), SplitPasswordListFile, ctx_));
    Write(In(JoinPasswordListFile), "x\r\n");
    Write(In(CommentListFile), "y\r\n");
    QVERIFY(DeletePrivateHistoryLists(data_->path()));
    QVERIFY(!FileExists(In(JoinPasswordListFile)));
    QVERIFY(!FileExists(In(CommentListFile)));
    QVERIFY(FileExists(In(ExtensionListFile)));
  }

  // Ctrl + Delete and Shift + Delete remove every entry equal to the text and empty the box;
  // Ctrl + Shift + Delete and a plain Delete do not.
  void deleteKeyRemovesEqualEntries() {
    HistoryKeyFilter filter;
    auto password3 = EditableBox();
    password3->addItems({"x", "y", "x", "xx"});
    filter.Install(password3.get());

    password3->setEditText("x");
    QTest::keyClick(password3.get(), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Items(*password3), (QStringList{"x", "y", "x", "xx"}));
    QCOMPARE(password3->currentText(), QString("x"));
    QTest::keyClick(password3.get(), Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(password3->count(), 4);

    QTest::keyClick(password3.get(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(Items(*password3), (QStringList{"y", "xx"}));
    QCOMPARE(password3->currentText(), QString());

    // The line edit of the box gets the keys when the user types; Shift works as Ctrl does.
    password3->setEditText("xx");
    QTest::keyClick(password3->lineEdit(), Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(Items(*password3), QStringList{"y"});
    QCOMPARE(password3->currentText(), QString());

    // Without a modifier Delete edits the text as usual.
    password3->setEditText("y");
    password3->lineEdit()->setCursorPosition(0);
    QTest::keyClick(password3->lineEdit(), Qt::Key_Delete);
    QCOMPARE(password3->currentText(), QString());
    QCOMPARE(Items(*password3), QStringList{"y"});
  }

  // A password list of an older version, in plain text, is still offered; the file is written back
  // protected and never holds the passwords in the clear afterwards.
  void plainPasswordListIsWrittenBackProtected() {
    Write(In(JoinPasswordListFile), "hunter2\r\nopen sesame\r\n");
    auto password3 = EditableBox();
    QVERIFY(LoadHistoryList(password3.get(), JoinPasswordListFile, ctx_));
    QCOMPARE(Items(*password3), (QStringList{"hunter2", "open sesame"}));
    const std::string upgraded = plova::test::ReadTextFile(In(JoinPasswordListFile));
    QVERIFY(upgraded.find("hunter2") == std::string::npos);
    QVERIFY(upgraded.find("sesame") == std::string::npos);

    password3->setEditText("open sesame");
    QVERIFY(SaveHistoryList(password3.get(), JoinPasswordListFile, ctx_));
    const std::string saved = plova::test::ReadTextFile(In(JoinPasswordListFile));
    QVERIFY(saved.find("hunter2") == std::string::npos);
    QVERIFY(saved.find("sesame") == std::string::npos);
    const auto lines = SplitHistoryLines(saved);
    QCOMPARE(lines.size(), size_t{2});
    for (const auto& line : lines) QVERIFY(SecretStore::IsProtected(line));

    // Read back: opened in the saved order. An entry that does not open is left out.
    Write(In(JoinPasswordListFile), saved + "PLOVA-SEALED:bm90IGEgYm94\r\n");
    auto again = EditableBox();
    QVERIFY(LoadHistoryList(again.get(), JoinPasswordListFile, ctx_));
    QCOMPARE(Items(*again), (QStringList{"open sesame", "hunter2"}));

    // Without a secret store a password list is never written in the clear.
    HistoryContext noStore{data_->path(), false, nullptr};
    std::vector<std::string> entries;
    QVERIFY(!SaveHistoryEntries(noStore, SplitPasswordListFile, entries, "plain"));
    QVERIFY(!FileExists(In(SplitPasswordListFile)));
  }

  // A key that is damaged or the wrong size cannot seal or open. The older list, with plain and
  // sealed entries, stays byte for byte through the load and every save, which all fail: not
  // rewritten with its passwords in the clear, as empty lines, or cut to the entries that opened.
  // Once the key is back, the sealed entry is still there.
  void brokenKeyLeavesThePasswordListAsItWas() {
    std::string sealed;
    {
      SecretStore good(keys_->path());
      sealed = good.Protect("kept");
      QVERIFY(SecretStore::IsProtected(sealed));
    }
    const std::string keyPath = *keys_ / "secret.key";
    const std::string key = plova::test::ReadTextFile(keyPath);
    QCOMPARE(key.size(), size_t{32});
    // LF line ends and no last one: any rewrite would show.
    const std::string older = "hunter2\n" + sealed + "\nopen sesame";
    for (const std::string& broken : {std::string(31, 'k'), std::string(33, 'k'), std::string()}) {
      const QByteArray trace = "key of " + QByteArray::number(qsizetype(broken.size())) + " bytes";
      Write(In(SplitPasswordListFile), older);
      Write(keyPath, broken);
      SecretStore store(keys_->path());
      const HistoryContext ctx{data_->path(), false, &store};

      auto password1 = EditableBox();
      QVERIFY2(LoadHistoryList(password1.get(), SplitPasswordListFile, ctx), trace.constData());
      QCOMPARE(Items(*password1), (QStringList{"hunter2", "open sesame"}));
      QVERIFY2(plova::test::ReadTextFile(In(SplitPasswordListFile)) == older, trace.constData());

      for (const char* text : {"new password", "hunter2", ""}) {
        const QByteArray what = trace + ", text \"" + text + "\"";
        password1->setEditText(text);
        QVERIFY2(!SaveHistoryList(password1.get(), SplitPasswordListFile, ctx), what.constData());
        QVERIFY2(plova::test::ReadTextFile(In(SplitPasswordListFile)) == older, what.constData());
      }
      // Nothing left to seal in the box: the file may still hold entries that did not open.
      password1->clear();
      password1->setEditText("");
      QVERIFY2(!SaveHistoryList(password1.get(), SplitPasswordListFile, ctx), trace.constData());
      QVERIFY2(plova::test::ReadTextFile(In(SplitPasswordListFile)) == older, trace.constData());
      QCOMPARE(plova::test::ReadTextFile(keyPath), broken);  // a refused key is never replaced
    }

    Write(keyPath, key);
    SecretStore mended(keys_->path());
    auto again = EditableBox();
    QVERIFY(LoadHistoryList(again.get(), SplitPasswordListFile, {data_->path(), false, &mended}));
    QCOMPARE(Items(*again), (QStringList{"hunter2", "kept", "open sesame"}));
  }

  // First start without extlist.txt: the nine built-in patterns, saved at once; the box's text
  // stays.
  void firstStartWritesTheBuiltInExtensions() {
    auto fileExt1 = EditableBox();
    fileExt1->setEditText("*.pdf");
    QVERIFY(LoadExtensionList(fileExt1.get(), ctx_));
    const QStringList nine{"*.pdf", "*.dat", "*.wav", "*.swf", "*.avi", "*.mpg", "*.doc", "*.jpg", "*.gif"};
    QCOMPARE(Items(*fileExt1), nine);
    QCOMPARE(fileExt1->currentText(), QString("*.pdf"));
    QCOMPARE(
        plova::test::ReadTextFile(In(ExtensionListFile)),
        std::string("*.pdf\r\n*.dat\r\n*.wav\r\n*.swf\r\n*.avi\r\n*.mpg\r\n*.doc\r\n*.jpg\r\n*.gif\r\n"));

    // Next start: the file is what is loaded.
    Write(In(ExtensionListFile), "*.zip\r\n");
    auto next = EditableBox();
    QVERIFY(LoadExtensionList(next.get(), ctx_));
    QCOMPARE(Items(*next), QStringList{"*.zip"});
  }

  // A list that cannot be written is reported to the caller, and the box is still updated.
  void unwritableListFailsQuietly() {
    HistoryContext gone{*data_ / "no/such/folder", false, secrets_.get()};
    auto box = EditableBox();
    box->addItems({"a", "b"});
    box->setEditText("b");
    QVERIFY(!SaveHistoryList(box.get(), CommentListFile, gone));
    QCOMPARE(Items(*box), (QStringList{"b", "a"}));
    QCOMPARE(box->currentText(), QString("b"));
  }
};

QTEST_MAIN(HistoryTest)
#include "history_test.moc"
