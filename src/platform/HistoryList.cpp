#include "platform/HistoryList.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/DataFolder.h"
#include "platform/FileUtil.h"
#include "platform/LineFile.h"
#include "platform/Paths.h"
#include "platform/Secrets.h"

namespace plova {

namespace {

// Protects one password entry; nullopt when the store is missing or fails, so that the caller
// writes nothing rather than the password in the clear.
std::optional<std::string> Sealed(const HistoryContext& ctx, const std::string& plain) {
  if (!ctx.secrets) return std::nullopt;
  std::string sealed = ctx.secrets->Protect(plain);
  if (!SecretStore::IsProtected(sealed)) return std::nullopt;
  return sealed;
}

bool RemoveIfPresent(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace

const std::vector<std::string>& BuiltInExtensionPatterns() {
  static const std::vector<std::string> patterns = {"*.pdf", "*.dat", "*.wav", "*.swf", "*.avi",
                                                    "*.mpg", "*.doc", "*.jpg", "*.gif"};
  return patterns;
}

bool IsPasswordList(const std::string& fileName) {
  return fileName == SplitPasswordListFile || fileName == JoinPasswordListFile;
}

bool IsExtensionList(const std::string& fileName) { return fileName == ExtensionListFile; }

std::vector<std::string> SplitHistoryLines(const std::string& bytes) { return SplitLines(bytes); }

std::optional<std::vector<std::string>> LoadHistoryEntries(const HistoryContext& ctx,
                                                           const std::string& fileName) {
  const std::string path = DataFilePath(ctx.dataFolder, fileName);
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return std::nullopt;
  std::vector<std::string> lines = SplitHistoryLines(bytes);
  if (!IsPasswordList(fileName)) return lines;

  std::vector<std::string> entries;
  bool foundPlain = false;
  bool canUpgrade = true;
  for (auto& line : lines) {
    if (line.empty()) {
      entries.push_back(line);
      continue;
    }
    if (SecretStore::IsProtected(line)) {
      if (ctx.secrets) {
        if (auto opened = ctx.secrets->Unprotect(line)) entries.push_back(std::move(*opened));
      }
      continue;
    }
    entries.push_back(line);
    foundPlain = true;
    // Seal the stored line in place for the rewrite below.
    if (auto sealed = Sealed(ctx, line)) {
      line = std::move(*sealed);
    } else {
      canUpgrade = false;
    }
  }
  // Best effort: when it fails the old file stays, and the next save writes it protected.
  if (foundPlain && canUpgrade) WriteLinesAtomic(path, lines);
  return entries;
}

void PromoteHistoryText(std::vector<std::string>& entries, const std::string& text) {
  entries.erase(std::remove(entries.begin(), entries.end(), std::string()), entries.end());
  if (text.empty()) return;
  const auto it = std::find(entries.begin(), entries.end(), text);
  if (it != entries.end()) entries.erase(it);
  entries.insert(entries.begin(), text);
}

bool StoreHistoryEntries(const HistoryContext& ctx, const std::string& fileName,
                         const std::vector<std::string>& entries) {
  const std::string path = DataFilePath(ctx.dataFolder, fileName);
  if (ctx.checkHistory && !IsExtensionList(fileName)) return RemoveIfPresent(path);

  const bool password = IsPasswordList(fileName);
  // A store that cannot seal cannot open either, so the load left the file's sealed entries out;
  // they open again once the key is back. Nothing is written over them, even with no entry left.
  if (password && (!ctx.secrets || !ctx.secrets->KeyAvailable())) return false;

  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const auto& entry : entries) {
    if (!password || entry.empty()) {
      lines.push_back(entry);
      continue;
    }
    auto sealed = Sealed(ctx, entry);
    if (!sealed) return false;
    lines.push_back(std::move(*sealed));
  }
  return WriteLinesAtomic(path, lines);
}

bool SaveHistoryEntries(const HistoryContext& ctx, const std::string& fileName,
                        std::vector<std::string>& entries, const std::string& text) {
  PromoteHistoryText(entries, text);
  return StoreHistoryEntries(ctx, fileName, entries);
}

bool DeletePrivateHistoryLists(const std::string& dataFolder) {
  bool ok = true;
  for (const char* name : {SplitPasswordListFile, CommentListFile, JoinPasswordListFile}) {
    ok = RemoveIfPresent(DataFilePath(dataFolder, name)) && ok;
  }
  return ok;
}

}  // namespace plova
