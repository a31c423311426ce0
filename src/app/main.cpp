#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <memory>
#include <string>

#include "app/Controls.h"
#include "app/FileHandover.h"
#include "app/MainWindow.h"
#include "app/Translations.h"
#include "platform/Handover.h"
#include "platform/SingleInstance.h"

namespace {

// An exception that escapes a handler is shown in a standard box and the program goes on.
class Application : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
      ShowException(QStringLiteral("unknown exception"));
    }
    return false;
  }

  static void ShowException(const QString& what) {
    QMessageBox::critical(activeWindow(), applicationName(), what);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: a second copy ends at once, without a word and without a window, once
  // it has handed its file (or only the wish to see the window) to the running copy.
  const std::string runtime = plova::RuntimeFolder();
  switch (plova::LockInstanceFile(runtime, "PLOVA")) {
    case plova::InstanceLock::Acquired:
      break;
    case plova::InstanceLock::HeldElsewhere:
      plova::HandOver(runtime, "PLOVA", argc > 1 ? plova::AbsoluteHandoverPath(argv[1]) : std::string());
      return 1;
    case plova::InstanceLock::Unavailable:
      return 1;
  }
  // Listening before the window is made: a copy started meanwhile waits in the backlog for it.
  std::unique_ptr<plova::HandoverServer> handovers = plova::HandoverServer::Listen(runtime, "PLOVA");

  Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("PLOVA"));
  // The desktop entry's id: a Wayland desktop finds the window's icon and entry by it.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.plova.Plova"));
  QApplication::setFont(plova::WindowFont());
  plova::LoadQtTranslations(app);  // without them Qt's own buttons stay English
  // An exception while the window is made (outside any event) gets the same box, then ends the run.
  try {
    plova::TformMain form;
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) form.TakeCommandLineFile(args[1]);
    new plova::FileHandover(std::move(handovers), form);  // the form's child
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    Application::ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    Application::ShowException(QStringLiteral("unknown exception"));
  }
  return 1;
}
