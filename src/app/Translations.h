#pragma once
// The window's language: the system's (platform/Language.h) unless the settings tab chose one.
// It decides the window's own texts (Ui::tr), the engines' texts and Qt's own texts (the
// standard buttons of message boxes, the file dialogs).
#include <string>

#include "platform/Language.h"

class QCoreApplication;

namespace plova {
class IniFile;
}

namespace plova {

// The settings tab's choice, with the values plova.INI stores.
enum class LanguageChoice { System = 0, Chinese = 1, English = 2 };
inline constexpr char LanguageSection[] = "tab4";
inline constexpr char LanguageKey[] = "language";

// The choice stored in a settings file; System when the file or the key is missing or unusable.
LanguageChoice StoredLanguageChoice(const IniFile& settings);
LanguageChoice StoredLanguageChoice(const std::string& settingsFile);

// The language a choice gives in this environment.
Language ChosenLanguage(LanguageChoice choice);

// Speaks `language` from now on: the engines' catalogue, the window's catalogue and, for
// Chinese, Qt's zh_TW translations (Qt's English texts are its own); a later call replaces what an
// earlier one installed. Call it before the window is made: a control's text is set as it is
// built. False when a catalogue is not installed (its texts then stay Chinese, Qt's English).
bool LoadTranslations(QCoreApplication& app, Language language);

}  // namespace plova
