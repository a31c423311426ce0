#pragma once
// A Windows-style initialisation file: "[section]" lines and "key=value" lines, with the profile
// semantics the settings rely on. The whole file is held in memory; writes change only the line
// they concern, so every other section, key, comment and blank line stays where it was, and Save
// replaces the file in one step.
#include <string>
#include <vector>

namespace plova {

class IniFile {
 public:
  // Reads path at once. A missing or unreadable file reads as empty. Lines may end with CR, LF or
  // CR LF; a leading UTF-8 byte-order mark is kept.
  explicit IniFile(std::string path);

  const std::string& FileName() const { return path_; }

  // The value of key as an integer; defaultValue when the key is missing or its value is not a
  // number. A number is an optional "+" or "-" and decimal digits, nothing else (spaces around the
  // value are not part of it), within the 32-bit range: "12abc", "" and "0x10" give the default.
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;

  // ReadInteger(section, key, defaultValue ? 1 : 0) != 0: any non-zero number is on.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // The value of key: the text after "=" without the spaces and tabs around it and without one
  // pair of matching quotes around the whole; defaultValue when the key is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;

  // Set key's value (decimal; a bool as 0 or 1). An existing key keeps its place and spelling; a
  // new key goes after the last entry of its section; a new section goes at the end of the file.
  // Line breaks in value become spaces; a value that would not read back as given (spaces at an
  // end, or wrapped in quotes) is written in double quotes. A section or key name that cannot be
  // written as such (empty, spaces at an end, a line break, "]" in a section, "=" in a key) is
  // ignored.
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

  // True when section holds key (a key with an empty value counts).
  bool ValueExists(const std::string& section, const std::string& key) const;
  bool SectionExists(const std::string& section) const;

  // The names of the sections in file order, each once (as first spelled), and the keys of a
  // section in file order.
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(const std::string& section) const;

  // Removes key, every copy of it, from section (nothing when absent).
  void DeleteKey(const std::string& section, const std::string& key);

  // Removes every section of that name with all its lines.
  void EraseSection(const std::string& section);

  // The text Save writes: every line ended with CR LF.
  std::string Serialize() const;

  // Writes the file through a temporary file renamed into place (never half-written). False when
  // it cannot be written; the old file is then unchanged.
  bool Save() const;

 private:
  struct Line {
    std::string raw;  // the line as written
    bool isEntry = false;
    std::string key;    // entries only, as spelled in the file
    std::string value;  // entries only, as ReadString gives it
  };
  struct Section {
    bool hasHeader = false;  // false only for the lines before the first header
    std::string name;
    std::string header;
    std::vector<Line> lines;
  };

  const Section* FindSection(const std::string& name) const;
  Section* FindSection(const std::string& name);
  static const Line* FindEntry(const Section& section, const std::string& key);
  void Parse(const std::string& text);

  std::string path_;
  bool byteOrderMark_ = false;
  std::vector<Section> sections_;  // sections_[0]: the lines before the first header
};

}  // namespace plova
