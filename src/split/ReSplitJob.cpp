#include "split/ReSplitJob.h"

#include <algorithm>

#include "format/KpxReader.h"
#include "inspect/IndexInspection.h"
#include "job/HeldReports.h"
#include "job/JobHost.h"
#include "join/Acceptance.h"
#include "join/PieceFiles.h"
#include "join/SetDigests.h"
#include "platform/Catalogue.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"

namespace plova {

namespace {

// Ticks the numbered pieces among count; false with the number outside the set in problem.
bool TickNumbers(const std::vector<std::pair<int, int>>& numbers, size_t count, std::vector<bool>& ticked,
                 std::string& problem) {
  ticked.assign(count, false);
  for (const auto& [first, last] : numbers) {
    for (int n : {first, last}) {
      if (n < 1 || static_cast<size_t>(n) > count) {
        problem = Tr("第%1個分割檔案不在這組分割裡（1 到 %2）", n, count);
        return false;
      }
    }
    for (int n = first; n <= last; ++n) ticked[static_cast<size_t>(n - 1)] = true;
  }
  return true;
}

// Ticks every piece that a check at this depth would not mark "○：". False when the user stopped
// it (reported).
bool TickBadPieces(const ReSplitJobRequest& in, const InspectionResult& listed, JobHost& host,
                   std::vector<bool>& ticked, std::string& listProblem) {
  const std::string& indexPath = in.split.indexPath;
  ticked.assign(listed.pieces.size(), false);
  PieceLocator locator(FolderPart(indexPath), in.badSearch);
  // A record naming the index it is read from is no piece of the set.
  const FileId indexId = listed.embedded ? FileId{} : FileIdOfPath(indexPath);
  std::vector<uint8_t> buffer;
  // A piece whose SHA-256 differs from the set's list is as bad as one whose CRC does.
  EmbeddedState embedded;
  LoadEmbeddedIndex(indexPath, embedded);
  const SetDigestsLoad digests = LoadJobDigests(indexPath, embedded);
  listProblem = digests.problem;
  int64_t done = 0;
  for (size_t i = 0; i < listed.pieces.size(); ++i) {
    const InspectedPiece& p = listed.pieces[i];
    host.ShowProgress(Tr("%1在檢查中…", ShownText(p.pieceName)));
    host.ShowProgressAmount(done, listed.header.sourceSize);
    const PieceRecord record{p.pieceName, p.dataSize, p.dataCrc, p.headerIndex, p.headerSize};
    std::string path;
    PieceExam exam;
    if (locator.Locate(p.pieceName, path) && !(FileIdOfPath(path) == indexId)) {
      exam = ExaminePiece(path, record, i + 1 == listed.pieces.size(), listed.embeddedExtra, buffer, {}, {}, {},
                          false, {}, digests.digests ? digests.digests->Piece(path) : nullptr);
    }
    ticked[i] = exam.mark != PieceMark::Normal;
    done += p.dataSize;
    if (host.StopRequested()) {
      host.ReportResult(Tr("再分割處理被中斷了"), Tr(ReSplitErrorCaption), IconKind::Error);
      return false;
    }
  }
  return true;
}

// The job, with ctx.host holding its report; listProblem: why the check of the pieces did not use
// the set's list (or not all of it).
ReSplitJobResult RunHeldJob(const ReSplitJobRequest& in, ReSplitContext& ctx, ReSplitOutputs& out,
                            std::string& listProblem) {
  ReSplitJobResult result;
  out = ReSplitOutputs{};
  ReSplitRequest split = in.split;
  const bool listing = in.pieces != ReSplitPieces::Ticked || ctx.plugin == nullptr;
  InspectionResult listed;
  if (listing) {
    // The pieces as the re-split tab lists them; a damaged index is reported as the tab reports it.
    listed = InspectIndex({split.indexPath, InspectionTab::ReSplit}, ctx.host);
    if (listed.failed) return result;
    // The tab's listing says nothing of an index it cannot read; a re-split that must find its
    // pieces in it says why, as the join tab's jobs do, not that no index was named.
    if (!listed.filled && in.pieces != ReSplitPieces::Ticked) {
      EmbeddedState embedded;
      LoadEmbeddedIndex(split.indexPath, embedded);
      JoinRequest unused;
      KpxReader reader;
      KpxHeader header;
      if (!AcceptIndexFile(JoinMode::Check, split.indexPath, embedded, Tr(ReSplitErrorCaption), unused, ctx.host,
                           reader, header, false)) {
        return result;
      }
    }
  }
  // An index that lists nothing is left to the re-split to refuse.
  if (in.pieces != ReSplitPieces::Ticked && !listed.pieces.empty()) {
    if (in.pieces == ReSplitPieces::Numbered) {
      if (!TickNumbers(in.numbers, listed.pieces.size(), split.ticked, result.detail)) {
        result.outcome = ReSplitOutcome::NotInSet;
        return result;
      }
    } else {
      if (!TickBadPieces(in, listed, ctx.host, split.ticked, listProblem)) return result;
      if (std::find(split.ticked.begin(), split.ticked.end(), true) == split.ticked.end()) {
        ctx.host.ReportResult(Tr("沒有錯誤的分割檔案，沒有重新製作"), Tr(ReSplitDoneCaption), IconKind::Information);
        result.outcome = ReSplitOutcome::NothingBad;
        return result;
      }
    }
  }
  LoadedPlugin plugin;
  ReSplitContext run = ctx;
  if (!ctx.plugin) {
    run.plugin = &plugin;
    if (listed.filled && listed.header.disguised()) {
      // The catalogue's plugin of the index's name when none is named; none found is left to the
      // re-split to refuse.
      if (!in.pluginNamed) split.pluginName = listed.pluginNameRead ? listed.pluginName : std::string();
      const std::string file = FindPluginFile(in.pluginFolder, split.pluginName);
      if (in.pluginNamed || !file.empty()) {
        PluginLoad load = LoadListedPlugin(in.pluginFolder, split.pluginName);
        if (!load.ok()) {
          ctx.host.ReportResult(load.message, Tr(PluginLoadCaption), IconKind::Error);
          return result;
        }
        plugin = std::move(load.plugin);
      }
    }
  }
  result.outcome = ReSplit(split, run, out);
  return result;
}

}  // namespace

ReSplitJobResult RunReSplitJob(const ReSplitJobRequest& in, ReSplitContext& ctx, ReSplitOutputs& out) {
  HeldReports held(&ctx.host);
  ReSplitContext run{held, ctx.setRandom, ctx.plugin, ctx.pieceWritten};
  std::string listProblem;
  const ReSplitJobResult result = RunHeldJob(in, run, out, listProblem);
  // Pieces left to their CRCs: the job's one report says so, as its last line.
  if (!listProblem.empty()) held.AddLine(ListNotUsedLine(listProblem));
  held.PassOn(ctx.host);
  return result;
}

}  // namespace plova
