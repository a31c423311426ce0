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
                                   "look for pieces this many folder levels below the index (default 0)"};

constexpr OptionDef TrashOption = {"trash", 0, "", "delete into the trash"};

// The options of the join's settings (JoinSettings), in the order join's help lists them;
// headersHelp says what --extract-headers does for the command.
std::vector<OptionDef> JoinSettingOptions(std::string_view headersHelp) {
  return {
      {"dest", 0, "DIR", "restore (or write the headers) into DIR (default: the index's folder)"},
      {"name", 0, "NAME", "name the restored file NAME instead of the stored source name"},
      {"password-file", 0, "FILE", "the set's password is the first line of FILE"},
      {"attr", 0, "", "give the restored file the source's attributes and time"},
      {"no-crc", 0, "", "do not check the restored file against the stored checksum"},
      {"delete-after", 0, "", "delete the pieces after a good join"},
      TrashOption,
      {"force", 0, "", "go on joining past bad pieces (they are left out)"},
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
  const int choice = value ? Choice(*value, {"0", "1", "2", "all"}) : 0;
  if (choice < 0) return false;
  search = static_cast<PieceSearch>(choice);
  return true;
}

// The request every command starts from: the window's defaults, the index, the search depth.
bool BaseRequest(Invocation& inv, std::string_view command, JoinRequest& in, int& status) {
  in.indexPath = inv.args.operands()[0];
  if (!ParseDepth(inv.args, in.pieceSearch)) {
    status = UsageError(inv.err, "--depth takes 0, 1, 2 or all", command);
    return false;
  }
  return true;
}

constexpr char NothingDeleted[] = "plova-cli: nothing deleted (confirm with -y)\n";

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
void RunJob(Invocation& inv, JoinMode mode, const JoinRequest& in, JoinOutputs& out,
            std::vector<std::string>* reportLines = nullptr, CheckJobExtras* checkExtras = nullptr) {
  JoinCommandHost host(inv.host, inv.args.Has("force"));
  SetRandom setRandom;
  ReportLines report;
  JoinContext ctx{host, setRandom, report, {}, {}};
  if (mode == JoinMode::Check) {
    CheckJobExtras extras = RunCheckJob(in, ctx, out);
    if (checkExtras) *checkExtras = std::move(extras);
  } else {
    RunSetJob(mode, in, ctx, out);
  }
  if (inv.json) AddJoinFields(*inv.json, report.lines, out, mode == JoinMode::Join);
  for (const std::string& line : report.lines) std::fprintf(inv.out, "%s\n", line.c_str());
  std::fflush(inv.out);
  host.PassOn(inv.host);
  if (reportLines) *reportLines = std::move(report.lines);
}

// Exit 0 for a join that restored and (unless told not to) verified the file, whose delete
// afterwards (when asked for) removed every piece, and that reported no error or warning; for a
// header extraction that wrote the header of every piece and reported no error.
int JoinStatus(Invocation& inv, const JoinOutputs& out, bool extractHeaders) {
  if (extractHeaders) return out.headersExtracted && inv.host.ExitStatus() == ExitOk ? ExitOk : ExitFailed;
  const bool restored =
      out.verifyResult == VerifyResult::Verified || out.verifyResult == VerifyResult::NotChecked;
  const bool deleted = !out.deleteRan || out.deleteOther == 0;
  return restored && deleted && inv.host.ExitStatus() == ExitOk ? ExitOk : ExitFailed;
}

}  // namespace

const std::vector<OptionDef>& CheckOptions() {
  static const std::vector<OptionDef> options = [] {
    std::vector<OptionDef> own = {
        DepthOption,
        {"only-bad", 0, "", "list only the pieces that are not good"},
        {"hide-size-errors", 0, "", "do not list the pieces of a wrong size (they still count)"},
        {"sort", 0, "", "group the list by mark"},
        {"delete-bad", 0, "", "delete every piece that opens and is not good"},
        {"join", 0, "", "when every piece is good, go on to join the set (with the join options below)"},
        {"save-report", 0, "FILE", "also write the report to FILE, each line ended with CR LF"},
    };
    const std::vector<OptionDef> join =
        JoinSettingOptions("disguised sets: check for the header extraction, which --join then runs");
    own.insert(own.end(), join.begin(), join.end());
    return own;
  }();
  return options;
}

