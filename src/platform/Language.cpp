#include "platform/Language.h"

#include <cstdlib>

namespace plova {

Language LanguageOfLocale(std::string_view value) {
  // A LANGUAGE list: its first entry that is not empty.
  while (!value.empty() && value.front() == ':') value.remove_prefix(1);
  value = value.substr(0, value.find(':'));
  // The language part: up to the territory, codeset or modifier.
  const std::string_view name = value.substr(0, value.find_first_of("_.@"));
  if (name == "zh" || name == "C" || name == "POSIX" || name.empty()) return Language::Chinese;
  return Language::English;
}

Language LanguageFor(const char* language, const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {language, lcAll, lcMessages, lang}) {
    if (value != nullptr && *value != '\0') return LanguageOfLocale(value);
  }
  return Language::Chinese;
}

Language SystemLanguage() {
  return LanguageFor(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                     std::getenv("LANG"));
}

}  // namespace plova
