/*
 * Loads Qt's qtbase texts for Taiwan from Qt's own translations folder and keeps the installed
 * translator in a static pointer.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace plova {

bool LoadQtTranslations(QCoreApplication& app) {
  static QTranslator* installed = nullptr;
  if (installed) return true;
  auto* translator = new QTranslator(&app);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
                        QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    // Otherwise app would own the unused translator; installed stays null, so a later call tries
    // again.
    delete translator;
    return false;
  }
  app.installTranslator(translator);
  installed = translator;
  return true;
}

}  // namespace plova
