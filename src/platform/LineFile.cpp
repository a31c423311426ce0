/*
 * Turns text held whole in memory into lines and back, leaving disk access to FileUtil.
 */
#include "platform/LineFile.h"

#include "platform/FileUtil.h"

namespace plova {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      // CR LF is skipped as one break; otherwise "a\r\nb" would give an empty line between "a" and
      // "b".
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return {};
  return SplitLines(text);
}

bool WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines) {
  std::string out;
  // Taken by value, since the replacement below edits the line and the caller's list is const.
  for (std::string line : lines) {
    for (char& c : line) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    out += line;
    out += "\r\n";
  }
  return WriteFileAtomic(path, out);
}

}  // namespace plova
