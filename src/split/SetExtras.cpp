#include "split/SetExtras.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "format/EmbeddedIndex.h"
#include "job/HeldReports.h"
#include "join/RunSetJob.h"
#include "platform/Catalogue.h"
#include "platform/FailureCause.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "plugin/KpgFile.h"
#include "split/StaleExtras.h"

namespace plova {

namespace {

constexpr std::string_view Par2Suffix = ".par2";

// Uses lstat, so a dangling link counts as existing. A failed lstat for whatever reason, such as a
// folder that cannot be searched, counts as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The text must be longer than the tail: "set.par2" ends with ".par2", but a file named just
// ".par2" does not. Callers can cut the tail off and still have a name left.
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The files an extra must never be renamed over: the source and the set's own.
class OwnFiles {
 public:
  OwnFiles(const SplitRequest& in, const std::vector<std::string>& piecePaths) {
    ids_.push_back(FileIdOfPath(in.sourcePath));
    ids_.push_back(FileIdOfPath(in.indexPath));
    for (const std::string& path : piecePaths) ids_.push_back(FileIdOfPath(path));
  }
  // Whatever lies at path itself (a link is not followed: the rename replaces the link) is one of them.
  bool Holds(const std::string& path) const {
    const FileId id = FileIdOfPath(path, false);
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
  }

