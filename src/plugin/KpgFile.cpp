#include "plugin/KpgFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>
#include <utility>

#include "format/BlockWriter.h"
#include "format/LittleEndian.h"
#include "format/PiecePlanning.h"
#include "platform/FailureCause.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"
#include "platform/Catalogue.h"

namespace plova {

namespace {

// The comment length sits right behind the 16-byte header, and the comment itself starts two bytes
// later, at 18.
constexpr int64_t CommentLengthOffset = 16;
constexpr int64_t TableStartBase = 18;  // header + comment length
// 2 + 4 bytes. With an extension of N bytes, the picture starts at the entry's offset + 6 + N.
constexpr int64_t EntryFixedBytes = 6;  // extension length + entryDataSize

// Bytes an extension may not hold: it becomes part of file names, and a terminal or a report
// line must not be steered by it.
bool IsBadNameByte(unsigned char c) { return c == '/' || c < 0x20 || c == 0x7F; }

// An empty extension passes, and so do bytes from 0x80 up, so text in a multi-byte encoding is
// accepted as stored.
bool IsUsableExt(const uint8_t* p, size_t n) {
  return std::none_of(p, p + n, [](uint8_t c) { return IsBadNameByte(c); });
}

// Replaces byte for byte, so the length stays the same: "a/b" becomes "a_b". The replaced bytes
// are all below 0x80, which leaves multi-byte UTF-8 characters whole.
std::string Neutralised(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (IsBadNameByte(static_cast<unsigned char>(c))) c = '_';
  }
  return out;
}

std::string Message(const std::string& name, const char* text) { return Tr(text, ShownText(name)); }

PluginLoad Refuse(PluginLoadResult result, const std::string& name, std::string detail, int systemError = 0) {
  PluginLoad load;
  load.result = result;
  switch (result) {
    case PluginLoadResult::Loaded:
      break;
    case PluginLoadResult::CannotOpen:
      load.message = Message(name, N_("%1無法開啟"));
      break;
    case PluginLoadResult::Unreadable:
      load.message = Message(name, N_("%1沒有讀取出來"));
      break;
    case PluginLoadResult::TooLarge:
      load.message = Tr("外掛沒有讀入記憶體裡面喔");
      break;
    case PluginLoadResult::NotPlugin:
    case PluginLoadResult::Damaged:
      load.message = Message(name, N_("%1不是外掛檔案"));
      break;
  }
  load.detail = std::move(detail);
  load.systemError = systemError;
  return load;
}

constexpr char EmptyFile[] = N_("檔案是空的");
constexpr char FileBytes[] = N_("檔案有%1位元組");

}  // namespace

