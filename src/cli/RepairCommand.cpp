// plova-cli repair INDEX: restores the missing and damaged pieces of a set from the recovery files
// named after its index (par2), then checks every piece as the check does (CRC and SHA-256 list,
// the pieces looked up as the check looks them up) and prints its report.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "format/SetRandom.h"
#include "job/HeldReports.h"
#include "join/JoinTypes.h"
#include "platform/TextCodec.h"
#include "split/RecoveryFiles.h"
#include "split/SetExtras.h"
#include "platform/Catalogue.h"

namespace plova::cli {

namespace {

constexpr char RepairProgress[] = N_("正在用修復資料修復...");

// The console host for the check after the repair: it never goes on to a join, and its reports
// follow the report's lines.
class RepairCheckHost : public HeldReports {
 public:
  explicit RepairCheckHost(ConsoleHost& console) : HeldReports(&console) {}
  bool AskYesNo(Question question, const std::string& text, const std::string& caption) override {
    if (question == Question::JoinAfterCleanCheck) return false;
    return HeldReports::AskYesNo(question, text, caption);
  }
};

}  // namespace

const std::vector<OptionDef>& RepairOptions() {
  static const std::vector<OptionDef> options = {
      {"depth", 0, "0|1|2|all",
       N_("在KPX檔案下方這麼多層的子目錄中尋找分割檔案（預設 0）：par2 只在那裡復原分割檔案")},
  };
  return options;
}

int RunRepair(Invocation& inv) {
  JoinRequest in;
  in.indexPath = inv.args.operands()[0];
  if (const std::optional<std::string> depth = inv.args.Value("depth")) {
    const std::optional<PieceSearch> choice = DepthChoice(*depth);
    if (!choice) return UsageError(inv.err, Tr(DepthUsage), "repair");
    in.pieceSearch = *choice;
  }

  inv.host.ShowProgress(Tr(RepairProgress));
  RepairCheckHost host(inv.host);
  SetRandom setRandom;
  ReportLines report;
  JoinContext ctx{host, setRandom, report, {}, {}};
  JoinOutputs out;
  const RepairJobResult result = RunRepairJob(in, ctx, out);
  const Par2Result& repair = result.repair;
  inv.host.ShowProgress("");  // clears the line
  if (!repair.ok()) {
    host.PassOn(inv.host);  // the failure, with where par2 kept what it moved aside
    return ExitFailed;
  }
  // The report of a repair that left pieces bad names the kept copies itself.
  if (!CheckFoundBadPieces(out)) {
    for (const std::string& kept : repair.files)
      std::fputs(Tr("保留的損壞檔案：%1\n", ShownText(kept).c_str()).c_str(), inv.out);
  }
  for (const Par2Target& target : repair.targets) {
    if (target.state != Par2TargetState::Found)
      std::fputs(Tr("已修復：%1\n", ShownText(target.name).c_str()).c_str(), inv.out);
  }
  // par2 checked what it wrote against its own checksums; the check says whether these are the
  // pieces the join needs.
  for (const std::string& line : report.lines) std::fprintf(inv.out, "%s\n", line.c_str());
  std::fflush(inv.out);
  host.PassOn(inv.host);
  // A check that was refused, or that still finds pieces bad, has said so.
  if (out.checkRuns == 0 || CheckFoundBadPieces(out)) return ExitFailed;
  const bool nothingMissing =
      repair.targets.empty() || std::all_of(repair.targets.begin(), repair.targets.end(), [](const Par2Target& t) {
        return t.state == Par2TargetState::Found;
      });
  std::fputs((nothingMissing ? Tr("修復：沒有遺失或損壞的分割檔案\n") : Tr("修復：所有的分割檔案都正常\n")).c_str(), inv.out);
  return ExitOk;
}

}  // namespace plova::cli
