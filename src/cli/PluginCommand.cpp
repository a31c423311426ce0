// plova-cli plugin ACTION: the disguise plugins of the data folder's plugin folder. `list` shows
// the settings tab's catalogue, `make` is the plugin editor's save, `extract` the settings tab's
// 取出資料. PLOVA_DATA_DIR names the data folder as for the window.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "job/HeldReports.h"
#include "platform/DataFolder.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"
#include "plugin/PluginEditing.h"
#include "plugin/PluginPictures.h"
#include "platform/Catalogue.h"

namespace plova::cli {

namespace {

constexpr char kCommand[] = "plugin";

std::string PluginFolder() { return DataFilePath(ProgramDataFolder(), PluginFolderName); }

// Why ReadPluginRow left a file out of the catalogue.
const char* RowFault(PluginRowResult result) {
  switch (result) {
    case PluginRowResult::CannotOpen:
      return N_("無法開啟");
    case PluginRowResult::ShortHeader:
      return N_("比16位元組的檔頭還短");
    case PluginRowResult::WrongMagic:
      return N_("沒有「KPG」標記");
    case PluginRowResult::NoCommentLength:
      return N_("在附註長度之前就結束了");
    case PluginRowResult::ShortComment:
    case PluginRowResult::Read:
      break;
  }
  return N_("在附註中間就結束了");
}

// One line per plugin, the catalogue's four columns separated by tabs (no cell holds a control
// character); a file the catalogue leaves out is named on stderr.
int ListPlugins(Invocation& inv) {
  const std::string folder = PluginFolder();
  for (const std::string& file : ListPluginFiles(folder)) {
    const PluginRow row = ReadPluginRow(JoinPath(folder, file));
    if (row.result != PluginRowResult::Read) {
      std::fputs(Tr("plova-cli: %1：略過，%2\n", ShownText(file).c_str(), Tr(RowFault(row.result))).c_str(), inv.err);
      continue;
    }
    const auto cells = PluginRowCells(row);
    std::fprintf(inv.out, "%s\t%s\t%s\t%s\n", cells[0].c_str(), cells[1].c_str(), cells[2].c_str(),
                 cells[3].c_str());
  }
  return ExitOk;
}

int MakePlugin(Invocation& inv) {
  const std::vector<std::string>& operands = inv.args.operands();
  if (operands.size() < 2) return UsageError(inv.err, Tr("缺少 NAME"), kCommand);
  if (operands.size() < 3) return UsageError(inv.err, Tr("缺少 PATH"), kCommand);
  // Like a drop onto the editor, but a path that names nothing is a mistake worth telling.
  std::vector<std::string> pictures;
  for (size_t i = 2; i < operands.size(); ++i) {
    const std::string& path = operands[i];
    if (!FileExists(path) && !IsDirectory(path)) {
      std::fputs(Tr("plova-cli: %1：沒有這個檔案或資料夾\n", MaskControls(path).c_str()).c_str(), inv.err);
      return ExitFailed;
    }
    AddDroppedPath(path, !inv.args.Has("all-types"), pictures);
  }
  const PluginMakeResult made =
      MakePlugin({PluginFolder(), operands[1], inv.args.Value("comment").value_or(""), pictures}, inv.host);
  if (made.outcome == PluginSaveResult::Declined) {
    std::fputs(Tr("plova-cli: %1 已經存在，保持原樣（請回答「是」，或指定 -y）\n", ShownText(made.target).c_str()).c_str(), inv.err);
    return ExitFailed;
  }
  return made.outcome == PluginSaveResult::Saved ? ExitOk : ExitFailed;
}

int ExtractPlugin(Invocation& inv) {
  const std::vector<std::string>& operands = inv.args.operands();
  if (operands.size() < 2) return UsageError(inv.err, Tr("缺少 NAME"), kCommand);
  PluginExtractRequest in;
  in.pluginFolder = PluginFolder();
  in.pluginName = operands[1];
  in.folder = inv.args.Value("dest").value_or(".");
  in.pictureWritten = [&inv](const std::string& path) { std::fprintf(inv.out, "%s\n", ShownText(path).c_str()); };
  // --dest (or the current folder) is the user's answer to where the pictures go.
  struct ExtractHost final : HeldReports {
    using HeldReports::HeldReports;
    bool AskYesNo(Question question, const std::string& text, const std::string& caption) override {
      return question == Question::ExtractPictures || HeldReports::AskYesNo(question, text, caption);
    }
  } host(&inv.host);
  const PluginExtractOutcome outcome = ExtractPluginPictures(in, host);
  host.PassOn(inv.host);
  return outcome == PluginExtractOutcome::Done ? ExitOk : ExitFailed;
}

}  // namespace

const std::vector<OptionDef>& PluginOptions() {
  static const std::vector<OptionDef> options = {
      {"comment", 0, "TEXT", N_("make：外掛的附註（必須指定）")},
      {"all-types", 0, "", N_("make：使用所有的檔案，不只 .jpg、.png 與 .gif")},
      {"dest", 0, "DIR", N_("extract：輸出圖片的資料夾（預設：現在的資料夾）")},
  };
  return options;
}

int RunPlugin(Invocation& inv) {
  const std::string& action = inv.args.operands()[0];
  const bool make = action == "make";
  const bool extract = action == "extract";
  if (!make && !extract && action != "list") {
    return UsageError(inv.err, Tr("不明的動作 '%1'（list、make 或 extract）", action), kCommand);
  }
  // An option of another action is a mistake, not something to ignore.
  for (const char* option : {"comment", "all-types"}) {
    if (!make && inv.args.Has(option)) {
      return UsageError(inv.err, Tr("--%1 是 'plugin make' 的選項", option), kCommand);
    }
  }
  if (!extract && inv.args.Has("dest")) {
    return UsageError(inv.err, Tr("--dest 是 'plugin extract' 的選項"), kCommand);
  }
  const size_t most = make ? SIZE_MAX : extract ? 2 : 1;
  if (inv.args.operands().size() > most) {
    return UsageError(inv.err, Tr("多餘的參數 '%1'", inv.args.operands()[most]), kCommand);
  }
  if (make) return MakePlugin(inv);
  if (extract) return ExtractPlugin(inv);
  return ListPlugins(inv);
}

}  // namespace plova::cli
