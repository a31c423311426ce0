#pragma once
// History lists: the drop-down entries of four combo boxes, each kept in a small text file in the
// program's data folder, one entry per line, most recent first. The two password lists hold every
// entry protected with the per-user secret store, never in the clear. Plain C++: the Qt binding
// (HistoryBinding.h) moves the entries between these functions and the boxes.
#include <optional>
#include <string>
#include <vector>

namespace plova {

class SecretStore;

inline constexpr char SplitPasswordListFile[] = "kpxpswd.txt";  // password1
inline constexpr char CommentListFile[] = "kpxcmnt.txt";        // editComment1
inline constexpr char JoinPasswordListFile[] = "kpxpswd2.txt";  // password3
inline constexpr char ExtensionListFile[] = "extlist.txt";      // fileExt1

// What every list operation needs to know about the program.
struct HistoryContext {
  std::string dataFolder;          // the program's data folder, where the lists live
  bool checkHistory = false;       // "不要殘留密碼跟附註在裡面": keep no password or comment list
  SecretStore* secrets = nullptr;  // for the password lists; without it they are neither opened
                                   // (plain entries excepted) nor written
};

// The nine built-in extension patterns: "*.pdf", "*.dat", "*.wav", "*.swf", "*.avi", "*.mpg",
// "*.doc", "*.jpg", "*.gif".
const std::vector<std::string>& BuiltInExtensionPatterns();

// True for the two password lists ("kpxpswd.txt", "kpxpswd2.txt").
bool IsPasswordList(const std::string& fileName);
// True for the extension list, the one list checkHistory never deletes.
bool IsExtensionList(const std::string& fileName);

// The lines of a list file: CR, LF or CR LF end a line; a last line without an end still counts;
// blank lines are entries too (they go at the next save).
std::vector<std::string> SplitHistoryLines(const std::string& bytes);

// Reads list `fileName` of the data folder. nullopt when the file does not exist or cannot be
// read. In a password list every protected entry is opened and an entry that does not open (other
// user's key, damaged) is left out; a plain entry written by an older version is offered as it is,
// and the file is rewritten at once with such entries protected (the entries that do not open
// are kept there as they were), so the password does not stay on disk in the clear.
std::optional<std::vector<std::string>> LoadHistoryEntries(const HistoryContext& ctx,
                                                           const std::string& fileName);

// The list part of a save: drops every empty entry; when text is not empty, removes its first
// equal entry (byte for byte) and puts text first.
void PromoteHistoryText(std::vector<std::string>& entries, const std::string& text);

// The file part of a save: with checkHistory on and a list other than the extension list, deletes the
// file (true also when there was none); otherwise replaces the file in one step with the entries,
// each line ended by CR LF (a line break inside an entry becomes a space), password entries
// protected. False when the file could not be deleted or written, or, for a password list, when
// the secret store has no usable key or a password could not be protected; the old file then
// stays as it was.
bool StoreHistoryEntries(const HistoryContext& ctx, const std::string& fileName,
                         const std::vector<std::string>& entries);

// The whole save on a list of entries: PromoteHistoryText, then StoreHistoryEntries. `entries`
// is left as the box should show it. False when the file could not be written or deleted.
bool SaveHistoryEntries(const HistoryContext& ctx, const std::string& fileName,
                        std::vector<std::string>& entries, const std::string& text);

// Deletes the password and comment lists ("kpxpswd.txt", "kpxcmnt.txt", "kpxpswd2.txt") of the
// data folder, for checkHistory. True when none of them remains.
bool DeletePrivateHistoryLists(const std::string& dataFolder);

}  // namespace plova
