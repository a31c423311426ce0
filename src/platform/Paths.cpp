/*
 * Cuts and joins paths as plain text, and asks the file system only in IsDirectory and FileExists.
 * FolderPart and NamePart split at the same slash, so their results joined give the path back.
 * ReplaceExtension builds on ExtensionPart, and IsSafeRelativePath applies IsSafeComponent to each
 * piece between slashes.
 */
#include "platform/Paths.h"

#include <sys/stat.h>

#include "platform/TextCodec.h"

namespace plova {

std::string FolderPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionPart(const std::string& text) {
  size_t slash = text.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = text.rfind('.');
  // A dot before the name part belongs to a folder: in "a.b/c" the dot is at 1 and the name starts
  // at 4, so there is no extension.
  if (dot == std::string::npos || dot < start) return std::string();
  return text.substr(dot);
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
  // "a/set.KPX" with ".par2": 9 - 4 keeps "a/set", giving "a/set.par2".
  return path.substr(0, path.size() - ExtensionPart(path).size()) + ext;
}

std::string StoredNamePart(const std::string& text) {
  size_t cut = 0;
  if (IsValidUtf8(text)) {
    // No byte of a UTF-8 multi-byte character is below 0x80, so a plain byte scan is exact.
    size_t at = text.find_last_of("\\:");
    cut = at == std::string::npos ? 0 : at + 1;
  } else {
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      // A lead byte that ends the text has no second byte to skip and counts as a single
      // character.
      if (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) {
        ++i;  // lead byte: the next byte belongs to the same character
      } else if (c == '\\' || c == ':') {
        cut = i + 1;
      }
    }
  }
  return text.substr(cut);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsSafeComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool IsSafeRelativePath(const std::string& name) {
  size_t start = 0;
  // Empty pieces fail too: "a//b" yields one between the slashes, and "a/" yields one at the end,
  // where substr at size() is still valid.
  for (;;) {
    const size_t slash = name.find('/', start);
    if (!IsSafeComponent(
            name.substr(start, slash == std::string::npos ? std::string::npos : slash - start))) {
      return false;
    }
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace plova
