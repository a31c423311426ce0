#pragma once
// What every job of the join tab shares: the caption of its error reports, the checks an index
// must pass when a job opens it, and the search for piece files in the index's subfolders.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "format/Kpx.h"
#include "join/JoinTypes.h"
#include "platform/FileUtil.h"

namespace plova {

class JobHost;
class KpxReader;

// The caption of a join-tab job's error reports: "結合錯誤" (join), "檢查錯誤" (check),
// "刪除錯誤" (delete); empty for any other value.
std::string JobCaption(JoinMode mode);

// Opens the index at path (or, when embedded holds an index taken out of the piece at path, that
// index) for a job of the given mode and reads its 24-byte KpxHeader. Checks,
// in order: path empty ("請輸入指定KPX檔名"); no file there ("KPX檔案沒有看到"); in join mode,
// when cutRestoredName, in.restoredName is cut to its name part and, with renameRestored, must
// not be empty ("請指定一下復原檔名"); the file opens and its 24 bytes can be read ("KPX檔案無法開啟");
// the magic ("KPX檔案不存在"). A refusal is reported once through host (text, caption, error) and
// returns false with the reader closed. True: the reader is positioned after the header. The
// caller judges scramble and SetKind.
bool AcceptIndexFile(JoinMode mode, const std::string& path, const EmbeddedState& embedded,
                     const std::string& caption, JoinRequest& in, JobHost& host, KpxReader& reader,
                     KpxHeader& header, bool cutRestoredName = true);

// AcceptIndexFile for one run of a job, with caption (empty: the caption of its mode); when the
// run cut restoredName, out says so and holds the cut text.
bool AcceptJobIndex(JoinMode mode, JoinRequest& in, const EmbeddedState& embedded, JobHost& host,
                    JoinOutputs& out, KpxReader& reader, KpxHeader& header, const std::string& caption = {},
                    bool cutRestoredName = true);

// How many folder levels a search goes down: 0 none, 1 or 2; none without limit (AllLevels).
std::optional<int> SearchDepth(PieceSearch search);

// The lookup of a job's pieces: one piece after the other, from the same piece folder. A piece
// is looked for beside the index first, then, depth allowing, in the subfolders: depth first, each
// folder before its subfolders, these in byte-wise name order, the first folder holding a file (not
// a folder) of the name winning. Folders whose name begins with "." are not searched, nor are links
// to folders (a link could lead out of the folder tree or round in a circle). The tree is listed
// once, at the first piece not beside the index, into a map from name to the folders holding it,
// so a set of thousands of pieces costs one listing and a lookup per piece.
class PieceLocator {
 public:
  // folder: the piece folder, "" or ending in "/"; search: how many levels down to look.
  PieceLocator(std::string folder, PieceSearch search);

  // The path of the piece named storedName: folder + name, or where the search found it. A name
  // that is not valid UTF-8 (a set made on Windows) is looked up as stored first, then by its
  // Big5-decoded form. Returns false, touching nothing, when the stored name is not one plain
  // file name (a "/" in it, "." or ".."); path is then empty. found, when given, is the file at
  // path as the lookup saw it (links followed; invalid when no file is there), so that a caller
  // need not look at it again.
  bool Locate(const std::string& storedName, std::string& path, FileId* found = nullptr);

 private:
  bool Search(const std::string& name, std::string& path, FileId& id);
  void ListTree();

  std::string folder_;
  std::optional<int> depth_;
  bool listed_ = false;
  std::vector<std::string> folders_;  // in the order the search looks at them; 0 is folder_
  std::unordered_map<std::string, std::vector<uint32_t>> places_;  // name -> folders_ holding it
};

}  // namespace plova