// Checks a whole file before it becomes a LoadedPlugin. Every position is computed in 64 bits
// from values already known to lie inside the buffer, and compared with the size before the
// bytes there are read.
struct PluginValidator {
  static PluginLoad Validate(std::vector<uint8_t> bytes, const std::string& name) {
    const auto size = static_cast<int64_t>(bytes.size());
    if (size == 0) return Refuse(PluginLoadResult::Unreadable, name, Tr(EmptyFile));
    if (size > MaxPluginFileBytes) {
      return Refuse(PluginLoadResult::TooLarge, name, Tr(FileBytes, size));
    }
    const uint8_t* p = bytes.data();
    if (size < static_cast<int64_t>(KpgHeaderSize)) {
      return Refuse(PluginLoadResult::NotPlugin, name, Tr("比16位元組的標頭還短"));
    }
    if (!std::equal(KpgMagic.begin(), KpgMagic.end(), p)) {
      return Refuse(PluginLoadResult::NotPlugin, name, Tr("沒有「KPG」標記"));
    }
    KpgHeader header;
    header.entryCount = LoadLe<int32_t>(p + 4);
    header.minEntrySize = LoadLe<int32_t>(p + 8);
    header.maxEntrySize = LoadLe<int32_t>(p + 12);
    if (header.entryCount <= 0) {
      return Refuse(PluginLoadResult::NotPlugin, name, Tr("entryCount是%1", header.entryCount));
    }
    auto damaged = [&](std::string why) { return Refuse(PluginLoadResult::Damaged, name, std::move(why)); };
    if (size < TableStartBase) return damaged(Tr("檔案在註解長度的地方就結束了"));
    const int commentLength = LoadLe<int16_t>(p + CommentLengthOffset);
    if (commentLength < 0) return damaged(Tr("註解長度是%1", commentLength));
    const int64_t tableStart = TableStartBase + commentLength;
    if (tableStart > size) {
      return damaged(Tr("註解有%1位元組，檔案在%2就結束了", commentLength, size));
    }
    // Before anything is sized by the count: the table alone must fit in what is left.
    if (header.entryCount > (size - tableStart) / 4) {
      return damaged(Tr("entryCount %1需要%2位元組的表格，只剩%3位元組", header.entryCount,
                        4 * int64_t{header.entryCount}, size - tableStart));
    }
    const int64_t tableEnd = tableStart + 4 * int64_t{header.entryCount};
    int32_t smallest = std::numeric_limits<int32_t>::max();
    int32_t largest = 0;
    for (int i = 0; i < header.entryCount; ++i) {
      const auto entry = [i](const std::string& why) { return Tr("第%1個項目：%2", i, why); };
      const int64_t offset = LoadLe<int32_t>(p + tableStart + 4 * int64_t{i});
      // Entries live behind the table; one inside the header or table is nothing a writer makes.
      if (offset < tableEnd || offset > size) {
        return damaged(entry(Tr("位置%1不在%2..%3之間", offset, tableEnd, size)));
      }
      if (size - offset < EntryFixedBytes) return damaged(entry(Tr("檔案在項目裡就結束了")));
      const int extLength = LoadLe<int16_t>(p + offset);
      if (extLength < 0 || extLength > MaxEntryExtBytes)
        return damaged(entry(Tr("副檔名長度是%1", extLength)));
      if (size - offset - EntryFixedBytes < extLength)
        return damaged(entry(Tr("檔案在副檔名裡就結束了")));
      if (!IsUsableExt(p + offset + 2, static_cast<size_t>(extLength))) {
        return damaged(entry(Tr("副檔名含有「/」或控制字元")));
      }
      const int32_t dataSize = LoadLe<int32_t>(p + offset + 2 + extLength);
      if (dataSize < 1) return damaged(entry(Tr("entryDataSize是%1", dataSize)));
      const int64_t dataEnd = offset + EntryFixedBytes + extLength + dataSize;
      if (dataEnd > size) {
        return damaged(entry(Tr("資料在%1結束，檔案只有%2位元組", dataEnd, size)));
      }
      smallest = std::min(smallest, dataSize);
      largest = std::max(largest, dataSize);
    }
    // The split engines size their buffers by maxEntrySize: a header that disagrees with its
    // entries cannot be trusted for that.
    if (header.minEntrySize != smallest || header.maxEntrySize != largest) {
      return damaged(Tr("minEntrySize/maxEntrySize是%1/%2，項目是%3/%4", header.minEntrySize,
                        header.maxEntrySize, smallest, largest));
    }
    PluginLoad load;
    load.result = PluginLoadResult::Loaded;
    load.plugin.bytes_ = std::move(bytes);
    load.plugin.header_ = header;
    load.plugin.commentLength_ = commentLength;
    return load;
  }
};

// clear() alone would keep the capacity, so shrink_to_fit() asks for the memory back. The empty
// buffer is what makes IsLoaded() false. Pointers obtained from PluginEntryData are invalid from
// here on.
void LoadedPlugin::Unload() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  header_ = KpgHeader{};
  commentLength_ = 0;
}

