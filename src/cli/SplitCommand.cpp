// plova-cli split SOURCE: the split tab's full or index-only split, with the tab's inputs taken
// from options. Every option left out takes the window's first-start value; no settings and no
// history list are written.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/StdinSource.h"
#include "format/Password.h"
#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "job/HeldReports.h"
#include "platform/DataFolder.h"
#include "platform/HistoryList.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"
#include "split/SetExtras.h"
#include "split/SplitPlain.h"
#include "platform/Catalogue.h"

namespace plova::cli {

namespace {

constexpr char kCommand[] = "split";

}  // namespace

const std::vector<OptionDef>& SplitOptions() {
  static const std::vector<OptionDef> options = {
      {"index", 'o', "PATH", N_("要輸出的KPX檔案（預設：SOURCE 的副檔名換成 .KPX）")},
      {"name", 0, "NAME",
       N_("SOURCE 為 - 時：KPX檔案記錄的原始檔名（預設 stdin）；已存在的檔案 NAME 也提供它的時間（預設：現在）")},
      {"size", 's', "FROM[-TO]",
       N_("以單位指定的分割大小範圍，或加上 K、M、G（KiB、MiB、GiB；KB、MB、GB 以1000計）（預設 250；只寫 N 時剛好為 N；小於 2 GiB）；2 GiB 以上的 SOURCE 使用大型分割的KPX檔案")},
      {"unit", 'u', "B|K|M|G", N_("--size 的單位：Byte、KByte、MByte 或 GByte（預設 K）")},
      {"count", 'n', "N", N_("改為分割成 N 個相同大小的分割檔案")},
      {"naming", 0, "000|aaa|random|0000", N_("分割檔案的命名方法（預設 000）")},
      {"prefix", 0, "TEXT", N_("每個分割檔名的開頭（預設：KPX檔名去掉副檔名）")},
      {"ext", 0, "PATTERN",
       N_("分割檔案的副檔名，例如 *.pdf，pdf 或 .pdf 也代表 *.pdf（預設 *.pdf；使用 --plugin 時為圖片本身的副檔名）")},
      {"random-ext", 0, "", N_("每個分割檔案從副檔名清單隨機選擇副檔名")},
      {"scramble", 0, "", N_("加工分割檔案的資料（PLOVA分割）")},
      {"password-file", 0, "FILE", N_("密碼是 FILE 的第一行（代替 --password）")},
      {"comment", 0, "TEXT", N_("記錄在KPX檔案裡的附註")},
      {"subdirs", 0, "size:MB|count:N", N_("把分割檔案分配到最多 MB MByte 或 N 個檔案的子目錄")},
      {"subdir-format", 0, "0..5",
       N_("子目錄的命名格式：0/1/2 從0開始一/兩/三位數，3/4/5 從1開始（預設 0）")},
      {"crc-list", 0, "", N_("同時在KPX檔案旁邊輸出CRC檔")},
      {"html", 0, "", N_("同時輸出HTML檔")},
      {"embed", 0, "", N_("KPX檔埋入最後一個檔案")},
      {"chunked", 0, "", N_("以1 MiB為單位分段寫入分割檔案")},
      {"index-only", 0, "", N_("只輸出KPX檔案（與CRC檔），不輸出分割檔案")},
      {"recovery", 0, "PERCENT",
       N_("同時在KPX檔案旁邊製作分割檔案的PAR2修復資料，大小為分割檔案的 PERCENT（1..100）%（需要par2程式）")},
      {"sha256-list", 0, "", N_("在KPX檔案旁邊輸出 NAME.sha256（預設如此，為了舊的指令稿而保留）")},
      {"no-sha256-list", 0, "", N_("不要在KPX檔案旁邊輸出 NAME.sha256（分割檔案的SHA-256，每個工作都會用它檢查）")},
      {"plugin", 0, "NAME",
       N_("把每個分割檔案偽裝成外掛 NAME 的圖片（請參考 'plova-cli plugin list'）")},
      {"plugin-order", 0, "random|cycle",
       N_("使用 --plugin 時：隨機選擇圖片（預設）或依序使用")},
  };
  return options;
}

int RunSplit(Invocation& inv) {
  const ParsedArgs& args = inv.args;
  SplitRequest in;
  in.sourcePath = args.operands()[0];
  // Standard input is split from a copy named as the index will record it.
  StdinSource stdinCopy;
  if (in.sourcePath == "-") {
    if (std::string problem; !stdinCopy.Copy(args.Value("name").value_or(""), inv.host, problem)) {
      std::fputs(Tr("plova-cli: %1\n", MaskControls(problem).c_str()).c_str(), inv.err);
      return ExitFailed;
    }
    in.sourcePath = stdinCopy.path();
    // The private copy's path is none of the user's business. Assigned as a character: GCC 12
    // warns falsely (-Wrestrict) on a one-character literal assigned at -O2.
    in.sourceShown.assign(1, '-');
    if (!args.Has("index")) in.indexPath = ReplaceExtension(NamePart(in.sourcePath), ".KPX");
  } else if (args.Has("name")) {
    return UsageError(inv.err, Tr("--name 只用於 SOURCE -（標準輸入）"), kCommand);
  }
  if (in.indexPath.empty()) in.indexPath = args.Value("index").value_or(ReplaceExtension(in.sourcePath, ".KPX"));
  const std::string indexName = NamePart(in.indexPath);
  in.namePrefix =
      args.Value("prefix").value_or(indexName.substr(0, indexName.size() - ExtensionPart(indexName).size()));
  in.extensionPattern = ExtensionPatternArg(args.Value("ext").value_or("*.pdf"));
  in.folderLimitText = "30";
  in.folderLimitCaption = FolderLimitCaption::Capacity;

  SizeArgs sizes{"", "250", SizeUnit::KByte};
  if (std::string problem; !ReadSizeArgs(args, sizes, problem)) return UsageError(inv.err, problem, kCommand);
  in.smallestSizeText = sizes.from;
  in.largestSizeText = sizes.to;
  in.unit = sizes.unit;
  if (auto count = args.Value("count")) {
    if (!IsDigits(*count)) return UsageError(inv.err, Tr("--count 只接受整數"), kCommand);
    if (args.Has("size")) return UsageError(inv.err, Tr("--size 與 --count 不能同時指定"), kCommand);
    in.splitBy = SplitBy::Count;
    in.pieceCountText = *count;
  }
  if (auto naming = args.Value("naming")) {
    const std::optional<PieceNaming> choice = ChoiceOf<PieceNaming>(*naming, {"000", "aaa", "random", "0000"});
    if (!choice) return UsageError(inv.err, Tr("--naming 只接受 000、aaa、random 或 0000"), kCommand);
    in.naming = *choice;
  }
  SubdirArgs subdirs;
  if (std::string problem; !ReadSubdirArgs(args, subdirs, problem))
    return UsageError(inv.err, problem, kCommand);
  if (subdirs.given) {
    in.useSubfolders = true;
    in.folderLimit = subdirs.kind;
    in.folderLimitText = subdirs.limit;
    in.folderLimitCaption = subdirs.caption;
  }
  in.subfolderNaming = subdirs.format;
  if (int status = ExitOk; !TakePasswordArg(inv, kCommand, in.password, status)) return status;
  in.comment = args.Value("comment").value_or("");
  in.scramble = args.Has("scramble");
  in.randomExtension = args.Has("random-ext");
  in.writeCrcList = args.Has("crc-list");
  in.writeHtmlPages = args.Has("html");
  in.embedIndex = args.Has("embed");
  in.chunkedWrites = args.Has("chunked");
  SetExtrasRequest extras;
  if (auto percent = args.Value("recovery")) {
    if (!IsDigits(*percent) || std::stoll(*percent) < 1 || std::stoll(*percent) > 100) {
      return UsageError(inv.err, Tr("--recovery 只接受 1 到 100 的百分比"), kCommand);
    }
    extras.recoveryPercent = static_cast<int>(std::stoll(*percent));
  }
  const SplitMode mode = args.Has("index-only") ? SplitMode::IndexOnly : SplitMode::Full;
  // The list describes pieces: an index alone has none.
  extras.sha256List = !args.Has("no-sha256-list") && mode == SplitMode::Full;
  if (extras.recoveryPercent > 0 && mode == SplitMode::IndexOnly) {
    return UsageError(inv.err, Tr("--recovery 需要分割檔案：不能與 --index-only 一起使用"), kCommand);
  }

  // Read only: the program's data folder supplies html.def and the extension list.
  const std::string dataFolder = ProgramDataFolder();
  if (in.randomExtension) {
    const HistoryContext lists{dataFolder, false, nullptr};
    const auto entries = dataFolder.empty() ? std::nullopt : LoadHistoryEntries(lists, ExtensionListFile);
    in.extensionList = entries ? *entries : BuiltInExtensionPatterns();
  }
  // As at the window's start: the position in the list as it stands, then the list as its save
  // leaves it (blank entries gone, the typed pattern first), which is what the engine draws from.
  in.foundExtIndex = FindExtInList(in.extensionPattern, in.extensionList);
  if (in.randomExtension) PromoteHistoryText(in.extensionList, in.extensionPattern);

  const auto pluginName = args.Value("plugin");
  if (!pluginName && args.Has("plugin-order")) {
    return UsageError(inv.err, Tr("--plugin-order 需要 --plugin"), kCommand);
  }
  if (pluginName) {
    in.pluginName = *pluginName;
    in.fixedExtension = args.Has("ext");
    if (auto order = args.Value("plugin-order")) {
      const std::optional<size_t> choice = Choice(*order, {"random", "cycle"});
      if (!choice) return UsageError(inv.err, Tr("--plugin-order 只接受 random 或 cycle"), kCommand);
      in.randomPictures = *choice == 0;
    } else {
      in.randomPictures = true;
    }
    if (dataFolder.empty()) {
      std::fputs(Tr("plova-cli: 沒有可以讀取外掛 %1 的資料夾\n", ShownText(*pluginName).c_str()).c_str(), inv.err);
      return ExitFailed;
    }
  }

  RuntimeRandom runtimeRandom;
  SetRandom setRandom;
  // The report waits for what the command adds to it.
  HeldReports report(&inv.host);
  SplitContext ctx{report, runtimeRandom, setRandom, dataFolder, HtmlReseed::FromClock, {}};
  if (pluginName) ctx.pluginFolder = dataFolder + PluginFolderName;
  SplitOutputs out;
  const SplitOutcome outcome = RunSplitJob(mode, in, extras, ctx, out);
  if (inv.json) AddSplitFields(*inv.json, in.indexPath, out.pieces, out.piecePaths);
  // The engine's question does not name the folder it missed, and a script never saw it: the
  // report names it when that question was answered no, and only then (a source that would not
  // open is not about the folder).
  std::string folder = FolderPart(in.indexPath);
  if (folder.size() > 1) folder.pop_back();  // its "/"
  if (outcome == SplitOutcome::Failed && inv.host.Refused(Question::CreateSplitFolder) &&
      !inv.host.StopRequested()) {
    report.AddLine(Tr("資料夾 %1 不存在（-y 會建立它）", folder));
  }
  report.PassOn(inv.host);
  return outcome == SplitOutcome::Done ? ExitOk : ExitFailed;
}

}  // namespace plova::cli
