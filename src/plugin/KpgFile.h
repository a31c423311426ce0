#pragma once
// The KPG plugin file: a container of ready-made pictures that disguised pieces begin with.
// Layout (all little-endian, no padding): KpgHeader (16 bytes: "KPG\0", entryCount,
// minEntrySize, maxEntrySize), a 16-bit comment length L and the comment, the EntryOffsetTable
// (entryCount absolute int32 offsets) and the entries, each a 16-bit extension length N, the
// extension, a 32-bit entryDataSize and the picture's bytes.
//
// A plugin is loaded whole into memory and checked completely before anything in it is used:
// every offset, length and size is held against the bytes the file really has, so the accessors
// never need to distrust the buffer again. Front ends show the messages given here; the engine
// never shows anything itself.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Catalogue.h"

namespace plova {

inline constexpr std::array<uint8_t, 4> KpgMagic = {'K', 'P', 'G', 0};
inline constexpr size_t KpgHeaderSize = 16;
// The extension plugin files carry in the plugin folder.
inline constexpr char PluginFileExtension[] = ".KPG";

// Largest plugin file taken into memory. A plugin holds a handful of pictures of some hundred
// KB and stays loaded for the whole session; anything near this is not a plugin anyone made.
// Also well below the int32 offsets' reach, so a file within it cannot need a larger offset.
inline constexpr int64_t MaxPluginFileBytes = int64_t{512} << 20;
// Longest entry extension accepted. The extension comes from a picture's file name and goes
// into the names of the files made from the entry, which a file system keeps to 255 bytes.
inline constexpr int MaxEntryExtBytes = 255;
// The comment length is a signed 16-bit field.
inline constexpr int MaxPluginCommentBytes = 32767;

// Caption of every LoadPlugin message box.
inline constexpr char PluginLoadCaption[] = N_("外掛檔案讀取錯誤");
// A plugin file, or a picture for one, that would not open.
inline constexpr char CannotOpenPath[] = N_("無法開啟%1");

struct KpgHeader {
  std::array<uint8_t, 4> magic = KpgMagic;
  int32_t entryCount = 0;
  int32_t minEntrySize = 0;
  int32_t maxEntrySize = 0;
};

// One picture as the writer takes it: its extension without the dot (empty when the picture's
// file had none) and its bytes.
struct KpgEntry {
  std::string ext;
  std::vector<uint8_t> data;
};

// A whole, validated plugin file in memory, or nothing. Only LoadPlugin and LoadPluginBytes make
// a loaded one, and only after every check has passed.
class LoadedPlugin {
 public:
  LoadedPlugin() = default;

  bool IsLoaded() const { return !bytes_.empty(); }
  void Unload();

  // Empty header when nothing is loaded.
  const KpgHeader& header() const { return header_; }
  int EntryCount() const { return header_.entryCount; }
  // pluginComment as stored (bytes of the maker's code page).
  std::string Comment() const;
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  friend struct PluginValidator;
  std::vector<uint8_t> bytes_;
  KpgHeader header_;
  int commentLength_ = 0;
};

// The EntryOffsetTable value of entry i; none when i is not 0 .. entryCount - 1 or nothing is
// loaded.
std::optional<int64_t> PluginEntryOffset(const LoadedPlugin& plugin, int i);
// entryDataSize of entry i (at least 1); none outside 0 .. entryCount - 1.
std::optional<int32_t> PluginEntrySize(const LoadedPlugin& plugin, int i);
// entryExt of entry i as stored; empty outside 0 .. entryCount - 1. Never holds "/", a zero
// byte or another control character: LoadPlugin refuses a file whose extensions do.
std::string PluginEntryExt(const LoadedPlugin& plugin, int i);
// The picture of entry i (PluginEntrySize(i) bytes); nullptr outside 0 .. entryCount - 1.
const uint8_t* PluginEntryData(const LoadedPlugin& plugin, int i);

enum class PluginLoadResult {
  Loaded,
  CannotOpen,  // missing, not a regular file, no permission, or a name that is no plain file name
  Unreadable,  // empty, or the read ended early
  TooLarge,    // above the size limit: refused before any allocation
  NotPlugin,   // shorter than the header, wrong magic, or no entries
  Damaged,     // a length, offset or size that does not fit the file (see `detail`)
};

struct PluginLoad {
  PluginLoadResult result = PluginLoadResult::CannotOpen;
  // What the user is shown, caption PluginLoadCaption; empty when loaded. Made for display: the
  // plugin's name is already decoded and stripped of control characters.
  std::string message;
  // What exactly was refused, in plain ASCII for logs and tests ("entry 2: data ends at 530, the
  // file has 512 bytes"); empty when loaded.
  std::string detail;
  int systemError = 0;  // CannotOpen, Unreadable: errno when there was one
  LoadedPlugin plugin;  // loaded only with PluginLoadResult::Loaded