// Copies by length, so zero bytes inside the comment are kept.
std::string LoadedPlugin::Comment() const {
  if (!IsLoaded()) return {};
  const auto* start = reinterpret_cast<const char*>(bytes_.data() + TableStartBase);
  return std::string(start, static_cast<size_t>(commentLength_));
}

std::optional<int64_t> PluginEntryOffset(const LoadedPlugin& plugin, int i) {
  if (!plugin.IsLoaded() || i < 0 || i >= plugin.EntryCount()) return std::nullopt;
  const int commentLength = LoadLe<int16_t>(plugin.Bytes().data() + CommentLengthOffset);
  return LoadLe<int32_t>(plugin.Bytes().data() + TableStartBase + commentLength + 4 * int64_t{i});
}

std::optional<int32_t> PluginEntrySize(const LoadedPlugin& plugin, int i) {
  const std::optional<int64_t> offset = PluginEntryOffset(plugin, i);
  if (!offset) return std::nullopt;
  const uint8_t* entry = plugin.Bytes().data() + *offset;
  return LoadLe<int32_t>(entry + 2 + LoadLe<int16_t>(entry));
}

std::string PluginEntryExt(const LoadedPlugin& plugin, int i) {
  const std::optional<int64_t> offset = PluginEntryOffset(plugin, i);
  if (!offset) return {};
  const uint8_t* entry = plugin.Bytes().data() + *offset;
  return std::string(reinterpret_cast<const char*>(entry + 2), static_cast<size_t>(LoadLe<int16_t>(entry)));
}

const uint8_t* PluginEntryData(const LoadedPlugin& plugin, int i) {
  const std::optional<int64_t> offset = PluginEntryOffset(plugin, i);
  if (!offset) return nullptr;
  const uint8_t* entry = plugin.Bytes().data() + *offset;
  return entry + EntryFixedBytes + LoadLe<int16_t>(entry);
}

std::string PluginFilePath(const std::string& folder, const std::string& name) {
  return JoinPath(folder, name + PluginFileExtension);
}

PluginLoad LoadPlugin(const std::string& folder, const std::string& name, int64_t maxBytes) {
  // The name comes from the settings file as well as from the folder listing: one that would
  // lead out of the plugin folder is not opened.
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return Refuse(PluginLoadResult::CannotOpen, name, Tr("不是單純的檔名"), ENOENT);
  }
  return LoadPluginFile(PluginFilePath(folder, name), name, maxBytes);
}

PluginLoad LoadPluginFile(const std::string& path, const std::string& name, int64_t maxBytes) {
  // O_NONBLOCK: a FIFO of that name must not hang the window; it is refused below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // The detail ends with the system's reason, as every failed open's does.
  const auto failed = [&](PluginLoadResult result, const char* text) {
    const int error = errno;
    return Refuse(result, name, WithReason(Tr(text, path), error), error);
  };
  if (!fd.IsOpen()) return failed(PluginLoadResult::CannotOpen, CannotOpenPath);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failed(PluginLoadResult::CannotOpen, N_("無法取得%1的資訊"));
  if (!S_ISREG(st.st_mode)) return Refuse(PluginLoadResult::CannotOpen, name, Tr("不是一般檔案"));
  if (st.st_size <= 0) return Refuse(PluginLoadResult::Unreadable, name, Tr(EmptyFile));
  if (st.st_size > std::min(maxBytes, MaxPluginFileBytes)) {
    return Refuse(PluginLoadResult::TooLarge, name, Tr(FileBytes, st.st_size));
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return Refuse(PluginLoadResult::TooLarge, name, Tr("記憶體不夠放%1位元組", st.st_size));
  }
  errno = 0;  // a file that ends early gives no reason
  if (!ReadAll(fd.get(), bytes.data(), bytes.size())) {
    const int error = errno;
    return Refuse(PluginLoadResult::Unreadable, name, WithReason(Tr("讀取提早結束了"), error), error);
  }
  return PluginValidator::Validate(std::move(bytes), name);
}

