#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/Controls.h"
#include "app/MainWindow.h"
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
  // Before anything else: a second copy ends at once, without a word.
  if (!plova::AcquireSingleInstance("PLOVA")) return 1;

  Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("PLOVA"));
  QApplication::setFont(plova::WindowFont());
  // An exception while the window is made (outside any event) gets the same box, then ends the run.
  try {
    plova::TformMain form;
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) form.TakeCommandLineFile(args[1]);
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    Application::ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    Application::ShowException(QStringLiteral("unknown exception"));
  }
  return 1;
}