const std::vector<OptionDef>& JoinOptions() {
  static const std::vector<OptionDef> options = [] {
    std::vector<OptionDef> own =
        JoinSettingOptions("disguised sets: take each piece's disguise header out into a file of its own");
    own.push_back(DepthOption);
    return own;
  }();
  return options;
}

const std::vector<OptionDef>& DeleteOptions() {
  static const std::vector<OptionDef> options = {
      TrashOption,
      {"extract-headers", 0, "", "disguised sets: delete as the header extraction does"},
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
  if (reportFile && SetOwnFiles::OfJob(in.indexPath, in.pieceSearch).Holds(*reportFile)) {
    std::fprintf(inv.err, "plova-cli: the report is not saved: %s is a file of the set\n",
                 MaskControls(*reportFile).c_str());
    return ExitFailed;
  }
  JoinOutputs out;
  std::vector<std::string> report;
  CheckJobExtras extras;
  RunJob(inv, JoinMode::Check, in, out, &report, &extras);
  if (!extras.listProblem.empty()) {
    std::fprintf(inv.err, "plova-cli: the checksum list is not used: %s\n",
                 MaskControls(extras.listProblem).c_str());
  }
  if (out.deleteBadRefused) std::fputs(NothingDeleted, inv.err);
  // A check that never ran has no report: an older one of that name stays as it is.
  if (reportFile && out.checkRuns > 0 && !SaveReport(*reportFile, report)) {
    std::fprintf(inv.err, "plova-cli: cannot write the report %s\n", MaskControls(*reportFile).c_str());
    return ExitFailed;
  }
  if (out.joinRan || out.headersExtracted) return JoinStatus(inv, out, in.extractHeaders);
  // The set stays bad (exit status 1) whatever the recovery files say; the line says whether
  // plova-cli repair can make it good.
  if (const std::optional<Par2Result>& recovery = extras.recovery) {
    inv.host.ShowProgress("");  // clears the line
    if (recovery->verdict == Par2Verdict::Error) {
      std::fprintf(inv.err, "plova-cli: %s\n", MaskControls(RecoveryOutlookText(*recovery)).c_str());
    } else {
      std::fprintf(inv.out, "%s\n", RecoveryOutlookText(*recovery).c_str());
    }
  }
  const bool allGood = out.checkRuns > 0 && out.checkProblem == 0 && out.checkCrc == 0 && out.checkOther == 0;
  return allGood && inv.host.ExitStatus() == ExitOk ? ExitOk : ExitFailed;
}

int RunJoin(Invocation& inv) {
  JoinRequest in;
  int status = ExitOk;
  if (!BaseRequest(inv, "join", in, status)) return status;
  if (!JoinSettings(inv, "join", in, status)) return status;
  JoinOutputs out;
  RunJob(inv, JoinMode::Join, in, out);
  return JoinStatus(inv, out, in.extractHeaders);
}

int RunDelete(Invocation& inv) {
  JoinRequest in;
  int status = ExitOk;
  if (!BaseRequest(inv, "delete", in, status)) return status;
  DeleteSettings(inv.args, in);
  JoinOutputs out;
  RunJob(inv, JoinMode::Delete, in, out);
  if (out.deleteRefused) {
    std::fputs(NothingDeleted, inv.err);
    return ExitFailed;
  }
  return out.deleteRan && out.deleteOther == 0 && inv.host.ExitStatus() == ExitOk ? ExitOk : ExitFailed;
}

}  // namespace plova::cli
