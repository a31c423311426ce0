// plova-cli check, join and delete: the join tab's three jobs on one index, with the report
// printed as the window's memo holds it at the end of the job.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "format/SetRandom.h"
#include "job/HeldReports.h"
#include "join/JoinTypes.h"
#include "join/RunSetJob.h"
#include "join/SetOwnFiles.h"
#include "join/UrlExtraction.h"
#include "platform/TextCodec.h"
#include "split/SetExtras.h"
#include "platform/Catalogue.h"

namespace plova::cli {

namespace {

constexpr OptionDef DepthOption = {"depth", 0, "0|1|2|all",
                                   N_("在KPX檔案下方這麼多層的子目錄中尋找分割檔案（預設 0）")};

constexpr OptionDef TrashOption = {"trash", 0, "", N_("刪除時移動到資源回收筒")};

// The options of the join's settings (JoinSettings), in the order join's help lists them;
// headersHelp says what --extract-headers does for the command.
std::vector<OptionDef> JoinSettingOptions(std::string_view headersHelp) {
  return {
      {"dest", 0, "DIR", N_("復原（或輸出偽裝頭端部分）到 DIR（預設：KPX檔案的資料夾）")},
      {"name", 0, "NAME", N_("復原的檔案不用記錄的原始檔名，改名為 NAME")},
      {"password-file", 0, "FILE", N_("分割檔案的密碼是 FILE 的第一行")},
      {"attr", 0, "", N_("復原的檔案使用原始檔案的屬性與時間")},
      {"no-crc", 0, "", N_("不以記錄的CRC檢查復原的檔案")},
      {"delete-after", 0, "", N_("結合正常完成後刪除分割檔案")},
      TrashOption,
      {"force", 0, "", N_("遇到錯誤的分割檔案也繼續結合（略過錯誤的分割檔案）")},
      {"extract-headers", 0, "", headersHelp},
  };
}

// The console host, with the questions whose answers the command line decides: the clean check's
// offer to join (never from here: --join joins without asking), the forced join (--force), and the
// check's offer to repair (never from here: plova-cli repair does that; the check says whether it
// can). Everything else goes to the console (-y, the terminal). Reports wait for the end of the
// job, so that they follow the memo's lines.
class JoinCommandHost : public HeldReports {
 public:
  JoinCommandHost(ConsoleHost& console, bool force) : HeldReports(&console), force_(force) {}
  bool AskYesNo(Question question, const std::string& text, const std::string& caption) override {
    if (question == Question::JoinAfterCleanCheck) return false;
    if (question == Question::ForceJoin) return force_;
    if (question == Question::RepairFromRecovery) return false;
    return HeldReports::AskYesNo(question, text, caption);
  }

