#pragma once
// The engines' and the console's message catalogue. A shown text is written in the program's
// Chinese, its source text, as one whole sentence with the placeholders %1..%9 where paths,
// names and numbers go: Tr("%1無法開啟", path). The build extracts every Tr, TrN and N_ text
// with xgettext; translations/en.po holds the English, compiled by msgfmt into plova.mo under
// share/locale. Stored formats (index, pieces, lists, HTML pages) never pass through here.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Language.h"

// Marks a source text that a table keeps for Tr to translate where it is shown.
#define N_(text) text

namespace plova {

// Makes `language` the one Tr answers in: Chinese gives every source text back; English reads
// the installed catalogue (CatalogueFile), and a text it lacks stays Chinese. False when the
// English catalogue could not be read. Called once at start, before any job runs.
bool UseLanguage(Language language);
Language CurrentLanguage();

// Where the English catalogue is looked for: beside the program's prefix (share/locale/en/...,
// for an installed copy wherever it was installed), then in the build tree.
std::string CatalogueFile();

// The path of the file `relative` under share/ (the program's prefix first, then the build
// tree); empty when neither holds it. The window finds its own catalogue through it.
std::string SharedDataFile(const std::string& relative);

namespace text_detail {
const char* Lookup(const char* source);
const char* LookupPlural(const char* singular, int64_t n);
std::string Fill(std::string_view pattern, const std::string* args, int count);
inline std::string Arg(std::string_view text) { return std::string(text); }
inline std::string Arg(const std::string& text) { return text; }
inline std::string Arg(const char* text) { return text; }
template <class N>
  requires std::is_integral_v<N>
std::string Arg(N n) {
  return std::to_string(n);
}
}  // namespace text_detail

// The shown text of a source text; %1..%9 replaced by args in the language's order.
inline std::string Tr(const char* source) { return text_detail::Lookup(source); }
template <class... A>
std::string Tr(const char* source, const A&... args) {
  const std::string values[] = {text_detail::Arg(args)...};
  return text_detail::Fill(text_detail::Lookup(source), values, static_cast<int>(sizeof...(A)));
}

// A text that depends on a count n: the singular and plural source texts (the same in Chinese),
// the form n needs in the language, then Tr's placeholders.
template <class... A>
std::string TrN(const char* singular, const char* plural, int64_t n, const A&... args) {
  (void)plural;
  const std::string values[] = {std::string(), text_detail::Arg(args)...};
  return text_detail::Fill(text_detail::LookupPlural(singular, n), values + 1, static_cast<int>(sizeof...(A)));
}

// A text of ours that also stands as a message of its own, put after a colon in another: in
// English its first word goes into lower case ("Repair failed: the par2 program was not found"),
// unless it is an abbreviation or a name ("KPX", "SHA-256", "PLOVA": a capital follows the first).
// Only for texts that begin with our own words, never with a user's name; Chinese is unchanged.
std::string AfterColon(std::string text);

}  // namespace plova
