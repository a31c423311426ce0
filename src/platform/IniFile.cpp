/*
 * Keeps an INI file in memory as its own lines, grouped by section, so that a save gives back
 * comments, blank lines and unknown text, and only edited entries are rewritten. The constructor
 * loads and parses the file; reads and edits then work on sections_ alone, and nothing reaches the
 * disk until Save. Names match without regard to ASCII case, and where a section or key occurs
 * twice, reads and writes use the first. The first element of sections_ has no header and holds
 * whatever precedes the first one.
 */
#include "platform/IniFile.h"

#include <cstdint>

#include "platform/FileUtil.h"
#include "platform/LineFile.h"

namespace plova {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare without regard to ASCII case; other bytes must match exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool ValidSectionName(const std::string& s) {
  // A name is refused when Parse would read it back differently: outer blanks are trimmed there,
  // and the first ']' ends the name.
  return !s.empty() && Trim(s) == s && !HasLineBreak(s) && s.find(']') == std::string::npos;
}

bool ValidKeyName(const std::string& s) {
  return !s.empty() && Trim(s) == s && !HasLineBreak(s) && s.find('=') == std::string::npos && s[0] != '[' &&
         s[0] != ';';
}

// The value as read: trimmed, and one pair of matching quotes around the whole removed.
std::string ReadValue(const std::string& text) {
  std::string v = Trim(text);
  // The length check keeps a value that is a single quote character from counting as its own pair.
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  return v;
}

// The value as written, so that ReadValue gives value back.
std::string EncodeValue(std::string value) {
  for (char& c : value) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // Quotes are added only where reading would change the value: outer blanks, or a pair of quotes
  // of its own. "a" with its quotes is stored as ""a"", and ReadValue takes off just the outer
  // pair.
  if (ReadValue(value) != value) value = "\"" + value + "\"";
  return value;
}

bool ParseInt(const std::string& text, int& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Checked after each digit, so v cannot overflow however long the text is. The bound is one
    // above INT32_MAX to let -2147483648 through; the same digits without the minus fail the range
    // check below.
    if (v > INT64_C(2147483648)) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  std::string text;
  // A missing or unreadable file counts as empty, so every read then gives its default.
  if (!ReadWholeFile(path_, text)) text.clear();
  Parse(text);
}

void IniFile::Parse(const std::string& text) {
  sections_.clear();
  sections_.emplace_back();
  std::string body = text;
  if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    byteOrderMark_ = true;
    body.erase(0, 3);
  }
  for (const std::string& raw : SplitLines(body)) {
    std::string t = Trim(raw);
    if (!t.empty() && t[0] == '[') {
      Section s;
      s.hasHeader = true;
      size_t close = t.find(']');
      // Without a closing bracket the rest of the line is the name. Text after the bracket is not
      // part of the name but survives in header.
      s.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      s.header = raw;
      sections_.push_back(std::move(s));
      continue;
    }
    Line line;
    line.raw = raw;
    size_t eq = t.find('=');
    // Lines that fail this test, such as comments or "=x", are stored with raw alone. The first
    // '=' splits, so "a=b=c" is key a with value b=c.
    if (!t.empty() && t[0] != ';' && eq != std::string::npos && eq > 0) {
      line.isEntry = true;
      line.key = Trim(t.substr(0, eq));
      line.value = ReadValue(t.substr(eq + 1));
    }
    sections_.back().lines.push_back(std::move(line));
  }
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const {
  for (const Section& s : sections_) {
    if (s.hasHeader && SameName(s.name, name)) return &s;
  }
  return nullptr;
}

IniFile::Section* IniFile::FindSection(const std::string& name) {
  return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(name));
}

const IniFile::Line* IniFile::FindEntry(const Section& section, const std::string& key) {
  for (const Line& l : section.lines) {
    if (l.isEntry && SameName(l.key, key)) return &l;
  }
  return nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  const Section* s = FindSection(section);
  const Line* l = s ? FindEntry(*s, key) : nullptr;
  return l ? l->value : defaultValue;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
  const Section* s = FindSection(section);
  const Line* l = s ? FindEntry(*s, key) : nullptr;
  int v;
  return l && ParseInt(l->value, v) ? v : defaultValue;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  // Any integer but 0 is true; text that is no integer, such as "yes", gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  return s && FindEntry(*s, key);
}

bool IniFile::SectionExists(const std::string& section) const { return FindSection(section) != nullptr; }

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) {
    // Comparing addresses lists a repeated name once, at the section that lookups reach.
    if (s.hasHeader && FindSection(s.name) == &s) names.push_back(s.name);
  }
  return names;
}

std::vector<std::string> IniFile::KeyNames(const std::string& section) const {
  std::vector<std::string> keys;
  const Section* s = FindSection(section);
  if (!s) return keys;
  for (const Line& l : s->lines) {
    if (l.isEntry && FindEntry(*s, l.key) == &l) keys.push_back(l.key);
  }
  return keys;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (!ValidSectionName(section) || !ValidKeyName(key)) return;
  std::string encoded = EncodeValue(value);
  Section* s = FindSection(section);
  if (!s) {
    // Keep a blank line between the last section and the new one.
    const Section& last = sections_.back();
    // Both flags are worked out before the push_back below changes the lines that last refers to.
    bool empty = sections_.size() == 1 && last.lines.empty();
    bool endsBlank = !last.lines.empty() && Trim(last.lines.back().raw).empty();
    if (!empty && !endsBlank) sections_.back().lines.push_back(Line{});
    Section fresh;
    fresh.hasHeader = true;
    fresh.name = section;
    fresh.header = "[" + section + "]";
    sections_.push_back(std::move(fresh));
    // Taken only after the push_back, which may move the sections and leave older pointers
    // dangling.
    s = &sections_.back();
  }
  for (Line& l : s->lines) {
    if (l.isEntry && SameName(l.key, key)) {
      // The key keeps the spelling it has in the file, not the caller's.
      l.raw = l.key + "=" + encoded;
      l.value = ReadValue(encoded);
      return;
    }
  }
  // With lines "a=1" and "", at goes from 2 to 1, so the new entry lands before the blank line
  // that separates the next section.
  size_t at = s->lines.size();
  while (at > 0 && Trim(s->lines[at - 1].raw).empty()) --at;  // before the blank lines that end it
  Line line;
  line.isEntry = true;
  line.key = key;
  line.raw = key + "=" + encoded;
  line.value = ReadValue(encoded);
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
  for (Section& s : sections_) {
    if (!s.hasHeader || !SameName(s.name, section)) continue;
    // Every duplicate goes, since a later one left behind would become the value that reads find.
    std::erase_if(s.lines, [&](const Line& l) { return l.isEntry && SameName(l.key, key); });
  }
}

void IniFile::EraseSection(const std::string& section) {
  // Runs from the last index down to 1, so an erase shifts no section still to be visited. Index 0
  // stays: its name is empty, and WriteString relies on sections_ never being empty.
  for (size_t i = sections_.size(); i-- > 1;) {
    if (SameName(sections_[i].name, section))
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::string IniFile::Serialize() const {
  std::string out;
  if (byteOrderMark_) out += "\xEF\xBB\xBF";
  for (const Section& s : sections_) {
    if (s.hasHeader) out += s.header + "\r\n";
    for (const Line& l : s.lines) out += l.raw + "\r\n";
  }
  return out;
}

bool IniFile::Save() const { return WriteFileAtomic(path_, Serialize()); }

}  // namespace plova
