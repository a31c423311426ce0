// plova-cli repair INDEX: restores the missing and damaged pieces of a set from the recovery files
// named after its index (par2), then checks every piece against its CRC in the index, looked up
// as the check looks them up, and prints one line per piece as the check does.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "format/EmbeddedIndex.h"
#include "format/KpxReader.h"
#include "join/Acceptance.h"
#include "join/JoinSet.h"
#include "join/PieceFiles.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "split/RecoveryFiles.h"
#include "split/SetExtras.h"

namespace plova::cli {

namespace {

constexpr char RepairProgress[] = "repairing from the recovery files...";

}  // namespace

const std::vector<OptionDef>& RepairOptions() {
  static const std::vector<OptionDef> options = {
      {"depth", 0, "0|1|2|all",
       "after the repair, look for pieces this many folder levels below the index (default 0)"},
  };
  return options;
}

int RunRepair(Invocation& inv) {
  // The last piece of a set whose index is embedded in it leads to the recovery files of that index.
  const std::string jobPath = inv.args.operands()[0];
  const std::string indexPath = ExtrasIndexPath(jobPath);
  PieceSearch search = PieceSearch::BesideIndex;
  if (const std::optional<std::string> depth = inv.args.Value("depth")) {
    const int choice = Choice(*depth, {"0", "1", "2", "all"});
    if (choice < 0) return UsageError(inv.err, "--depth takes 0, 1, 2 or all", "repair");
    search = static_cast<PieceSearch>(choice);
  }

  inv.host.ShowProgress(RepairProgress);
  Par2Options options;
  options.host = &inv.host;
  // The index says which files par2 may touch, so it is read before par2 runs.
  const Par2Result repair = RepairSetRecovery(jobPath, indexPath, options);
  inv.host.ShowProgress("");  // clears the line
  // par2 may have moved a damaged piece aside before it failed.
  for (const std::string& kept : repair.files)
    std::fprintf(inv.out, "damaged copy kept: %s\n", ShownText(kept).c_str());
  if (!repair.ok()) {
    std::fprintf(inv.err, "plova-cli: %s\n", MaskControls(DescribePar2Result(repair)).c_str());
    return ExitFailed;
  }
  for (const Par2Target& target : repair.targets) {
    if (target.state != Par2TargetState::Found)
      std::fprintf(inv.out, "repaired: %s\n", ShownText(target.name).c_str());
  }

  // par2 checked what it wrote against its own checksums; the index's CRCs say whether these are
  // the pieces the join needs.
  EmbeddedState embedded;
  KpxIndex index;
  std::string error;
  if (!LoadRecoveryIndex(jobPath, indexPath, embedded, index, error)) {
    std::fprintf(inv.err, "plova-cli: %s\n", MaskControls(error).c_str());
    return ExitFailed;
  }
  PieceLocator locator(FolderPart(indexPath), search);
  std::vector<uint8_t> buffer;
  int bad = 0;
  const size_t count = index.pieces.size();
  for (size_t i = 0; i < count; ++i) {
    const PieceRecord& record = index.pieces[i];
    std::string path;
    PieceExam exam;  // "×：" for a name that could lead out of the folder
    if (locator.Locate(record.pieceName, path)) {
      exam = ExaminePiece(path, record, i + 1 == count, embedded.EmbeddedExtra, buffer);
    }
    if (exam.mark != PieceMark::Normal) ++bad;
    std::fprintf(inv.out, "%s\n", PieceReportLine(PieceMarkText(exam.mark), record.pieceName).c_str());
  }
  std::fflush(inv.out);
  if (bad != 0) {
    std::fprintf(inv.err, "plova-cli: %d of %zu pieces are not good after the repair\n", bad, count);
    return ExitFailed;
  }
  std::fprintf(inv.out, "repair: %s\n",
               repair.targets.empty() ||
                       std::all_of(repair.targets.begin(), repair.targets.end(),
                                   [](const Par2Target& t) { return t.state == Par2TargetState::Found; })
                   ? "nothing was missing or damaged"
                   : "every piece is good");
  return ExitOk;
}

}  // namespace plova::cli
