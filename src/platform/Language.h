#pragma once
// The language the program speaks: its own Traditional Chinese (the source texts) or English.
// Chosen as Linux programs choose it, from the environment's variables alone, so that it works
// where the locale is not generated and setlocale would fail.
#include <string_view>

namespace plova {

enum class Language { Chinese, English };

// The language a locale value names: "zh", "zh_*" (and "zh.*", "zh@*") is Chinese; "C", "POSIX"
// and their forms with a codeset or modifier ("C.UTF-8") are the program's own Chinese too; any
// other value is English. For a LANGUAGE list ("en:zh_TW") its first entry decides.
Language LanguageOfLocale(std::string_view value);

// The first of LANGUAGE, LC_ALL, LC_MESSAGES, LANG that is set and not empty decides; nothing
// set gives Chinese. Each argument may be null.
Language LanguageFor(const char* language, const char* lcAll, const char* lcMessages, const char* lang);

// LanguageFor with this process's environment.
Language SystemLanguage();

}  // namespace plova
