#include "platform/Catalogue.h"

#include <atomic>
#include <cstring>
#include <unordered_map>

#include "platform/DataFolder.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace plova {
namespace {

// msgid (for a plural entry its singular) -> msgstr (a plural entry's forms joined by NUL).
using Entries = std::unordered_map<std::string, std::string>;

// The language Tr answers in and the English entries, read once (the first time English is
// chosen) and kept for the life of the process: jobs hold pointers into them.
std::atomic<Language> current{Language::Chinese};
const Entries& EnglishEntries();

uint32_t Word(const std::string& data, size_t at, bool swapped) {
  uint32_t w = 0;
  std::memcpy(&w, data.data() + at, 4);
  return swapped ? __builtin_bswap32(w) : w;
}

// The entries of a GNU .mo file; false when the data is not one (every offset checked).
bool ParseMo(const std::string& data, Entries& out) {
  constexpr uint32_t kMagic = 0x950412de;
  if (data.size() < 28) return false;
  uint32_t magic = 0;
  std::memcpy(&magic, data.data(), 4);
  const bool swapped = magic != kMagic;
  if (swapped && __builtin_bswap32(magic) != kMagic) return false;
  const uint64_t count = Word(data, 8, swapped);
  const uint64_t originals = Word(data, 12, swapped);
  const uint64_t translations = Word(data, 16, swapped);
  if (originals + count * 8 > data.size() || translations + count * 8 > data.size()) return false;
  auto string_at = [&](uint64_t table, uint64_t i, std::string& s) {
    const uint64_t length = Word(data, static_cast<size_t>(table + i * 8), swapped);
    const uint64_t offset = Word(data, static_cast<size_t>(table + i * 8 + 4), swapped);
    if (offset + length > data.size()) return false;
    s.assign(data, static_cast<size_t>(offset), static_cast<size_t>(length));
    return true;
  };
  for (uint64_t i = 0; i < count; ++i) {
    std::string id, text;
    if (!string_at(originals, i, id) || !string_at(translations, i, text)) return false;
    if (id.empty()) continue;  // the header
    id.resize(std::strlen(id.c_str()));  // a plural entry: its singular
    out[id] = std::move(text);
  }
  return true;
}

const Entries& EnglishEntries() {
  static const Entries entries = [] {
    Entries read;
    std::string data;
    const std::string file = CatalogueFile();
    if (file.empty() || !ReadWholeFile(file, data) || !ParseMo(data, read)) read.clear();
    return read;
  }();
  return entries;
}

const Entries& CurrentEntries() {
  static const Entries none;
  return current.load(std::memory_order_acquire) == Language::English ? EnglishEntries() : none;
}

}  // namespace

std::string SharedDataFile(const std::string& relative) {
  const std::string exeFolder = ExecutableFolder();
  if (!exeFolder.empty()) {
    const std::string installed = exeFolder + "../share/" + relative;
    if (FileExists(installed)) return installed;
  }
#ifdef PLOVA_BUILD_SHARE_DIR
  const std::string built = std::string(PLOVA_BUILD_SHARE_DIR "/") + relative;
  if (FileExists(built)) return built;
#endif
  return std::string();
}

std::string CatalogueFile() {
  // Each package installs it under its own name; a build tree holds the first.
  std::string file = SharedDataFile("locale/en/LC_MESSAGES/plova.mo");
  return file.empty() ? SharedDataFile("locale/en/LC_MESSAGES/plova-cli.mo") : file;
}

bool UseLanguage(Language language) {
  current.store(language, std::memory_order_release);
  return language == Language::Chinese || !EnglishEntries().empty();
}

Language CurrentLanguage() { return current.load(std::memory_order_acquire); }

std::string AfterColon(std::string text) {
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  if (CurrentLanguage() == Language::English && text.size() >= 2 && upper(text[0]) && lower(text[1])) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

namespace text_detail {

const char* Lookup(const char* source) {
  const Entries& entries = CurrentEntries();
  if (entries.empty()) return source;
  const auto it = entries.find(source);
  return it == entries.end() || it->second.empty() ? source : it->second.c_str();
}

const char* LookupPlural(const char* singular, int64_t n) {
  const char* forms = Lookup(singular);
  if (forms == singular || n == 1) return forms;
  // English's second form; a catalogue entry without one keeps its first.
  const std::string& all = CurrentEntries().find(singular)->second;
  const size_t cut = all.find('\0');
  return cut == std::string::npos ? forms : all.c_str() + cut + 1;
}

std::string Fill(std::string_view pattern, const std::string* args, int count) {
  std::string out;
  out.reserve(pattern.size() + 32);
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const int k = pattern[i + 1] - '1';
      if (k < count) {
        out += args[k];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace text_detail
}  // namespace plova
