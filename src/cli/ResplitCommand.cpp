// plova-cli resplit INDEX SOURCE: the re-split tab's job. The pieces to make are named on the
// command line (--pieces) or are the ones a check would find bad (--bad); the destination and
// subfolder rule come from options, a disguised set's pictures from the plugin folder.
#include <cstdio>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "format/SetRandom.h"
#include "platform/DataFolder.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"
#include "split/ReSplitJob.h"
#include "platform/Catalogue.h"

namespace plova::cli {

namespace {

constexpr char kCommand[] = "resplit";
constexpr char kListUsage[] = N_("--pieces 只接受分割檔案的號碼與範圍，例如 1,3-5");

// A whole number of at most 9 digits.
bool ReadNumber(const std::string& text, int& value) {
  // Nine digits at most keep std::stoi from throwing: 999999999 fits a 32-bit int, while ten
  // digits might not. The digits-only test also refuses signs and spaces.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  value = std::stoi(text);
  return true;
}

// The pieces of "1,3-5" as 1-based ranges; false for anything else.
bool ReadList(const std::string& list, std::vector<std::pair<int, int>>& numbers) {
  size_t at = 0;
  // With <= an empty list, or the empty item after a trailing comma as in "1,", still gets a turn
  // and is refused by ReadNumber. After the last item, at is size + 1, which ends the loop.
  while (at <= list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    const size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    // Without a dash, substr(0, npos) is the whole item, so "4" is read twice and gives (4,4).
    // "5-3" fails on first > last, and "3-5-7" because "5-7" is not a number.
    if (!ReadNumber(item.substr(0, dash), first) ||
        !ReadNumber(dash == std::string::npos ? item : item.substr(dash + 1), last) || first > last) {
      return false;
    }
    numbers.emplace_back(first, last);
    at = end + 1;
  }
  return true;
}

}  // namespace

const std::vector<OptionDef>& ResplitOptions() {
  static const std::vector<OptionDef> options = {
      {"pieces", 0, "LIST", N_("要重新製作的分割檔案：從1開始的號碼與範圍，例如 1,3-5")},
      {"bad", 0, "", N_("重新製作檢查時發現遺失、大小錯誤或損壞的每個分割檔案")},
      {"depth", 0, "0|1|2|all",
       N_("使用 --bad 時，在KPX檔案下方這麼多層的子目錄中尋找分割檔案（預設 0）")},
      {"dest", 0, "DIR", N_("在 DIR 製作分割檔案（預設：KPX檔案的資料夾）")},
      {"beside-source", 0, "", N_("在原始檔案的資料夾製作分割檔案")},
      {"subdirs", 0, "size:MB|count:N",
       N_("跟分割時一樣，把分割檔案放到最多 MB MByte 或 N 個檔案的子目錄")},
      {"subdir-format", 0, "0..5",
       N_("子目錄的命名格式：0/1/2 從0開始一/兩/三位數，3/4/5 從1開始（預設 0）")},
      {"password-file", 0, "FILE", N_("分割檔案的密碼是 FILE 的第一行（代替 --password）")},
      {"plugin", 0, "NAME", N_("製作偽裝分割檔案時使用的外掛（預設：KPX檔案記錄的外掛）")},
      {"chunked", 0, "", N_("以1 MiB為單位分段寫入分割檔案")},
  };
  return options;
}

// Fills the whole request from the arguments before RunReSplitJob is called, so a usage error
// returns with no job started. The two operands are read by index and must be present.
int RunResplit(Invocation& inv) {
  const ParsedArgs& args = inv.args;
  ReSplitJobRequest job;
  ReSplitRequest& in = job.split;
  in.indexPath = args.operands()[0];
  in.sourcePath = args.operands()[1];

  const std::optional<std::string> list = args.Value("pieces");
  const bool bad = args.Has("bad");
  // The two sides are equal when both options are given or neither is, so this one test refuses
  // both cases.
  if (list.has_value() == bad) return UsageError(inv.err, Tr("請指定 --pieces LIST 或 --bad 其中一個"), kCommand);
  job.pieces = bad ? ReSplitPieces::Bad : ReSplitPieces::Numbered;
  if (list && !ReadList(*list, job.numbers)) return UsageError(inv.err, Tr(kListUsage), kCommand);
  if (auto depth = args.Value("depth")) {
    // The depth goes only into badSearch, the search for bad pieces; with --pieces it is refused
    // instead of being ignored.
    if (!bad) return UsageError(inv.err, Tr("--depth 需要 --bad"), kCommand);
    const std::optional<PieceSearch> choice = DepthChoice(*depth);
    if (!choice) return UsageError(inv.err, Tr(DepthUsage), kCommand);
    job.badSearch = *choice;
  }

  // The default, kept when neither --dest nor --beside-source is given.
  in.destination = ReSplitDestination::BesideIndex;
  if (auto dest = args.Value("dest")) {
    if (args.Has("beside-source"))
      return UsageError(inv.err, Tr("--dest 與 --beside-source 不能同時指定"), kCommand);
    in.destination = ReSplitDestination::Folder;
    in.destFolder = *dest;
  } else if (args.Has("beside-source")) {
    in.destination = ReSplitDestination::BesideSource;
  }

  SubdirArgs subdirs;
  if (std::string problem; !ReadSubdirArgs(args, subdirs, problem))
    return UsageError(inv.err, problem, kCommand);
  // Without a subfolder rule on the command line, the request's own defaults for these fields
  // stay.
  if (subdirs.given) {
    in.bySubfolders = in.splitSubfolders = true;
    in.folderLimit = subdirs.kind;
    in.folderLimitText = subdirs.limit;
    in.folderLimitCaption = subdirs.caption;
  }
  in.subfolderNaming = subdirs.format;
  // On refusal, TakePasswordArg has set the exit status to return.
  if (int status = ExitOk; !TakePasswordArg(inv, kCommand, in.password, status)) return status;
  in.chunkedWrites = args.Has("chunked");

  const std::string folder = ProgramDataFolder();
  // An empty data folder leaves the plugin folder empty too; the bare folder name would be a path
  // relative to the current directory.
  job.pluginFolder = folder.empty() ? std::string() : folder + PluginFolderName;
  if (auto name = args.Value("plugin")) {
    in.pluginName = *name;
    // Tells the job that the name comes from the command line.
    job.pluginNamed = true;
  }

  SetRandom setRandom;
  ReSplitContext ctx{inv.host, setRandom, nullptr, {}};
  ReSplitOutputs out;
  const ReSplitJobResult result = RunReSplitJob(job, ctx, out);
  switch (result.outcome) {
    case ReSplitOutcome::Done:
    // Finding no bad piece to make again counts as success, so a script may run --bad on a good
    // set and get the same status as after a finished job.
    case ReSplitOutcome::NothingBad:
      return ExitOk;
    case ReSplitOutcome::NotInSet:
      // Piece numbers the set does not have are a mistake on the command line, so they end as a
      // usage error with the job's detail as its text.
      return UsageError(inv.err, result.detail, kCommand);
    case ReSplitOutcome::Failed:
      break;
  }
  return ExitFailed;
}

}  // namespace plova::cli