PluginLoad LoadPluginBytes(std::vector<uint8_t> bytes, const std::string& name) {
  return PluginValidator::Validate(std::move(bytes), name);
}

// The buffer fits every int: "_", up to 11 characters for -2147483648, "." and the terminator make
// 14. Five digits is a minimum width, so 7 gives "_00007." and 123456 gives "_123456.".
std::string PluginPictureName(const std::string& pluginName, int i, const std::string& ext) {
  char number[16];
  std::snprintf(number, sizeof number, "_%05d.", i);
  return Neutralised(pluginName) + number + Neutralised(ext);
}

std::string NeutralisedName(const std::string& text) { return Neutralised(text); }

PluginEntryWrite WritePluginEntry(const LoadedPlugin& plugin, const std::string& path, int i, bool chunked) {
  const uint8_t* data = PluginEntryData(plugin, i);
  const std::optional<int32_t> entrySize = PluginEntrySize(plugin, i);
  if (data == nullptr || !entrySize) return PluginEntryWrite::NoSuchEntry;
  // Under a temporary name until complete: a failed write never leaves half a picture in place of
  // a file of that name.
  SafeOutput out;
  if (!out.Create(path, PluginTempTag)) return PluginEntryWrite::CannotCreate;
  const auto size = static_cast<size_t>(*entrySize);
  if (!OutputWriter(chunked).Write(out.fd(), data, size)) return PluginEntryWrite::WriteFailed;
  out.Wrote(size);
  return out.Commit() ? PluginEntryWrite::Written : PluginEntryWrite::WriteFailed;
}

PluginEntryWrite WritePluginPicture(const LoadedPlugin& plugin, const std::string& folder,
                                    const std::string& pluginName, int i, bool chunked) {
  if (!PluginEntryOffset(plugin, i)) return PluginEntryWrite::NoSuchEntry;
  return WritePluginEntry(
      plugin, JoinPath(folder, PluginPictureName(pluginName, i, PluginEntryExt(plugin, i))), i, chunked);
}

PluginRow ParsePluginRow(const uint8_t* data, size_t size, const std::string& path) {
  PluginRow row;
  const std::string file = NamePart(path);
  row.name = file.substr(0, file.size() - ExtensionPart(file).size());
  if (size < KpgHeaderSize) {
    row.result = PluginRowResult::ShortHeader;
    return row;
  }
  if (!std::equal(KpgMagic.begin(), KpgMagic.end(), data)) {
    row.result = PluginRowResult::WrongMagic;
    return row;
  }
  row.entryCount = LoadLe<int32_t>(data + 4);
  row.minEntrySize = LoadLe<int32_t>(data + 8);
  row.maxEntrySize = LoadLe<int32_t>(data + 12);
  if (size < KpgHeaderSize + 2) {
    row.result = PluginRowResult::NoCommentLength;
    return row;
  }
  // Unsigned here, unlike LoadPlugin: the catalogue shows what the file says.
  const size_t commentLength = static_cast<size_t>(LoadLe16(data + 16));
  if (size - (KpgHeaderSize + 2) < commentLength) {
    row.result = PluginRowResult::ShortComment;
    return row;
  }
  row.comment.assign(reinterpret_cast<const char*>(data + KpgHeaderSize + 2), commentLength);
  row.result = PluginRowResult::Read;
  return row;
}