  bool ok() const { return result == PluginLoadResult::Loaded; }
};

// The folder of the data folder that holds the plugin files.
inline constexpr char PluginFolderName[] = "PLUGINS/";

// folder joined with name + ".KPG".
std::string PluginFilePath(const std::string& folder, const std::string& name);

// Reads folder/name.KPG whole (at most maxBytes; the default is MaxPluginFileBytes) and validates
// it. The name is what the catalogue shows and the settings keep; one that is not a plain file
// name (it holds "/" or a zero byte) is CannotOpen without touching the disk. An empty name is
// taken as it is: it names the file ".KPG".
PluginLoad LoadPlugin(const std::string& folder, const std::string& name,
                      int64_t maxBytes = MaxPluginFileBytes);
// The same for the plugin file at path, shown to the user as `name`: the catalogue loads the file
// it listed, whose extension may be written in any case.
PluginLoad LoadPluginFile(const std::string& path, const std::string& name,
                          int64_t maxBytes = MaxPluginFileBytes);
// Validates bytes already read, as LoadPlugin does after its read; name only goes into the message.
PluginLoad LoadPluginBytes(std::vector<uint8_t> bytes, const std::string& name);

// The name of the file entry i is written to when a plugin's pictures are taken out:
// "%s_%05d.%s" of pluginName, i and ext (Cats_00007.jpg; Cats_00002. for an entry without
// extension). Both texts come from outside (the settings, the plugin file), so every "/" and
// control character in them becomes "_": the result is always one plain file name.
std::string PluginPictureName(const std::string& pluginName, int i, const std::string& ext);

// text with every "/" and control character replaced by "_", the rule PluginPictureName applies
// to its texts: a name from outside put into a file name keeps that file name one plain name.
std::string NeutralisedName(const std::string& text);

// Writes the picture of entry i as a new file at path, in 1 MiB chunks when chunked, through a
// temporary beside it that replaces a file of that name only once complete.
enum class PluginEntryWrite {
  Written,
  NoSuchEntry,
  CannotCreate,
  WriteFailed,  // nothing changed at path
};
PluginEntryWrite WritePluginEntry(const LoadedPlugin& plugin, const std::string& path, int i, bool chunked);
// WritePluginEntry into folder under PluginPictureName(pluginName, i, ext of entry i).
PluginEntryWrite WritePluginPicture(const LoadedPlugin& plugin, const std::string& folder, const std::string& pluginName,
                       int i, bool chunked);

// One row of the plugin catalogue, from the header and comment alone (entryCount is not judged:
// a file without entries is listed and refused when it is loaded).
enum class PluginRowResult {
  Read,
  CannotOpen,
  ShortHeader,    // shorter than the header
  WrongMagic,
  NoCommentLength,
  ShortComment,   // shorter than the comment its length field gives
};
struct PluginRow {
  PluginRowResult result = PluginRowResult::CannotOpen;
  std::string name;     // file name without folder and extension, as on disk: my.set.KPG -> my.set
  std::string comment;  // pluginComment as stored
  int32_t entryCount = 0;
  int32_t minEntrySize = 0;
  int32_t maxEntrySize = 0;
};

// The names of the plugin files in folder: every regular file (or link to one) whose name ends
// in ".KPG" in any letter case (so a file named just ".KPG" too), in byte-wise order of the
// names. What they hold is left to ReadPluginRow, which refuses anything but a plugin file.
// Empty when the folder is missing or cannot be read.
std::vector<std::string> ListPluginFiles(const std::string& folder);
// The plugin name of a listed file: its name without the ".KPG" (my.set.kpg gives my.set).
std::string PluginNameOfFile(const std::string& file);
// A file name without its extension against a remembered plugin name, ignoring the case of ASCII
// letters (a remembered cats is the listed Cats).
bool SamePluginName(const std::string& a, const std::string& b);
// The file of ListPluginFiles(folder) that holds the plugin `name`: the one whose name without
// its extension is `name` exactly, else the first that is SamePluginName with it. Empty when
// none is. Plugin names are matched as the catalogue matches them, so a name it lists (cats for
// cats.kpg) is the file it came from.
std::string FindPluginFile(const std::string& folder, const std::string& name);
// The plugin `name` as the catalogue finds it in folder (FindPluginFile), loaded; LoadPlugin's
// folder/name.KPG when no listed file holds it, so that the failure names that file.
PluginLoad LoadListedPlugin(const std::string& folder, const std::string& name);

// Reads the row of the plugin file at path. Reads 18 bytes and the comment, never more.
PluginRow ReadPluginRow(const std::string& path);
// The same from the start of a file's bytes; name is set from path's name.
PluginRow ParsePluginRow(const uint8_t* data, size_t size, const std::string& path);
// The four cells the catalogue shows for a row that was read: name and comment decoded for
// display, entryCount in decimal, and the size range.
std::array<std::string, 4> PluginRowCells(const PluginRow& row);
// "%ldKB～%ldKB" of each size rounded up to whole KB ((value + 1023) / 1024, integer arithmetic).
std::string PluginSizeRange(int32_t minEntrySize, int32_t maxEntrySize);

enum class PluginWriteError {
  None,
  BadInput,      // no entries, an empty or oversized picture, a comment or extension that does
                 // not fit its field or an extension that could not name a file (see detail)
  CannotCreate,  // the temporary beside the target could not be made
  WriteFailed,   // writing, flushing or renaming into place failed; the target is as it was
};

struct PluginWrite {
  PluginWriteError error = PluginWriteError::None;
  std::string detail;  // plain ASCII
  int systemError = 0;
  bool ok() const { return error == PluginWriteError::None; }
};

// True when ext can be an entry's extension: at most MaxEntryExtBytes bytes and no "/" or
// control character (it becomes part of the names of the files made from the entry).
bool IsUsableEntryExt(const std::string& ext);

// The bytes of a plugin file as the editor lays it out: entries in order, no gaps, entry 0 right
// after the table, min/max the extremes of the sizes. Empty with `problem` set when the input
// cannot make a valid plugin (the same rules LoadPlugin applies).
std::vector<uint8_t> EncodePluginFile(const std::string& comment, const std::vector<KpgEntry>& entries,
                                      std::string* problem = nullptr);

// Writes the plugin file at path: into a temporary beside it, flushed and renamed over path only
// once complete, so a failure or a kill leaves the old file (or none), never a part of one.
inline constexpr char PluginTempTag[] = "plugin";
PluginWrite WritePluginFile(const std::string& path, const std::string& comment,
                            const std::vector<KpgEntry>& entries);

}  // namespace plova
