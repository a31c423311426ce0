#pragma once
// The re-split: makes chosen pieces of an existing set again, byte for byte as the split made
// them, from the set's source file and its index. Names, sizes, order, scrambling, pictures and
// password all come from the index; subfolders, which an index does not record, come from the
// split tab's settings when asked for. Nothing but the chosen pieces is written.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "split/SplitPlain.h"

namespace plova {

class JobHost;
class LoadedPlugin;
class SetRandom;

// The tag of a re-split's temporary pieces (see platform/SafeFile.h).
inline constexpr char ReSplitTempTag[] = "resplit";

// Where the re-made pieces go.
enum class ReSplitDestination {
  Folder = 0,       // the folder the request names (saveLocation2_1)
  BesideIndex = 1,  // the folder of the index, or of the piece carrying it (saveLocation2_2)
  BesideSource = 2  // the folder of the source (saveLocation2_3, also when none is chosen)
};

// One re-split, as the user asked for it when the job starts.
struct ReSplitRequest {
  std::string indexPath;   // a KPX file, or a piece that carries an embedded index
  std::string sourcePath;  // the file the set was split from
  // One entry per piece listed for the index, in index order; true: make that piece again.
  std::vector<bool> ticked;
  ReSplitDestination destination = ReSplitDestination::BesideSource;
  std::string destFolder;  // with ReSplitDestination::Folder
  // Place the pieces into numbered subfolders of the destination by the split's subfolder rule
  // below (checkDir2).
  bool bySubfolders = false;
  // The split tab's subfolder rule: on/off (checkDir1), the limit by size in MByte or by count,
  // the caption before the limit's box, and how the subfolders are named.
  bool splitSubfolders = false;
  FolderLimit folderLimit = FolderLimit::Size;
  std::string folderLimitText;
  FolderLimitCaption folderLimitCaption = FolderLimitCaption::Initial;
  SubfolderNaming subfolderNaming = SubfolderNaming::Digits1From0;
  bool chunkedWrites = false;  // write in 1 MiB chunks
  // The password of a protected set; asked for ("請輸入密碼") when empty.
  std::string password;
  // The plugin chosen now (CurrentPluginName): a disguised set must have been made with it.
  std::string pluginName;
};

// What the engine needs of the program around it.
struct ReSplitContext {
  JobHost& host;
  SetRandom& setRandom;  // the scramble stream, seeded by the run
  // The pictures of a disguised set; read only, and not changed while the run lasts. May be
  // null or not loaded.
  const LoadedPlugin* plugin = nullptr;
  // Told the moment piece i (0-based, index order) is complete under its name, so that its tick
  // can go: after a failure or a stop the ticks show exactly what is still to be made. May be
  // empty.
  std::function<void(int i)> pieceWritten;
};

// What the run leaves behind.
struct ReSplitOutputs {
  std::vector<int> writtenPieces;  // the pieces made, in order
};

// The caption of a re-split's report when nothing failed, and when it failed.
inline constexpr char ReSplitDoneCaption[] = N_("再分割結束");
inline constexpr char ReSplitErrorCaption[] = N_("再分割錯誤");

// How a re-split job ended.
enum class ReSplitOutcome {
  Done,        // the ticked pieces were made
  NothingBad,  // asked to make the bad pieces, the job found none: nothing made (reported)
  NotInSet,    // a piece asked for by number is outside the set: nothing made
  Failed,      // reported
};

// Runs one re-split and reports its outcome once through ctx.host: "再分割錯誤" (and for a few
// index and plugin faults "A分割錯誤", for a subfolder limit below the largest piece and a picture
// that cannot be written "分割錯誤") with the error icon; on success the count of pieces made
// followed by "檔案制式標準再分割好了", caption "再分割結束", information icon. Every check of the
// request, the source and the index comes before the first piece is written; a piece never
// replaces the source or the index it was read from. The pieces already made stay on disk after
// a failure or a stop.
// Done or Failed.
ReSplitOutcome ReSplit(const ReSplitRequest& in, ReSplitContext& ctx, ReSplitOutputs& out);

// The name a piece is made under: the stored name, or, when that is not UTF-8 (a set made on
// Windows), its Big5-decoded form as the re-split tab lists it. Empty when neither is one plain
// file name.
std::string ReSplitPieceName(const std::string& storedName);

}  // namespace plova
