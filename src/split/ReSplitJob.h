#pragma once
// The re-split tab's job as one entry that the window and plova-cli both call: which pieces to
// make again (ticked on the tab, numbered on the command line, or those a check finds bad), the
// plugin a disguised set needs (the window's loaded one, or one of the plugin folder), then the
// re-split itself.
#include <string>
#include <utility>
#include <vector>

#include "join/JoinTypes.h"
#include "split/ReSplit.h"

namespace plova {

// Which pieces the job makes again.
enum class ReSplitPieces {
  Ticked,    // split.ticked as given (the tab's list)
  Numbered,  // the 1-based ranges in numbers
  Bad,       // every piece a check at badSearch would not mark "○：": missing, of the wrong
             // length, or whose data (CRC, or SHA-256 from the set's list) does not match
};

struct ReSplitJobRequest {
  ReSplitRequest split;
  ReSplitPieces pieces = ReSplitPieces::Ticked;
  std::vector<std::pair<int, int>> numbers;  // ReSplitPieces::Numbered: first..last, each 1-based
  PieceSearch badSearch = PieceSearch::BesideIndex;
  // When ctx.plugin is null, a disguised set's pictures come from this plugin folder: the
  // plugin split.pluginName names (pluginNamed), else the one the index records, as the catalogue
  // finds it; none found is left to the re-split to refuse.
  std::string pluginFolder;
  bool pluginNamed = false;
};

struct ReSplitJobResult {
  ReSplitOutcome outcome = ReSplitOutcome::Failed;
  // ReSplitOutcome::NotInSet: which number is outside the set (nothing is reported: it is the
  // request's mistake).
  std::string detail;
};

// Reports once through ctx.host, except for NotInSet, which reports nothing: the inspection's
// message for a damaged index (ReSplitPieces other than Ticked), the plugin's load message
// (PluginLoadCaption), "再分割處理被中斷了" for a stop while the pieces are examined,
// "沒有錯誤的分割檔案，沒有重新製作" (ReSplitDoneCaption) for NothingBad, else the re-split's own
// report. When the check of ReSplitPieces::Bad could not use the set's SHA-256 list (or not all of
// it), that report ends with ListNotUsedLine.
ReSplitJobResult RunReSplitJob(const ReSplitJobRequest& in, ReSplitContext& ctx, ReSplitOutputs& out);

}  // namespace plova
