#include "plugin/PluginEditing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "format/PiecePlanning.h"
#include "platform/FailureCause.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"
#include "plugin/KpgFile.h"
#include "platform/Catalogue.h"

namespace plova {

namespace {

void AddFile(const std::string& path, bool imagesOnly, std::vector<std::string>& list) {
  if (!imagesOnly || ImageKind(path) != PictureKind::None) list.push_back(path);
}

// The names in folder, in byte-wise order; empty when it cannot be read.
// `branch` holds the folders from the dropped one down to this one.
void WalkFolder(const std::string& folder, bool imagesOnly, std::vector<FileId>& branch,
                std::vector<std::string>& list) {
  for (const std::string& name : ListFolderNames(folder)) {
    // Dot entries are passed over, hidden ones too.
    if (name.empty() || name[0] == '.') continue;
    const std::string path = JoinPath(folder, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // A link counts as what it leads to, but a linked folder is not entered.
      if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) AddFile(path, imagesOnly, list);
      continue;
    }
    if (S_ISREG(st.st_mode)) {
      AddFile(path, imagesOnly, list);
    } else if (S_ISDIR(st.st_mode)) {
      const FileId id = FileIdOfStat(st);
      if (std::find(branch.begin(), branch.end(), id) != branch.end()) continue;
      branch.push_back(id);
      WalkFolder(path, imagesOnly, branch, list);
      branch.pop_back();
    }
  }
}

// What a picture's entry keeps of its file name: the extension without its dot.
std::string EntryExt(const std::string& path) {
  const std::string ext = ExtensionPart(path);
  return ext.empty() ? ext : ext.substr(1);
}

PluginSave Failure(PluginSave save, std::string text, std::string detail = {},
                   const char* caption = PluginSaveCaption) {
  save.result = PluginSaveResult::Failed;
  save.message = {std::move(text), Tr(caption), IconKind::Error};
  save.detail = std::move(detail);
  return save;
}

std::string SystemError(const std::string& what, int error) {
  return error == 0 ? what : what + ": " + DetailReason(error);
}

// A picture's size, measured as its bytes will be read: none when it cannot be opened or is no
// regular file (errno then tells why, 0 for a file that is not regular).
std::optional<int64_t> PictureSize(const std::string& path) {
  // O_NONBLOCK: a pipe of that name must not hang the save.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.IsOpen() || ::fstat(fd.get(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) {
    errno = 0;
    return std::nullopt;
  }
  return st.st_size;
}

enum class PictureRead { Read, CannotOpen, Unreadable };

// Reads the picture at path, which must still be `size` bytes long: a picture that changed
// since it was measured would no longer fit the offsets worked out from its size.
PictureRead ReadPicture(const std::string& path, int64_t size, std::vector<uint8_t>& out, int& error) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsOpen()) {
    error = errno;
    return PictureRead::CannotOpen;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size) {
    error = errno;
    return PictureRead::Unreadable;
  }
  out.resize(static_cast<size_t>(size));
  if (!ReadAll(fd.get(), out.data(), out.size())) {
    error = errno;
    return PictureRead::Unreadable;
  }
  return PictureRead::Read;
}

}  // namespace

PictureKind ImageKind(const std::string& path) {
  const std::string ext = LowerAscii(ExtensionPart(path));
  if (ext == ".jpg") return PictureKind::Jpg;
  if (ext == ".png") return PictureKind::Png;
  if (ext == ".gif") return PictureKind::Gif;
  return PictureKind::None;
}

void AddDroppedPath(const std::string& path, bool imagesOnly, std::vector<std::string>& list) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    AddFile(path, imagesOnly, list);
  } else if (S_ISDIR(st.st_mode)) {
    std::vector<FileId> branch = {FileIdOfStat(st)};
    WalkFolder(path, imagesOnly, branch, list);
  }
}