 private:
  bool force_;
};

// --depth's value as a piece search (BesideIndex without the option); false for anything else.
bool ParseDepth(const ParsedArgs& args, PieceSearch& search) {
  const std::optional<std::string> value = args.Value("depth");
  const std::optional<PieceSearch> choice = value ? DepthChoice(*value) : PieceSearch::BesideIndex;
  if (!choice) return false;
  search = *choice;
  return true;
}

// The request every command starts from: the window's defaults, the index, the search depth.
bool BaseRequest(Invocation& inv, std::string_view command, JoinRequest& in, int& status) {
  in.indexPath = inv.args.operands()[0];
  if (!ParseDepth(inv.args, in.pieceSearch)) {
    status = UsageError(inv.err, Tr(DepthUsage), command);
    return false;
  }
  return true;
}

constexpr char NothingDeleted[] = N_("plova-cli: 什麼都沒有刪除（請用 -y 確認）\n");

// The switches delete shares with check and join: where deleted pieces go, and the header
// extraction's variant of the job (which refuses a plain set).
void DeleteSettings(const ParsedArgs& args, JoinRequest& in) {
  in.useTrash = args.Has("trash");
  in.extractHeaders = args.Has("extract-headers");
}

// The join's settings, for join itself and for the join a clean check goes on to; false with
// status set when the password options are refused.
bool JoinSettings(Invocation& inv, std::string_view command, JoinRequest& in, int& status) {
  if (auto dest = inv.args.Value("dest")) {
    in.restoreIntoFolder = true;
    in.restoreFolder = *dest;
  }
  if (auto name = inv.args.Value("name")) {
    in.renameRestored = true;
    in.restoredName = *name;
  }
  if (!TakePasswordArg(inv, command, in.password, status)) return false;
  in.restoreAttributes = inv.args.Has("attr");
  in.skipWholeFileCheck = inv.args.Has("no-crc");
  in.deleteAfterJoin = inv.args.Has("delete-after");
  DeleteSettings(inv.args, in);
  return true;
}

// Runs the job and prints the report's lines after it, as the memo holds them at the end. The
// deletes ask first (-y answers them). --force answers the forced join's question, of a join or of
// a check's join. A check leaves what it found besides the marks in checkExtras.
// Gives back the job's outcome (a check's: CheckJobExtras's).
SetJobOutcome RunJob(Invocation& inv, JoinMode mode, const JoinRequest& in, JoinOutputs& out,
                     std::vector<std::string>* reportLines = nullptr, CheckJobExtras* checkExtras = nullptr) {
  JoinCommandHost host(inv.host, inv.args.Has("force"));
  SetRandom setRandom;
  ReportLines report;
  JoinContext ctx{host, setRandom, report, {}, {}};
  SetJobOutcome outcome = SetJobOutcome::Failed;
  if (mode == JoinMode::Check) {
    CheckJobExtras extras = RunCheckJob(in, ctx, out);
    outcome = extras.outcome;
    if (checkExtras) *checkExtras = std::move(extras);
  } else {
    outcome = RunSetJob(mode, in, ctx, out);
  }
  if (inv.json) AddJoinFields(*inv.json, report.lines, out, mode == JoinMode::Join);
  for (const std::string& line : report.lines) std::fprintf(inv.out, "%s\n", line.c_str());
  std::fflush(inv.out);
  host.PassOn(inv.host);
  if (reportLines) *reportLines = std::move(report.lines);
  return outcome;
}

// Exit 0 for a join that restored and (unless told not to) verified the file, whose delete
// afterwards (when asked for) removed every piece, and that ended clean (no error or warning);
// for a header extraction that wrote the header of every piece and ended clean.
int JoinStatus(const JoinOutputs& out, bool extractHeaders, bool clean) {
  if (extractHeaders) return out.headersExtracted && clean ? ExitOk : ExitFailed;
  const bool restored =
      out.verifyResult == VerifyResult::Verified || out.verifyResult == VerifyResult::NotChecked;
  const bool deleted = !out.deleteRan || out.deleteOther == 0;
  return restored && deleted && clean ? ExitOk : ExitFailed;
}

}  // namespace

const std::vector<OptionDef>& CheckOptions() {
  static const std::vector<OptionDef> options = [] {
    std::vector<OptionDef> own = {
        DepthOption,
        {"only-bad", 0, "", N_("只顯示有錯誤的分割檔案")},
        {"hide-size-errors", 0, "", N_("不顯示大小有問題的分割檔案（仍然會計算在內）")},
        {"sort", 0, "", N_("檢查結果依錯誤的種類排序顯示")},
        {"delete-bad", 0, "", N_("刪除每個可以開啟但不正常的分割檔案")},
        {"join", 0, "", N_("所有分割檔案都正常時，接著結合（使用下列結合選項）")},
        {"save-report", 0, "FILE", N_("同時把檢查結果寫入 FILE，每行以 CR LF 結尾")},
    };
    const std::vector<OptionDef> join =
        JoinSettingOptions(N_("偽裝分割檔案：為取出偽裝頭端部分而檢查，--join 接著取出"));
    own.insert(own.end(), join.begin(), join.end());
    return own;
  }();
  return options;
}

const std::vector<OptionDef>& JoinOptions() {
  static const std::vector<OptionDef> options = [] {
    std::vector<OptionDef> own =
        JoinSettingOptions(N_("偽裝分割檔案：把每個分割檔案的偽裝頭端部分取出成獨立的檔案"));
    own.push_back(DepthOption);
    return own;
  }();
  return options;
}

const std::vector<OptionDef>& DeleteOptions() {
  static const std::vector<OptionDef> options = {
      TrashOption,
      {"extract-headers", 0, "", N_("偽裝分割檔案：以取出偽裝頭端部分的方式刪除")},
      DepthOption,
  };
  return options;
}

int RunCheck(Invocation& inv) {
  JoinRequest in;
  int status = ExitOk;
  if (!BaseRequest(inv, "check", in, status)) return status;
  in.listOnlyBad = inv.args.Has("only-bad");
  in.hideSizeErrors = inv.args.Has("hide-size-errors");
  in.groupByMark = inv.args.Has("sort");
  in.deleteBadPieces = inv.args.Has("delete-bad");
  in.joinAfterCleanCheck = inv.args.Has("join");
  if (!JoinSettings(inv, "check", in, status)) return status;
  const std::optional<std::string> reportFile = inv.args.Value("save-report");
  // Refused before the check runs, as the save would refuse it after.
  if (reportFile && SetOwnFiles::OfJob(in.indexPath, in.pieceSearch).Holds(*reportFile)) {
    inv.host.ReportResult(Tr(OwnFileRefusal, *reportFile), Tr(ReportSaveCaption), IconKind::Error);
    return ExitFailed;
  }
  JoinOutputs out;
  std::vector<std::string> report;
  CheckJobExtras extras;
  const bool done = RunJob(inv, JoinMode::Check, in, out, &report, &extras) == SetJobOutcome::Done;
  if (out.deleteBadRefused) std::fputs(Tr(NothingDeleted).c_str(), inv.err);
  // A check that never ran has no report: an older one of that name stays as it is.
  if (reportFile && out.checkRuns > 0) {
    ReportSaveRequest save;
    save.lines = &report;
    save.choosePath = [&reportFile](std::string& path) {
      path = *reportFile;
      return true;
    };
    save.ownFiles = [&in](const std::vector<std::string>& pieceNames) {
      return SetOwnFiles::OfJob(in.indexPath, in.pieceSearch, pieceNames);
    };
    if (SaveCheckReport(save, inv.host) != ReportSaveOutcome::Saved) return ExitFailed;
  }
  if (out.joinRan || out.headersExtracted) return JoinStatus(out, in.extractHeaders, done);
  // The set stays bad (exit status 1) whatever the recovery files say; the lines say whether
  // plova-cli repair can make it good.
  if (const std::optional<Par2Result>& recovery = extras.recovery; recovery && !extras.outlook.empty()) {
    inv.host.ShowProgress("");  // clears the line
    const bool unusable = recovery->verdict == Par2Verdict::Error;
    for (const std::string& line : extras.outlook) {
      if (unusable) {
        std::fputs(Tr("plova-cli: %1\n", AfterColon(MaskControls(line))).c_str(), inv.err);
      } else {
        std::fprintf(inv.out, "%s\n", line.c_str());
      }
    }
  }
  const bool allGood = out.checkRuns > 0 && out.checkProblem == 0 && out.checkCrc == 0 && out.checkOther == 0;
  return allGood && done ? ExitOk : ExitFailed;
}

int RunJoin(Invocation& inv) {
  JoinRequest in;
  int status = ExitOk;
  if (!BaseRequest(inv, "join", in, status)) return status;
  if (!JoinSettings(inv, "join", in, status)) return status;
  JoinOutputs out;
  const SetJobOutcome outcome = RunJob(inv, JoinMode::Join, in, out);
  return JoinStatus(out, in.extractHeaders, outcome == SetJobOutcome::Done);
}

int RunDelete(Invocation& inv) {
  JoinRequest in;
  int status = ExitOk;
  if (!BaseRequest(inv, "delete", in, status)) return status;
  DeleteSettings(inv.args, in);
  JoinOutputs out;
  const SetJobOutcome outcome = RunJob(inv, JoinMode::Delete, in, out);
  if (out.deleteRefused) {
    std::fputs(Tr(NothingDeleted).c_str(), inv.err);
    return ExitFailed;
  }
  return out.deleteRan && out.deleteOther == 0 && outcome == SetJobOutcome::Done ? ExitOk : ExitFailed;
}

}  // namespace plova::cli