PluginRow ReadPluginRow(const std::string& path) {
  PluginRow row;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.IsOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    row.result = PluginRowResult::CannotOpen;
    const std::string file = NamePart(path);
    row.name = file.substr(0, file.size() - ExtensionPart(file).size());
    return row;
  }
  // The header and the comment, at most 65553 bytes whatever the file's size.
  std::vector<uint8_t> head(KpgHeaderSize + 2);
  size_t got = 0;
  auto readUpTo = [&](size_t want) {
    while (got < want) {
      const ssize_t n = ::read(fd.get(), head.data() + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  };
  readUpTo(head.size());
  if (got == head.size() && std::equal(KpgMagic.begin(), KpgMagic.end(), head.data())) {
    const size_t commentLength = static_cast<size_t>(LoadLe16(head.data() + 16));
    head.resize(head.size() + commentLength);
    readUpTo(head.size());
  }
  return ParsePluginRow(head.data(), got, path);
}

std::vector<std::string> ListPluginFiles(const std::string& folder) {
  std::vector<std::string> names;
  // No folder is no plugins, never the current folder.
  if (folder.empty()) return names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  const std::string ext = PluginFileExtension;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Keeps the unsigned subtraction in the next line from wrapping for names shorter than the
    // extension.
    if (name.size() < ext.size()) continue;
    if (!SamePluginName(name.substr(name.size() - ext.size()), ext)) continue;
    // A folder or a pipe of such a name is no plugin file, nor a name to choose for one.
    struct stat st;
    // With flags 0 links are followed, so a link to a regular file is listed and a dangling one is
    // not.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  // readdir() promises no order; sorting makes the list, and FindPluginFile's choice among names
  // differing in case, repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

bool SamePluginName(const std::string& a, const std::string& b) {
  return CompareNamesIgnoringCase(a, b) == 0;
}

// Cuts by length without looking at the ending, so it expects a name from ListPluginFiles. A
// shorter name comes back unchanged.
std::string PluginNameOfFile(const std::string& file) {
  const size_t extLength = std::string(PluginFileExtension).size();
  return file.size() < extLength ? file : file.substr(0, file.size() - extLength);
}

// An inexact match is only remembered, because an exact one may still follow. With CATS.KPG and
// cats.kpg in the folder, "cats" passes over the first and returns the second, while "Cats" gets
// CATS.KPG.
std::string FindPluginFile(const std::string& folder, const std::string& name) {
  std::string found;
  for (const std::string& file : ListPluginFiles(folder)) {
    const std::string stem = PluginNameOfFile(file);
    if (stem == name) return file;
    if (found.empty() && SamePluginName(stem, name)) found = file;
  }
  return found;
}

// Messages carry the name that was asked for, even when the file found is spelled in another case.
PluginLoad LoadListedPlugin(const std::string& folder, const std::string& name) {
  const std::string file = FindPluginFile(folder, name);
  return file.empty() ? LoadPlugin(folder, name) : LoadPluginFile(JoinPath(folder, file), name);
}

std::string PluginSizeRange(int32_t minEntrySize, int32_t maxEntrySize) {
  // 64-bit, so the rounding of a size near the int32 limit does not overflow.
  const int64_t low = (int64_t{minEntrySize} + 1023) / 1024;
  const int64_t high = (int64_t{maxEntrySize} + 1023) / 1024;
  return Tr("%1KB～%2KB", std::to_string(low), std::to_string(high));
}

std::array<std::string, 4> PluginRowCells(const PluginRow& row) {
  return {ShownText(row.name), ShownText(row.comment), std::to_string(row.entryCount),
          PluginSizeRange(row.minEntrySize, row.maxEntrySize)};
}

bool IsUsableEntryExt(const std::string& ext) {
  return ext.size() <= static_cast<size_t>(MaxEntryExtBytes) &&
         IsUsableExt(reinterpret_cast<const uint8_t*>(ext.data()), ext.size());
}

std::vector<uint8_t> EncodePluginFile(const std::string& comment, const std::vector<KpgEntry>& entries,
                                      std::string* problem) {
  auto fail = [&](std::string why) {
    if (problem) *problem = std::move(why);
    return std::vector<uint8_t>{};
  };
  if (entries.empty()) return fail(Tr("沒有圖片"));
  if (comment.size() > static_cast<size_t>(MaxPluginCommentBytes)) {
    return fail(Tr("註解有%1位元組", comment.size()));
  }
  const int64_t tableStart = TableStartBase + static_cast<int64_t>(comment.size());
  // Checked before any count or offset is narrowed to 32 bits.
  if (static_cast<int64_t>(entries.size()) > MaxPluginFileBytes / 4) return fail(Tr("圖片太多了"));
  int64_t total = tableStart + 4 * static_cast<int64_t>(entries.size());
  int32_t smallest = std::numeric_limits<int32_t>::max();
  int32_t largest = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const KpgEntry& e = entries[i];
    const auto which = [i](const std::string& why) { return Tr("第%1張圖片：%2", i, why); };
    if (!IsUsableEntryExt(e.ext)) {
      return fail(which(Tr("副檔名超過%1位元組，或者含有「/」或控制字元", MaxEntryExtBytes)));
    }
    if (e.data.empty()) return fail(which(Tr("是空的")));
    if (e.data.size() > static_cast<size_t>(MaxPluginFileBytes)) return fail(which(Tr("太大了")));
    const auto dataSize = static_cast<int32_t>(e.data.size());
    smallest = std::min(smallest, dataSize);
    largest = std::max(largest, dataSize);
    total += EntryFixedBytes + static_cast<int64_t>(e.ext.size()) + dataSize;
    if (total > MaxPluginFileBytes)
      return fail(Tr("外掛會超過%1位元組", MaxPluginFileBytes));
  }

  // Built from the magic rather than reserved and then inserted into: GCC 12 takes that insert
  // for a write into an empty region (a false -Wstringop-overflow) in Release builds.
  std::vector<uint8_t> out(KpgMagic.begin(), KpgMagic.end());
  out.reserve(static_cast<size_t>(total));
  AppendLe<uint32_t>(out, static_cast<uint32_t>(entries.size()));
  AppendLe<uint32_t>(out, static_cast<uint32_t>(smallest));
  AppendLe<uint32_t>(out, static_cast<uint32_t>(largest));
  AppendLe<uint16_t>(out, static_cast<uint16_t>(comment.size()));
  out.insert(out.end(), comment.begin(), comment.end());
  int64_t offset = tableStart + 4 * static_cast<int64_t>(entries.size());
  for (const KpgEntry& e : entries) {
    AppendLe<uint32_t>(out, static_cast<uint32_t>(offset));
    offset += EntryFixedBytes + static_cast<int64_t>(e.ext.size() + e.data.size());
  }
  for (const KpgEntry& e : entries) {
    AppendLe<uint16_t>(out, static_cast<uint16_t>(e.ext.size()));
    out.insert(out.end(), e.ext.begin(), e.ext.end());
    AppendLe<uint32_t>(out, static_cast<uint32_t>(e.data.size()));
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  return out;
}

PluginWrite WritePluginFile(const std::string& path, const std::string& comment,
                            const std::vector<KpgEntry>& entries) {
  PluginWrite result;
  std::string problem;
  const std::vector<uint8_t> bytes = EncodePluginFile(comment, entries, &problem);
  if (bytes.empty()) {
    result.error = PluginWriteError::BadInput;
    result.detail = problem;
    return result;
  }
  const std::string folder = FolderPart(path);
  RemoveStaleTemporaries(folder.empty() ? "." : folder, PluginTempTag);
  SafeOutput out;
  if (!out.Create(path, PluginTempTag)) {
    result.error = PluginWriteError::CannotCreate;
    result.systemError = errno;
    result.detail = Tr("無法在%1旁邊建立暫存檔", path);
    return result;
  }
  if (!WriteAll(out.fd(), bytes.data(), bytes.size())) {
    result.error = PluginWriteError::WriteFailed;
    result.systemError = errno;
    result.detail = Tr("無法寫入%1", out.TempPath());
    return result;  // out abandons the temporary
  }
  out.Wrote(bytes.size());
  if (!out.Commit()) {
    result.error = PluginWriteError::WriteFailed;
    result.systemError = errno;
    result.detail = Tr("無法把%1放到位置上", path);
  }
  return result;
}

}  // namespace plova
