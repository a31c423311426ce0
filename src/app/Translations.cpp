/*
 * Turns the stored language setting into a language and installs the texts for it. A settings
 * value passes through StoredLanguageChoice and ChosenLanguage to LoadTranslations, which switches
 * the engines' catalogue first and then Qt's translator. The translator in use is kept in a static
 * pointer between calls.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "platform/Catalogue.h"
#include "platform/IniFile.h"

namespace plova {

LanguageChoice StoredLanguageChoice(const IniFile& settings) {
  const int value = settings.ReadInteger(LanguageSection, LanguageKey, 0);
  // The range is checked before the cast, so a stored 3 or -1 gives System.
  return value == 1 || value == 2 ? static_cast<LanguageChoice>(value) : LanguageChoice::System;
}

LanguageChoice StoredLanguageChoice(const std::string& settingsFile) {
  return settingsFile.empty() ? LanguageChoice::System : StoredLanguageChoice(IniFile(settingsFile));
}

Language ChosenLanguage(LanguageChoice choice) {
  switch (choice) {
    case LanguageChoice::Chinese:
      return Language::Chinese;
    case LanguageChoice::English:
      return Language::English;
    case LanguageChoice::System:
      break;
  }
  return SystemLanguage();
}

bool LoadTranslations(QCoreApplication& app, Language language) {
  // The translator of an earlier call goes: the last call decides.
  static QTranslator* installed = nullptr;
  if (installed != nullptr) {
    app.removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  // The result is kept for the end, so a missing engine catalogue does not stop Qt's translator
  // from loading.
  const bool ok = UseLanguage(language);
  auto translator = std::make_unique<QTranslator>();
  bool loaded = false;
  if (language == Language::Chinese) {
    loaded = translator->load(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
                              QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  } else {
    const std::string file = SharedDataFile("plova/translations/plova_en.qm");
    loaded = !file.empty() && translator->load(QString::fromStdString(file));
  }
  if (!loaded) return false;
  // installTranslator takes no ownership; the static pointer keeps the object until the next call
  // deletes it.
  installed = translator.release();
  app.installTranslator(installed);
  return ok;
}

}  // namespace plova