PluginSave SavePlugin(const std::string& pluginFolder, const std::string& name, const std::string& comment,
                      const std::vector<std::string>& paths, JobHost& host) {
  PluginSave save;
  if (name.empty()) return Failure(save, Tr("請輸入儲存的檔案名稱"));
  if (comment.empty()) return Failure(save, Tr("請輸入註解"));
  if (paths.empty()) return Failure(save, Tr("請指定圖片檔案"));
  // The name is typed by the user but must stay one file inside the plugin folder.
  if (!IsSafeComponent(name)) {
    return Failure(save, Tr("%1不是可以使用的檔名", ShownText(name)), Tr("不是單一的檔名"));
  }
  if (comment.size() > static_cast<size_t>(MaxPluginCommentBytes)) {
    return Failure(save, Tr("附註太長了(最多32767 Byte)"),
                   Tr("註解有%1位元組", comment.size()));
  }

  if (pluginFolder.empty() || !MakeFolders(pluginFolder, 0777)) {
    return Failure(save, Tr("無法建立外掛程式資料夾"), SystemError(Tr("無法建立%1", pluginFolder), errno));
  }
  const std::string listed = FindPluginFile(pluginFolder, name);
  save.target = listed.empty() ? PluginFilePath(pluginFolder, name) : JoinPath(pluginFolder, listed);
  struct stat st {};
  if (::lstat(save.target.c_str(), &st) == 0 &&
      !host.AskYesNo(Question::OverwritePlugin, Tr(PluginOverwriteText), Tr(PluginOverwriteCaption))) {
    save.result = PluginSaveResult::Declined;
    return save;
  }
  const std::string shownTarget = ShownText(save.target);

  // Every size first: the layout depends on all of them, and nothing is read in vain.
  std::vector<int64_t> sizes;
  int64_t total = 0;
  for (const std::string& path : paths) {
    const std::optional<int64_t> measured = PictureSize(path);
    if (!measured || *measured == 0) {
      return Failure(save, Tr("%1無法讀取", ShownText(path)),
                     !measured ? SystemError(Tr(CannotOpenPath, path), errno) : Tr("%1是空的", path));
    }
    const int64_t size = *measured;
    if (!IsUsableEntryExt(EntryExt(path))) {
      return Failure(save, Tr("%1的副檔名不能使用", ShownText(path)), Tr("%1的副檔名", path));
    }
    total += size;
    if (total > MaxPluginFileBytes) {
      return Failure(save, Tr("圖片檔案合計太大了(最多512 MByte)"),
                     Tr("圖片超過%1位元組", MaxPluginFileBytes));
    }
    sizes.push_back(size);
  }

  std::vector<KpgEntry> entries(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    entries[i].ext = EntryExt(path);
    int error = 0;
    switch (ReadPicture(path, sizes[i], entries[i].data, error)) {
      case PictureRead::Read:
        break;
      case PictureRead::CannotOpen:
        return Failure(save, Tr("%1您尚未開啟", ShownText(path)), SystemError(Tr(CannotOpenPath, path), error),
                       PluginReadCaption);
      case PictureRead::Unreadable:
        return Failure(save, Tr("%1無法讀取", ShownText(path)),
                       SystemError(Tr("無法照量好的大小讀取%1", path), error), PluginReadCaption);
    }
  }

  const PluginWrite written = WritePluginFile(save.target, comment, entries);
  switch (written.error) {
    case PluginWriteError::None:
      break;
    case PluginWriteError::BadInput:
      // Only the size limit is left once the inputs above passed: the entries' own bytes took
      // the total past it.
      return Failure(save, Tr("圖片檔案合計太大了(最多512 MByte)"), written.detail);
    case PluginWriteError::CannotCreate:
      return Failure(save, Tr("%1無法開啟", shownTarget), SystemError(written.detail, written.systemError));
    case PluginWriteError::WriteFailed:
      return Failure(save, Tr("%1無法寫入", shownTarget), SystemError(written.detail, written.systemError));
  }
  save.result = PluginSaveResult::Saved;
  save.message = {Tr("偽裝圖片加入PLOVA程式中"), Tr("製作完成"), IconKind::Information};
  return save;
}

PluginMakeResult MakePlugin(const PluginMakeRequest& in, JobHost& host) {
  const PluginSave save = SavePlugin(in.pluginFolder, in.name, in.comment, in.paths, host);
  if (save.result != PluginSaveResult::Declined) {
    std::string text = save.message.text;
    if (!save.ok() && !save.detail.empty()) text += "\n" + save.detail;
    host.ReportResult(text, save.message.caption, save.message.icon);
  }
  return {save.result, save.target};
}

}  // namespace plova