 private:
  std::vector<FileId> ids_;
};

// The split's host in front of the caller's: the split's one report is held, so that the extras'
// lines join it; progress, questions and the stop poll go through at once.
class HeldReport final : public HeldReports {
 public:
  explicit HeldReport(JobHost& host) : HeldReports(&host) {}
  void ReportResult(const std::string& reportText, const std::string& reportCaption,
                    IconKind reportIcon) override {
    text = reportText;
    caption = reportCaption;
    icon = reportIcon;
  }
  std::string text, caption;
  IconKind icon = IconKind::Error;
};

// The extras of a good full split; false when one could not be made. Their lines go to lines.
bool MakeExtras(const SplitRequest& in, const SetExtrasRequest& request, const SplitOutputs& out,
                const Par2Options& par2, JobHost& host, std::string& lines) {
  // Extras that left a piece out would pass a set they do not cover.
  if (out.piecePaths.empty() || out.piecePaths.size() != out.pieces.entries.size()) {
    lines += Tr("\n修復資料和SHA-256清單無法製作：分割檔案不齊全");
    return false;
  }
  // The engine names the pieces of an index given without a folder "./name".
  const std::string folder = FolderPart(in.indexPath);
  const std::string prefix = folder.empty() ? "./" : folder;
  std::vector<std::string> names;
  names.reserve(out.piecePaths.size());
  for (const std::string& path : out.piecePaths) {
    names.push_back(path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path);
  }
  const OwnFiles own(in, out.piecePaths);
  bool ok = true;

  if (request.sha256List) {
    host.ShowProgress(Tr("製作SHA-256清單中…"));
    const std::string listPath = Sha256ListPath(in.indexPath);
    // The split took the digests as it read and wrote. The list names its set by the index,
    // which may have gone into the last piece by now.
    Sha256SetInfo info;
    info.restored = out.sourceBlocks;
    EmbeddedState embedded;
    if (in.embedIndex) LoadEmbeddedIndex(out.piecePaths.back(), embedded);
    Sha256Digest indexDigest;
    const bool indexRead = IndexDigestOf(in.indexPath, embedded, indexDigest);
    if (indexRead) info.index = indexDigest;
    Sha256ListFault fault;
    if (!indexRead || !out.sourceBlocks) {
      // A list that named no index could be taken for the list of a later set of that name.
      lines += Tr("\nSHA-256清單無法製作：%1無法讀取", indexRead ? in.sourcePath : in.indexPath);
      // The source's read failed in the digests' own threads, which noted why.
      if (const int cause = TakeFailureCause(); cause != 0) lines += ": " + ReasonText(cause);
      ok = false;
    } else if (own.Holds(listPath)) {
      lines += Tr("\nSHA-256清單無法製作：%1與原始檔案或分割檔案相同，無法寫入", listPath);
      ok = false;
    } else if (!WriteSetSha256List(in.indexPath, names, out.pieceDigests, info, fault)) {
      lines += Tr("\nSHA-256清單無法製作：%1", DescribeSha256Fault(fault));
      ok = false;
    } else {
      lines += Tr("\nSHA-256清單：%1", NamePart(listPath));
    }
  }

  if (request.recoveryPercent > 0) {
    host.ShowProgress(Tr("製作修復資料中…"));
    host.ShowProgressAmount(0, 0, ProgressUnit::Bytes);
    const std::string mainPath = RecoveryFilePath(in.indexPath);
    // par2 names its volumes after the main file: "set.vol00+01.par2" and so on.
    const std::string mainName = NamePart(mainPath);
    const std::string volumePrefix = mainName.substr(0, mainName.size() - Par2Suffix.size()) + ".";
    const bool clash =
        own.Holds(mainPath) || std::any_of(names.begin(), names.end(), [&](const std::string& n) {
          return n.compare(0, volumePrefix.size(), volumePrefix) == 0 && EndsWith(n, Par2Suffix);
        });
    if (clash) {
      lines += Tr("\n修復資料無法製作：%1與原始檔案或分割檔案相同，無法寫入", mainPath);
      ok = false;
    } else {
      const Par2Result made = CreateRecoveryFiles(in.indexPath, names, request.recoveryPercent, par2);
      if (made.ok()) {
        const int recoverable = made.piecesRecoverable.value_or(0);  // a create always counts them
        lines += TrN("\n修復資料：%1 (%2%，最多可以遺失%3個分割檔案)", "\n修復資料：%1 (%2%，最多可以遺失%3個分割檔案)",
                     recoverable, mainName, std::to_string(request.recoveryPercent),
                     std::to_string(recoverable));
      } else {
        lines += Tr("\n修復資料無法製作：%1", AfterColon(Par2FailureText(made)));
        ok = false;
      }
    }
  }
  return ok;
}

}  // namespace

SplitOutcome RunSplitJob(SplitMode mode, const SplitRequest& in, const SetExtrasRequest& extras,
                         SplitContext& ctx, SplitOutputs& out, Par2Options par2) {
  LoadedPlugin loaded;
  const LoadedPlugin* plugin = ctx.plugin;
  if (!plugin && !ctx.pluginFolder.empty()) {
    PluginLoad load = LoadListedPlugin(ctx.pluginFolder, in.pluginName);
    if (!load.ok()) {
      ctx.host.ReportResult(load.message, Tr(PluginLoadCaption), IconKind::Error);
      return SplitOutcome::Failed;
    }
    loaded = std::move(load.plugin);
    plugin = &loaded;
  }
  HeldReport held(ctx.host);
  SplitContext run{held,        ctx.runtimeRandom, ctx.setRandom, ctx.dataFolder, ctx.htmlReseed,
                   ctx.exchangeSizes, plugin,  ctx.takeDigests, ctx.writers};
  const bool withExtras = mode == SplitMode::Full && extras.any();
  // The split takes the source's and the pieces' digests as it reads and writes them.
  if (withExtras && extras.sha256List) run.takeDigests = true;
  SplitOutcome outcome =
      plugin != nullptr ? SplitDisguised(mode, in, run, out) : SplitPlain(mode, in, run, out);
  std::string lines;
  if (outcome == SplitOutcome::Done) {
    std::vector<std::string> own = out.piecePaths;
    own.push_back(in.sourcePath);
    std::string stale;
    const bool cleared = RemoveStaleExtras(in.indexPath, own, stale);
    if (!cleared) lines += Tr("\n舊的修復資料或SHA-256清單無法刪除：%1", stale);
    if (!par2.host) par2.host = &ctx.host;
    const bool made = !withExtras || MakeExtras(in, extras, out, par2, ctx.host, lines);
    if (!made || !cleared) {
      outcome = SplitOutcome::ExtrasFailed;
      held.icon = IconKind::Warning;
    }
  }
  ctx.host.ReportResult(held.text + lines, held.caption, held.icon);
  return outcome;
}

bool CheckFoundBadPieces(const JoinOutputs& out) {
  // A check followed by a join gives false even if pieces were bad. Otherwise one bad piece of any
  // of the three kinds is enough, as in 0 + 1 + 0.
  return out.checkRuns > 0 && !out.joinRan && out.checkProblem + out.checkCrc + out.checkOther > 0;
}

std::optional<Par2Result> CheckRecovery(const std::string& jobPath, const std::string& extrasIndexPath,
                                        PieceSearch search, JobHost& host) {
  if (ExistingRecoveryFiles(extrasIndexPath).empty()) return std::nullopt;
  host.ShowProgress(Tr("檢查修復資料中…"));
  host.ShowProgressAmount(0, 0, ProgressUnit::Bytes);
  Par2Options options;
  options.host = &host;
  return VerifySetRecovery(jobPath, extrasIndexPath, search, options);
}

std::string ExtrasIndexPath(const std::string& path) {
  if (Exists(Sha256ListPath(path)) || !ExistingRecoveryFiles(path).empty()) return path;
  EmbeddedState embedded;
  LoadEmbeddedIndex(path, embedded);
  if (!embedded.present()) return path;
  if (std::string listed = ListedIndexPath(path); !listed.empty()) return listed;
  const std::string folder = FolderPart(path);
  const std::string piece = NamePart(path);
  for (const std::string& name : ListFolderNames(folder)) {
    if (!IsMainRecoveryFileName(name)) continue;
    const std::string index = folder + name.substr(0, name.size() - Par2Suffix.size()) + ".KPX";
    std::vector<std::string> names;
    Par2Result result;
    if (RecoveryFilePath(index) == folder + name && ReadRecoveryNames(index, names, result) &&
        std::binary_search(names.begin(), names.end(), piece)) {
      return index;
    }
  }
  return path;
}

namespace {

// A repair from the set's recovery files, and after a good one the check again.
RepairJobResult RepairAndCheck(const JoinRequest& in, const std::string& extrasIndex, JoinContext& ctx,
                               JoinOutputs& out) {
  RepairJobResult result;
  Par2Options options;
  options.host = &ctx.host;
  result.repair = RepairSetRecovery(in.indexPath, extrasIndex, in.pieceSearch, options);
  if (!result.repair.ok()) return result;
  JoinRequest check = in;
  check.indexPath = RecoveryIndexHolder(in.indexPath, extrasIndex);
  if (check.indexPath.empty()) check.indexPath = in.indexPath;
  result.outcome = RunSetJob(JoinMode::Check, check, ctx, out);
  result.rechecked = true;
  return result;
}

// Reports a repair that failed, or after which the check still finds pieces bad ("修復錯誤"); par2
// may have moved a damaged piece aside all the same, and the user must learn where. True, with
// nothing reported, for a good repair.
bool ReportBadRepair(const RepairJobResult& repair, const JoinOutputs& out, JobHost& host) {
  const std::string kept = KeptCopiesText(repair.repair);
  std::string text;
  if (!repair.repair.ok()) {
    text = RepairFailureText(repair.repair);
  } else if (CheckFoundBadPieces(out)) {
    // par2 is content with what it wrote, but the check may still find pieces bad (the SHA-256
    // list sees what par2 and the CRC miss): that is no good repair, and it must be said.
    const int bad = out.checkProblem + out.checkCrc + out.checkOther;
    text = RepairStillBadText(bad, bad + out.checkNormal);
  } else {
    return true;
  }
  host.ReportResult(text + (kept.empty() ? "" : "\n" + kept), Tr("修復錯誤"), IconKind::Error);
  return false;
}

}  // namespace

RepairJobResult RunRepairJob(const JoinRequest& in, JoinContext& ctx, JoinOutputs& out) {
  RepairJobResult result = RepairAndCheck(in, ExtrasIndexPath(in.indexPath), ctx, out);
  ReportBadRepair(result, out, ctx.host);
  return result;
}

CheckJobExtras RunCheckJob(const JoinRequest& in, JoinContext& ctx, JoinOutputs& out) {
  JobHost& host = ctx.host;
  CheckJobExtras extras;
  // Found before the check, which may delete the last piece that names them.
  const std::string extrasIndex = ExtrasIndexPath(in.indexPath);
  extras.outcome = RunSetJob(JoinMode::Check, in, ctx, out);
  if (!CheckFoundBadPieces(out)) return extras;
  extras.recovery = CheckRecovery(in.indexPath, extrasIndex, in.pieceSearch, host);
  if (!extras.recovery) return extras;
  const std::string reach = RecoveryReachText(*extras.recovery, out);
  const std::string text = RecoveryOutlookText(*extras.recovery) + (reach.empty() ? "" : "\n" + reach);
  if (extras.recovery->verdict != Par2Verdict::Repairable ||
      !host.AskYesNo(Question::RepairFromRecovery, Tr("%1\n要現在立刻修復嗎?", text), Tr("修復檢查"))) {
    host.ShowProgress(text);
    extras.outlook = {RecoveryOutlookText(*extras.recovery)};
    if (!reach.empty()) extras.outlook.push_back(reach);
    return extras;
  }
  host.ShowProgress(Tr("修復中…"));
  RepairJobResult repair = RepairAndCheck(in, extrasIndex, ctx, out);
  const bool good = ReportBadRepair(repair, out, host);
  extras.recovery = std::move(repair.repair);
  if (!extras.recovery->ok()) return extras;
  extras.repaired = true;
  extras.outcome = repair.outcome;
  if (const std::string kept = KeptCopiesText(*extras.recovery); good && !kept.empty()) host.ShowProgress(kept);
  return extras;
}

std::string RecoveryReachText(const Par2Result& result, const JoinOutputs& check) {
  if (!result.piecesRecoverable || result.verdict == Par2Verdict::Error) return {};
  const int damaged = check.checkProblem + check.checkCrc + check.checkOther;
  const std::string pieces = std::to_string(*result.piecesRecoverable);
  return damaged <= *result.piecesRecoverable
             ? TrN("修復資料最多可以修復%1個遺失或損壞的分割檔案，這次有%2個：在範圍內",
                   "修復資料最多可以修復%1個遺失或損壞的分割檔案，這次有%2個：在範圍內", damaged, pieces,
                   std::to_string(damaged))
             : TrN("修復資料最多可以修復%1個遺失或損壞的分割檔案，這次有%2個：超出範圍",
                   "修復資料最多可以修復%1個遺失或損壞的分割檔案，這次有%2個：超出範圍", damaged, pieces,
                   std::to_string(damaged));
}

std::string RecoveryOutlookText(const Par2Result& result) {
  switch (result.verdict) {
    case Par2Verdict::Repairable:
      return Tr("可以用修復資料修復");
    case Par2Verdict::NotRepairable:
      if (result.blocksNeeded > 0) {
        return Tr("修復資料不夠，無法修復（還缺%1個修復區塊）", std::to_string(result.blocksNeeded));
      }
      return Tr("修復資料不夠，無法修復");
    case Par2Verdict::AllGood:
      return Tr("修復資料沒有發現需要修復的檔案");
    case Par2Verdict::Error:
      break;
  }
  // A name the files must not be given already says the files cannot be used.
  if (result.fault == Par2Fault::UnsafeName) return Par2FailureText(result);
  return Tr("修復資料無法使用：%1", AfterColon(Par2FailureText(result)));
}

std::string Par2FailureText(const Par2Result& result) {
  switch (result.fault) {
    case Par2Fault::NotInstalled:
      return Tr("找不到par2程式，請安裝「%1」套件", Par2PackageName);
    case Par2Fault::Stopped:
      return Tr("處理被打斷了");
    case Par2Fault::NotOfThisIndex:
      switch (result.foreign) {
        case Par2Foreign::NotAPiece:
          return Tr("修復資料不屬於這個KPX檔案：「%1」不是分割檔案", result.foreignName);
        case Par2Foreign::OtherLength:
          return Tr("修復資料不屬於這個KPX檔案：「%1」的大小跟KPX檔案記載的不一樣", result.foreignName);
        case Par2Foreign::NamedTwice:
          return Tr("修復資料不屬於這個KPX檔案：「%1」跟另一個名稱是同一個分割檔案", result.foreignName);
        case Par2Foreign::OutOfReach:
          return Tr("修復資料不屬於這個KPX檔案：「%1」不在搜尋分割檔案的範圍裡", result.foreignName);
        case Par2Foreign::OtherContent:
          return Tr("修復資料不屬於這個KPX檔案：「%1」完好，但修復資料記載的是別的內容", result.foreignName);
      }
      break;
    case Par2Fault::Unreadable:
      return Tr("修復資料無法完整讀取：%1", result.detail);
    case Par2Fault::NoRecoveryFiles:
      return Tr("沒有修復資料：找不到%1", result.detail);
    case Par2Fault::CannotStart:
      return Tr("par2程式無法啟動：%1", result.detail);
    case Par2Fault::ProgramFailed:  // the detail is par2's own last lines
      return Tr("par2程式執行失敗：%1", result.detail);
    default:
      break;
  }
  return DescribePar2Result(result);
}

std::string RepairFailureText(const Par2Result& result) {
  if (result.verdict == Par2Verdict::NotRepairable) return RecoveryOutlookText(result);
  return Tr("修復失敗：%1", AfterColon(Par2FailureText(result)));
}

std::string RepairStillBadText(int bad, int pieces) {
  return Tr("修復後 %2 個分割檔案中有 %1 個不正常", bad, pieces);
}

std::string KeptCopiesText(const Par2Result& result) {
  std::string text;
  for (const std::string& path : result.files) text += (text.empty() ? "" : Tr("、")) + path;
  return text.empty() ? text : Tr("損壞的檔案保留為：%1", text);
}

}  // namespace plova
