#pragma once
// The settings tab's 取出資料 as one job: a plugin's pictures written out to a folder, each a
// file of its own. The window hands over the plugin it has loaded, the console names one of the
// plugin folder's; the job reports once.
#include <functional>
#include <string>

#include "platform/Catalogue.h"

namespace plova {

class JobHost;
class LoadedPlugin;

inline constexpr char PluginExtractCaption[] = N_("取出資料錯誤");

enum class PluginExtractOutcome {
  Done,         // every picture written
  Declined,     // the question was not answered yes: nothing written, nothing reported
  NotLoaded,    // no plugin, or the named one would not load
  CannotWrite,  // a picture could not be written; those before it stay, each a whole file
};

struct PluginExtractRequest {
  // The plugin to take the pictures of; null: the one pluginFolder's catalogue lists as
  // pluginName (the pictures then bear the catalogue's spelling of the name).
  const LoadedPlugin* plugin = nullptr;
  std::string pluginFolder;
  std::string pluginName;  // names the pictures (PluginPictureName)
  std::string folder;      // where they go; a missing trailing "/" is added
  bool chunked = false;    // write in 1 MiB chunks
  // Told each picture's path once it is in place. May be empty.
  std::function<void(const std::string& path)> pictureWritten;
};

// Asks first (Question::ExtractPictures, "%1 內要取出資料嗎?" with the folder, caption
// "資料取出檢查"), then writes every picture in entry order, stopping at the first that cannot be
// written. Reports once, except when declined: "請指定取出外掛的資料" for a plugin given but not loaded, the load's message and detail
// (PluginLoadCaption) for one that would not load, the folder + " 沒辦法輸出" (with the system's
// reason noted) for a picture not written, all with PluginExtractCaption; success as
// "全部資料標準取出完成", caption "資料取出結束", information icon.
PluginExtractOutcome ExtractPluginPictures(const PluginExtractRequest& in, JobHost& host);

}  // namespace plova
