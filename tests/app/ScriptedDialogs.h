#pragma once
// Stands in for every modal box of the window: records each call and answers from a script, so
// that no test ever waits on a real box. An unscripted question fails the test and cancels.
#include <QString>
#include <QTest>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "app/Dialogs.h"

namespace plova::test {

struct DialogCall {
  QString kind;  // "message", "yesno", "input", "open", "save", "folder"
  QString text;  // message text, prompt, or dialog title
  QString caption;
  IconKind icon = IconKind::Information;
  QString filter;
  QString folder;  // initial folder (open/save/folder chooser)
  QString name;    // initial file name, or the pre-filled input text
};

class ScriptedDialogs : public Dialogs {
 public:
  void Message(QWidget*, const QString& text, const QString& caption, IconKind icon) override {
    calls.push_back({"message", text, caption, icon, {}, {}, {}});
    if (whileShown) whileShown();
  }

  bool YesNo(QWidget*, const QString& text, const QString& caption, IconKind icon) override {
    calls.push_back({"yesno", text, caption, icon, {}, {}, {}});
    if (yesNo.empty()) return Unscripted("yes/no box", text);
    const bool answer = yesNo.front();
    yesNo.pop_front();
    return answer;
  }

  bool InputPassword(QWidget*, const QString& caption, const QString& prompt, QString& text) override {
    calls.push_back({"input", prompt, caption, IconKind::Question, {}, {}, text});
    if (whileAsked) whileAsked();
    return Take(inputs, "input box", prompt, text);
  }

  bool OpenFile(QWidget*, const QString& title, const QString& filter, const QString& folder,
                const QString& name, QString& path) override {
    calls.push_back({"open", title, {}, IconKind::Information, filter, folder, name});
    return Take(files, "open-file dialog", title, path);
  }

  bool SaveFile(QWidget*, const QString& title, const QString& filter, const QString&, const QString& folder,
                const QString& name, QString& path) override {
    calls.push_back({"save", title, {}, IconKind::Information, filter, folder, name});
    return Take(files, "save-file dialog", title, path);
  }

  bool ChooseFolder(QWidget*, const QString& prompt, const QString& start, QString& folder) override {
    calls.push_back({"folder", prompt, {}, IconKind::Information, {}, start, {}});
    return Take(folders, "folder chooser", prompt, folder);
  }

  // The calls of one kind, in order.
  std::vector<DialogCall> Calls(const QString& kind) const {
    std::vector<DialogCall> out;
    for (const DialogCall& c : calls) {
      if (c.kind == kind) out.push_back(c);
    }
    return out;
  }

  // Answers, taken in order. nullopt cancels; a value is typed or chosen and confirmed.
  std::deque<bool> yesNo;
  std::deque<std::optional<QString>> inputs;
  std::deque<std::optional<QString>> files;
  std::deque<std::optional<QString>> folders;

  std::vector<DialogCall> calls;
  // Run while the password box is open: what the window shows meanwhile.
  std::function<void()> whileAsked;
  std::function<void()> whileShown;  // called while a message box is shown

 private:
  static bool Unscripted(const char* what, const QString& text) {
    QTest::qFail(qPrintable(QStringLiteral("unscripted %1: %2").arg(QLatin1String(what), text)), __FILE__,
                 __LINE__);
    return false;
  }

  static bool Take(std::deque<std::optional<QString>>& answers, const char* what, const QString& text,
                   QString& out) {
    if (answers.empty()) return Unscripted(what, text);
    const std::optional<QString> answer = answers.front();
    answers.pop_front();
    if (!answer) return false;
    out = *answer;
    return true;
  }
};

}  // namespace plova::test
