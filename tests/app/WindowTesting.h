#pragma once
// The main window under test: real widgets, scripted modal boxes, shown on the offscreen screen.
#include <QTest>
#include <QWidget>
#include <memory>

#include "ScriptedDialogs.h"
#include "app/MainWindow.h"
#include "support/TempDir.h"

namespace plova::test {

// The control named `name` below `root`; a missing control ends the test run loudly.
template <class T>
T* Get(const QObject& root, const char* name) {
  T* found = root.findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) qFatal("no control %s of the expected kind", name);
  return found;
}

struct TestWindow {
  TestWindow() {
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    // History lists, html.def and the secret key go to a private folder, never the user's.
    form = std::make_unique<TformMain>(std::move(scripted), AppFolders{folder.path() + "/", folder / "keys"});
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) qWarning("window not exposed");
  }

  template <class T>
  T* Find(const char* name) const {
    return Get<T>(*form, name);
  }

  TempDir folder;
  ScriptedDialogs* dialogs;
  std::unique_ptr<TformMain> form;
};

}  // namespace plova::test
