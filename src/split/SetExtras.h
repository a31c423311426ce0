#pragma once
// What a set may carry for its receiver besides the pieces and the index: recovery files for the
// pieces (PAR2, made by the par2 program, see platform/Par2.h) and the strong checksum list
// NAME.sha256 (see format/Sha256List.h), both beside the index and named after it. The split
// makes them once its pieces are in place; a check reads them. The window and the console both
// go through here.
#include <optional>
#include <string>
#include <vector>

#include "format/Sha256List.h"
#include "join/JoinTypes.h"
#include "split/RecoveryFiles.h"
#include "join/SetDigests.h"
#include "split/SplitPlain.h"

namespace plova {

// What the user asked for besides the pieces.
struct SetExtrasRequest {
  int recoveryPercent = 0;  // recovery files holding this share (1..100) of the pieces' size; 0: none
  bool sha256List = true;   // NAME.sha256 for the pieces (and the restored file's digest)
  bool any() const { return recoveryPercent > 0 || sha256List; }
};

// The share of recovery data offered until the user chooses another.
inline constexpr int DefaultRecoveryPercent = 10;

// The split job, as the window and the console both run it: the plain split, or the disguised
// one when ctx.plugin is given or ctx.pluginFolder names where to load in.pluginName from (a
// plugin that will not load is reported with PluginLoadCaption, and nothing is split), followed
// by the extras asked for. It reports once through
// ctx.host. After any good split the list and recovery files of the set the index replaced go
// (split/StaleExtras.h); one that cannot be removed turns the report into a warning. After a good
// full split the extras are then made from the pieces in place (the digests of the list taken by
// the split as it read and wrote): the success text gets a line
// for each ("\n修復資料：set.par2 (10%)", "\nSHA-256清單：set.sha256"), and one that could not be
// made turns the report into a warning that names what failed (ExtrasFailed), the pieces staying
// as they are. A failed split is reported as the split gave it. par2 runs the recovery's program;
// the host's stop poll ends it.
SplitOutcome RunSplitJob(SplitMode mode, const SplitRequest& in, const SetExtrasRequest& extras,
                         SplitContext& ctx, SplitOutputs& out, Par2Options par2 = {});

// The path a set's extras are named after, for a job on path (an index, or the last piece with
// the index embedded in it): path itself when a list or recovery files bear its name; for a piece
// with an embedded index whose extras bear the name of the index the split was given, that
// index's path (it need not exist), found as the first list (ListedIndexPath) or else the first
// main recovery file beside the piece, in byte-wise order, that names the piece; path when there
// is none.
std::string ExtrasIndexPath(const std::string& path);

// Whether a check run of the job found pieces missing or bad (and joined nothing).
bool CheckFoundBadPieces(const JoinOutputs& out);

// What the recovery files say of the set of a job on jobPath, when it has them: par2 verifies,
// changing nothing, with host's progress text and stop poll, once the files are found to describe
// only the index's pieces (VerifySetRecovery). nullopt, without running par2, when there are none.
std::optional<Par2Result> CheckRecovery(const std::string& jobPath, const std::string& extrasIndexPath,
                                        PieceSearch search, JobHost& host);

// What a check job found besides the pieces' marks (JoinOutputs).
struct CheckJobExtras {
  // The check's own (RunSetJob's): Done once it reached its summary, and for a check that went on
  // to a join, as that join ended; after a repair, as the check after it ended.
  SetJobOutcome outcome = SetJobOutcome::Failed;
  // For a check that found pieces missing or bad: what the set's recovery files say (none: it
  // has none); after a repair, what the repair gave.
  std::optional<Par2Result> recovery;
  // What the recovery files allow, as the status line shows it when no repair followed (the
  // outlook, then whether the damage is within reach), line by line; empty when it showed none.
  std::vector<std::string> outlook;
  bool repaired = false;  // the recovery files repaired the set, and the check ran again
};

// The check job, as the window and the console both run it: the check of the pieces against
// their CRCs and the set's SHA-256 list (an unusable list leaves them to the CRCs, and the
// report's last line says why: RunSetJob), then, when it found pieces missing or bad, what the set's recovery files say.
// When they can rebuild the pieces the user is asked (Question::RepairFromRecovery); a repaired
// set is checked again, so that the report shows the pieces as they are now, and a failed repair
// is reported ("修復錯誤"), and so is a repair after which the check still finds pieces bad
// (RepairStillBadText). Otherwise the outlook goes to the status line. The job reports once.
CheckJobExtras RunCheckJob(const JoinRequest& in, JoinContext& ctx, JoinOutputs& out);

// What a repair job gave.
struct RepairJobResult {
  Par2Result repair;        // what par2 did
  bool rechecked = false;   // the repair succeeded and the pieces were checked again (JoinOutputs)
  SetJobOutcome outcome = SetJobOutcome::Failed;  // that check's
};

// The repair job, as the window (offered by a check) and the console run it, on in.indexPath (an
// index, or the last piece with its index embedded): the missing and damaged pieces restored from
// the set's recovery files (RepairSetRecovery), then, after a good repair, the check of the pieces
// (the check engine's, with the set's SHA-256 list), the report's lines going to ctx.report. A
// split that embedded its index and removed the file is checked from the piece that carries it.
// A repair that failed, or after which the check still finds pieces bad, is reported once, as the
// check job reports it ("修復錯誤", with where par2 kept the damaged copies); a good one is not.
RepairJobResult RunRepairJob(const JoinRequest& in, JoinContext& ctx, JoinOutputs& out);

// The line a check reports for CheckRecovery's result: "可以用修復資料修復", "修復資料不夠，無法修復"
// (with the blocks still needed when known), or why the recovery files could not be used.
std::string RecoveryOutlookText(const Par2Result& result);

// Whether the damage a check saw is within what the recovery files rebuild, as a line:
// "修復資料最多可以修復N個遺失或損壞的分割檔案，這次有M個：在範圍內" (or "：超出範圍"); empty when
// the recovery files do not say.
std::string RecoveryReachText(const Par2Result& result, const JoinOutputs& check);

// What went wrong in a run of par2, for the user: the missing program names its package.
std::string Par2FailureText(const Par2Result& result);

// What a failed repair tells the user, in the window and the console alike: too little recovery
// data (RecoveryOutlookText), or "修復失敗：" and why.
std::string RepairFailureText(const Par2Result& result);

// "修復後 %2 個分割檔案中有 %1 個不正常": bad of the pieces are not good after a repair.
std::string RepairStillBadText(int bad, int pieces);

// The line telling where a repair kept the damaged copies it replaced ("損壞的檔案保留為：..."), empty
// when it kept none.
std::string KeptCopiesText(const Par2Result& result);

}  // namespace plova
