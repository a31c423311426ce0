#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/Controls.h"
#include "app/FileHandover.h"
#include "app/MainWindow.h"
#include "app/SettingsFile.h"
#include "app/Translations.h"
#include "app/Ui.h"
#include "platform/Catalogue.h"
#include "platform/DataFolder.h"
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

// In the language of the environment, as plova-cli's.
constexpr char HelpText[] = N_(
    "用法：plova [FILE]\n"
    "\n"
    "PLOVA的視窗：把檔案分割成分割檔案與KPX檔案，並檢查、結合分割檔案。\n"
    "以 .kpx 結尾的 FILE 在結合頁籤開啟；其他的檔案成為分割來源檔案。\n"
    "\n"
    "選項：\n"
    "  -h, --help  顯示這個說明\n"
    "  --version   顯示版本\n"
    "  --          下一個參數是 FILE，即使它以 - 開頭\n"
    "\n"
    "在命令列執行同樣的處理：plova-cli --help。\n");

// The options of the program itself, read before Qt or the single-instance lock sees anything:
// true with the exit status set when the run ends here. A file whose name begins with "-" is given
// after "--".
bool TakeOwnOptions(int argc, char** argv, int& status) {
  if (argc < 2) return false;
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fputs(plova::Tr(HelpText).c_str(), stdout);
    status = std::fflush(stdout) == 0 ? 0 : 1;
    return true;
  }
  if (first == "--version") {
    std::printf("plova %s\n", PLOVA_VERSION);
    status = std::fflush(stdout) == 0 ? 0 : 1;
    return true;
  }
  // Qt's own options ("-platform", "-style") begin with one dash; "--" ones are ours alone.
  if (first.size() > 2 && first.compare(0, 2, "--") == 0) {
    std::fputs(plova::Tr("plova: 不明的選項 '%1'（請參考 'plova --help'）\n", first).c_str(), stderr);
    status = 2;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line's own texts speak the environment's language; the window's choice comes later.
  plova::UseLanguage(plova::SystemLanguage());
  if (int status = 0; TakeOwnOptions(argc, argv, status)) return status;
  const int fileArg = argc > 2 && std::string(argv[1]) == "--" ? 2 : 1;
  // Before anything else: a second copy ends at once, without a word and without a window, once
  // it has handed its file (or only the wish to see the window) to the running copy.
  const std::string runtime = plova::RuntimeFolder();
  switch (plova::LockInstanceFile(runtime, "PLOVA")) {
    case plova::InstanceLock::Acquired:
      break;
    case plova::InstanceLock::HeldElsewhere:
      plova::HandOver(runtime, "PLOVA",
                      argc > fileArg ? plova::AbsoluteHandoverPath(argv[fileArg]) : std::string());
      return 1;
    case plova::InstanceLock::Unavailable: {
      // Said both ways: started from a menu there is no terminal to read it on.
      std::fputs(plova::Tr("plova: 無法啟動：沒有其他使用者無法取用、可以放執行中程式的鎖定檔的資料夾"
                           "（試過 $XDG_RUNTIME_DIR、$TMPDIR 或 /tmp 裡的 plova-%1，以及快取資料夾）\n",
                           static_cast<unsigned>(geteuid()))
                     .c_str(),
                 stderr);
      Application app(argc, argv);
      QApplication::setApplicationName(QStringLiteral("PLOVA"));
      plova::LoadTranslations(app, plova::SystemLanguage());
      Application::ShowException(plova::Ui::tr("找不到其他使用者無法取用的資料夾，PLOVA無法啟動"));
      return 1;
    }
  }
  // Listening before the window is made: a copy started meanwhile waits in the backlog for it.
  std::unique_ptr<plova::HandoverServer> handovers = plova::HandoverServer::Listen(runtime, "PLOVA");

  Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("PLOVA"));
  // The desktop entry's id: a Wayland desktop finds the window's icon and entry by it.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.plova.Plova"));
  QApplication::setFont(plova::WindowFont());
  // The language before the window is made: its texts are set once, as it is built.
  plova::LoadTranslations(app, plova::ChosenLanguage(plova::StoredLanguageChoice(
                                   plova::SettingsFile(plova::ProgramDataFolder()))));
  // An exception while the window is made (outside any event) gets the same box, then ends the run.
  try {
    plova::TformMain form;
    QStringList args = QApplication::arguments();  // without the options Qt took
    if (args.size() > 2 && args[1] == QLatin1String("--")) args.removeAt(1);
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
