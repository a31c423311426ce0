#include "plugin/PluginPictures.h"

#include <cerrno>

#include "job/JobHost.h"
#include "platform/FailureCause.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"

namespace plova {

PluginExtractOutcome ExtractPluginPictures(const PluginExtractRequest& in, JobHost& host) {
  std::string name = in.pluginName;
  PluginLoad load;
  const LoadedPlugin* plugin = in.plugin;
  if (!plugin) {
    // The name as the catalogue lists it: the file's own spelling names the pictures.
    const std::string& folder = in.pluginFolder;
    const std::string file = folder.empty() ? std::string() : FindPluginFile(folder, name);
    if (!file.empty()) name = PluginNameOfFile(file);
    // Without a data folder there is no plugin folder: the empty path opens nothing.
    load = folder.empty() ? LoadPluginFile({}, name)
           : file.empty() ? LoadPlugin(folder, name)
                          : LoadPluginFile(JoinPath(folder, file), name);
    if (!load.ok()) {
      host.ReportResult(load.message + "\n" + load.detail, Tr(PluginLoadCaption), IconKind::Error);
      return PluginExtractOutcome::NotLoaded;
    }
    plugin = &load.plugin;
  } else if (!plugin->IsLoaded()) {
    host.ReportResult(Tr("請指定取出外掛的資料"), Tr(PluginExtractCaption), IconKind::Error);
    return PluginExtractOutcome::NotLoaded;
  }
  std::string folder = in.folder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  if (!host.AskYesNo(Question::ExtractPictures, Tr("%1 內要取出資料嗎?", MaskControls(folder)), Tr("資料取出檢查"))) {
    return PluginExtractOutcome::Declined;
  }
  for (int i = 0; i < plugin->EntryCount(); ++i) {
    errno = 0;
    if (WritePluginPicture(*plugin, folder, name, i, in.chunked) != PluginEntryWrite::Written) {
      NoteFailureCause(errno);
      host.ReportResult(Tr("%1 沒辦法輸出", folder), Tr(PluginExtractCaption), IconKind::Error);
      return PluginExtractOutcome::CannotWrite;
    }
    if (in.pictureWritten) in.pictureWritten(folder + PluginPictureName(name, i, PluginEntryExt(*plugin, i)));
  }
  host.ReportResult(Tr("全部資料標準取出完成"), Tr("資料取出結束"), IconKind::Information);
  return PluginExtractOutcome::Done;
}

}  // namespace plova
