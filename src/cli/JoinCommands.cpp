// plova-cli check, join and delete: the join tab's three jobs on one index, with the report memo
// printed as the window's list3 holds it at the end of the job.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "format/SetRandom.h"
#include "job/HeldReports.h"
#include "join/JoinTypes.h"
#include "join/RunSetJob.h"

namespace plova::cli {

namespace {

constexpr OptionDef DepthOption = {"depth", 0, "0|1|2|all",
                                    "look for pieces this many folder levels below the index (default 0)"};

// The console host, with the questions whose answers the command line decides: the clean check's
// offer to join (never from here: --join joins without asking), and the forced join (--force).
// Everything else goes to the console (-y, the terminal). Reports wait for the end of the job,
// so that they follow the memo's lines.
class JoinCommandHost : public HeldReports {
 public:
  JoinCommandHost(ConsoleHost& console, bool force) : HeldReports(&console), force_(force) {}
  bool AskYesNo(Question question, const std::string& text, const std::string& caption) override {
    if (question == Question::JoinAfterCleanCheck) return false;
    if (question == Question::ForceJoin) return force_;
    return HeldReports::AskYesNo(question, text, caption);
  }

 private:
  bool force_;
};

// --depth's value as modeSubDir3's item (0 without the option); false for anything else.
bool ParseDepth(const ParsedArgs& args, int& modeSubDir3) {
  const std::optional<std::string> value = args.Value("depth");
  modeSubDir3 = value ? Choice(*value, {"0", "1", "2", "all"}) : 0;
  return modeSubDir3 >= 0;
}

// The inputs every command starts from: the window's defaults, the index, the search depth.
bool BaseInputs(Invocation& inv, std::string_view command, JoinInputs& in, int& status) {
  in.editKPX3 = inv.args.operands()[0];
  if (!ParseDepth(inv.args, in.modeSubDir3)) {
    status = UsageError(inv.err, "--depth takes 0, 1, 2 or all", command);
    return false;
  }
  return true;
}

constexpr char DeleteQuestion[] = "分割檔案要刪除";
constexpr char DeleteQuestionCaption[] = "刪除檢查";
constexpr char NothingDeleted[] = "plova-cli: nothing deleted (confirm with -y)\n";

// Runs the job and prints list3's lines after it, as the memo holds them at the end. A check
// that would delete bad pieces asks first, as the delete does (-y answers it).
void RunJob(Invocation& inv, int mode, const JoinInputs& in, bool force, JoinOutputs& out) {
  JoinCommandHost host(inv.host, force);
  SetRandom setRandom;
  ReportLines list3;
  JoinContext ctx{host, setRandom, list3, {}, {}};
  ctx.confirmDeleteBad = [&] {
    out.deleteBadRefused = !inv.host.AskYesNo(Question::DeleteBadPieces, DeleteQuestion, DeleteQuestionCaption);
    return !out.deleteBadRefused;
  };
  RunSetJob(mode, in, ctx, out);
  for (const std::string& line : list3.lines) std::fprintf(inv.out, "%s\n", line.c_str());
  std::fflush(inv.out);
  host.PassOn(inv.host);
}

// Exit 0 for a join that restored and (unless told not to) verified the file, whose delete
// afterwards (when asked for) removed every piece, and that reported no error or warning.
int JoinStatus(Invocation& inv, const JoinOutputs& out) {
  const bool restored = out.verifyResult == 1 || out.verifyResult == 2;
  const bool deleted = !out.deleteRan || out.deleteOther == 0;
  return restored && deleted && inv.host.ExitStatus() == ExitOk ? ExitOk : ExitFailed;
}

}  // namespace

const std::vector<OptionDef>& CheckOptions() {
  static const std::vector<OptionDef> options = {
      DepthOption,
      {"only-bad", 0, "", "list only the pieces that are not good"},
      {"hide-size-errors", 0, "", "do not list the pieces of a wrong size (they still count)"},
      {"sort", 0, "", "group the list by mark"},
      {"delete-bad", 0, "", "delete every piece that opens and is not good"},
      {"join", 0, "", "when every piece is good, go on to join the set"},
  };
  return options;
}

const std::vector<OptionDef>& JoinOptions() {
  static const std::vector<OptionDef> options = {
      {"dest", 0, "DIR", "restore into DIR (default: the index's folder)"},
      {"name", 0, "NAME", "name the restored file NAME instead of the stored source name"},
      {"password-file", 0, "FILE", "the set's password is the first line of FILE"},
      {"attr", 0, "", "give the restored file the source's attributes and time"},
      {"no-crc", 0, "", "do not check the restored file against the stored checksum"},
      {"delete-after", 0, "", "delete the pieces after a good join"},
      {"trash", 0, "", "delete into the trash"},
      {"force", 0, "", "go on joining past bad pieces (they are left out)"},
      DepthOption,
  };
  return options;
}

const std::vector<OptionDef>& DeleteOptions() {
  static const std::vector<OptionDef> options = {
      {"trash", 0, "", "delete into the trash"},
      DepthOption,
  };
  return options;
}

int RunCheck(Invocation& inv) {
  JoinInputs in;
  int status = ExitOk;
  if (!BaseInputs(inv, "check", in, status)) return status;
  in.checkOnlyNG = inv.args.Has("only-bad");
  in.checkDispSizeErr = inv.args.Has("hide-size-errors");
  in.checkSortList = inv.args.Has("sort");
  in.checkDelErrFile = inv.args.Has("delete-bad");
  in.checkAutoCombo = inv.args.Has("join");
  in.password3 = inv.args.Value("password").value_or("");
  JoinOutputs out;
  RunJob(inv, JoinModeCheck, in, false, out);
  if (out.deleteBadRefused) std::fputs(NothingDeleted, inv.err);
  if (out.joinRan) return JoinStatus(inv, out);
  const bool allGood = out.checkRuns > 0 && out.checkProblem == 0 && out.checkCrc == 0 && out.checkOther == 0;
  return allGood && inv.host.ExitStatus() == ExitOk ? ExitOk : ExitFailed;
}

int RunJoin(Invocation& inv) {
  JoinInputs in;
  int status = ExitOk;
  if (!BaseInputs(inv, "join", in, status)) return status;
  if (auto dest = inv.args.Value("dest")) {
    in.saveLocation1 = true;
    in.editDest3 = *dest;
  }
  if (auto name = inv.args.Value("name")) {
    in.checkChangeFileName = true;
    in.changeFileName = *name;
  }
  const PasswordArg password = ReadPasswordArg(inv.args, in.password3);
  if (password == PasswordArg::BothGiven) return UsageError(inv.err, PasswordOptionsExclusive, "join");
  if (password == PasswordArg::Unreadable) {
    std::fprintf(inv.err, "plova-cli: cannot read the password file %s\n",
                 inv.args.Value("password-file")->c_str());
    return ExitFailed;
  }
  in.checkAttr1 = inv.args.Has("attr");
  in.checkCRCCheck1 = inv.args.Has("no-crc");
  in.checkAutoDelete1 = inv.args.Has("delete-after");
  in.checkTrashBox = inv.args.Has("trash");
  JoinOutputs out;
  RunJob(inv, JoinModeJoin, in, inv.args.Has("force"), out);
  return JoinStatus(inv, out);
}

int RunDelete(Invocation& inv) {
  JoinInputs in;
  int status = ExitOk;
  if (!BaseInputs(inv, "delete", in, status)) return status;
  in.checkTrashBox = inv.args.Has("trash");
  if (!inv.host.AskYesNo(Question::DeletePieces, DeleteQuestion, DeleteQuestionCaption)) {
    std::fputs(NothingDeleted, inv.err);
    return ExitFailed;
  }
  JoinOutputs out;
  RunJob(inv, JoinModeDelete, in, false, out);
  return out.deleteRan && out.deleteOther == 0 && inv.host.ExitStatus() == ExitOk ? ExitOk : ExitFailed;
}

}  // namespace plova::cli
