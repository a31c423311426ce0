#pragma once
// What the plugin editor does without its window: which files count as pictures, how dropped
// files and folders become the editor's list, and the save that turns a name, a comment and
// that list into a plugin file: SavePlugin hands its message back, MakePlugin (the job the
// window and the console run) reports it.
#include <string>
#include <vector>

#include "job/JobHost.h"
#include "platform/Catalogue.h"

namespace plova {

// The kind of picture path names by its extension (from its last dot, in any letter case):
// ".jpg", ".png" or ".gif"; None for anything else, ".jpeg" and no extension included.
enum class PictureKind { None, Jpg, Png, Gif };
PictureKind ImageKind(const std::string& path);

// Appends what a drop of path adds to the editor's list:
// - a regular file (also through a link) is appended, unless imagesOnly and ImageKind is None; a
//   path already in the list is appended again;
// - a folder is walked depth-first, its entries in byte-wise order of their names, every name
//   that begins with "." left out. A link to a folder met inside a walked folder is not
//   entered, so a link back up the tree cannot make the walk endless; a folder reached twice
//   on one branch (a bind mount of an ancestor) is not entered again either. A link to a folder
//   that is itself dropped is followed: the user named it;
// - anything else (missing, a device, a pipe) adds nothing.
void AddDroppedPath(const std::string& path, bool imagesOnly, std::vector<std::string>& list);

// A message box of the editor: its text, caption and icon.
struct PluginMessage {
  std::string text;
  std::string caption;
  IconKind icon = IconKind::Information;
};

// Caption of the save's failure messages, and the overwrite question.
inline constexpr char PluginSaveCaption[] = N_("儲存錯誤");
inline constexpr char PluginReadCaption[] = N_("讀取錯誤");
inline constexpr char PluginOverwriteText[] = N_("您要在上面簽名嗎？");
inline constexpr char PluginOverwriteCaption[] = N_("儲存確認");

enum class PluginSaveResult {
  Saved,     // the plugin file is in place; message is the success notice
  Declined,  // the file exists and the question was not answered Yes; nothing to show
  Failed,    // message says why; an existing plugin file of that name is as it was
};

struct PluginSave {
  PluginSaveResult result = PluginSaveResult::Failed;
  PluginMessage message;  // empty text when Declined
  std::string target;     // the plugin file's path, once it is known
  std::string detail;     // untranslated, for logs and tests: the system error or what was refused
  bool ok() const { return result == PluginSaveResult::Saved; }
};

// Saves the plugin `name` with `comment` and the pictures at `paths`, in that order, into
// pluginFolder (made with any missing parents). The file is pluginFolder + name + ".KPG", or the
// plugin file already there whose name differs from that in letter case only (FindPluginFile):
// saving Cats over a listed cats.kpg replaces that file. When the file exists, host's answer to
// Question::OverwritePlugin (PluginOverwriteText, PluginOverwriteCaption) decides. Every picture is read whole (regular files of 1 byte up to the plugin's size limit)
// before anything is written, and the file is written under a temporary name and renamed into
// place only when complete. Refused before anything is touched: an empty name, comment or list;
// a name that is no single file name ("/" in it, "." or ".."); a comment longer than the 16-bit
// length field takes.
PluginSave SavePlugin(const std::string& pluginFolder, const std::string& name, const std::string& comment,
                      const std::vector<std::string>& paths, JobHost& host);

// The editor's save as one job, as the window and plova-cli plugin make both run it.
struct PluginMakeRequest {
  std::string pluginFolder;
  std::string name;
  std::string comment;
  std::vector<std::string> paths;  // the pictures, in entry order
};

struct PluginMakeResult {
  PluginSaveResult outcome = PluginSaveResult::Failed;
  std::string target;  // the plugin file's path, once it is known
};

// SavePlugin, reporting once through host: the success notice, or the failure's message with
// its detail on a line of its own; a Declined save reports nothing.
PluginMakeResult MakePlugin(const PluginMakeRequest& in, JobHost& host);

}  // namespace plova
