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
#include "platform/DataFolder.h"
#include "platform/HistoryList.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"
#include "split/SetExtras.h"
#include "split/SplitPlain.h"

namespace plova::cli {

namespace {

constexpr char kCommand[] = "split";

}  // namespace

const std::vector<OptionDef>& SplitOptions() {
  static const std::vector<OptionDef> options = {
      {"index", 'o', "PATH", "the KPX index to write (default: SOURCE with the extension .KPX)"},
      {"name", 0, "NAME",
       "with SOURCE -: the source name the index records (default stdin); an existing file NAME also "
       "gives its time (default: now)"},
      {"size", 's', "FROM[-TO]",
       "piece size range in the unit, or with a suffix K, M, G (KiB, MiB, GiB; KB, MB, GB: 1000s) "
       "(default 250; N alone: exactly N; below 2 GiB); a SOURCE of 2 GiB or more gets a large-set index"},
      {"unit", 'u', "B|K|M|G", "unit of --size: Byte, KByte, MByte or GByte (default K)"},
      {"count", 'n', "N", "cut into N pieces of equal size instead"},
      {"naming", 0, "000|aaa|random|0000", "piece names (default 000)"},
      {"prefix", 0, "TEXT", "name prefix of every piece (default: the index's name without extension)"},
      {"ext", 0, "PATTERN",
       "piece extension, e.g. *.pdf, or pdf or .pdf for *.pdf (default *.pdf; with --plugin: the picture's own)"},
      {"random-ext", 0, "", "a random extension per piece from the extension list"},
      {"scramble", 0, "", "scramble the pieces' data"},
      {"password-file", 0, "FILE", "the password is the first line of FILE (instead of --password)"},
      {"comment", 0, "TEXT", "comment stored in the index"},
      {"subdirs", 0, "size:MB|count:N", "spread the pieces over subfolders of at most MB MByte or N pieces"},
      {"subdir-format", 0, "0..5",
       "subfolder names: 0/1/2 from 0 with 1/2/3 digits, 3/4/5 from 1 (default 0)"},
      {"crc-list", 0, "", "also write a CRC list beside the index"},
      {"html", 0, "", "also write HTML index pages"},
      {"embed", 0, "", "embed the index into the last piece"},
      {"chunked", 0, "", "write the pieces in 1 MiB chunks"},
      {"index-only", 0, "", "write the index (and CRC list) alone, no pieces"},
      {"recovery", 0, "PERCENT",
       "also write PAR2 recovery files for the pieces beside the index, PERCENT (1..100) of their size "
       "(needs the par2 program)"},
      {"sha256-list", 0, "", "also write NAME.sha256 beside the index: the pieces' and the source's SHA-256"},
      {"plugin", 0, "NAME",
       "disguise every piece as a picture of the plugin NAME (see 'plova-cli plugin list')"},
      {"plugin-order", 0, "random|cycle",
       "with --plugin: pictures drawn at random (default) or taken in turn"},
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
      std::fprintf(inv.err, "plova-cli: %s\n", MaskControls(problem).c_str());
      return ExitFailed;
    }
    in.sourcePath = stdinCopy.path();
    if (!args.Has("index")) in.indexPath = ReplaceExtension(NamePart(in.sourcePath), ".KPX");
  } else if (args.Has("name")) {
    return UsageError(inv.err, "--name is for SOURCE - (standard input)", kCommand);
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
    if (!IsDigits(*count)) return UsageError(inv.err, "--count takes a whole number", kCommand);
    if (args.Has("size")) return UsageError(inv.err, "--size and --count exclude each other", kCommand);
    in.splitBy = SplitBy::Count;
    in.pieceCountText = *count;
  }
  if (auto naming = args.Value("naming")) {
    const int choice = Choice(*naming, {"000", "aaa", "random", "0000"});
    if (choice < 0) return UsageError(inv.err, "--naming takes 000, aaa, random or 0000", kCommand);
    in.naming = static_cast<PieceNaming>(choice);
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
      return UsageError(inv.err, "--recovery takes a percentage from 1 to 100", kCommand);
    }
    extras.recoveryPercent = static_cast<int>(std::stoll(*percent));
  }
  extras.sha256List = args.Has("sha256-list");
  const SplitMode mode = args.Has("index-only") ? SplitMode::IndexOnly : SplitMode::Full;
  if (extras.any() && mode == SplitMode::IndexOnly) {
    return UsageError(inv.err, "--recovery and --sha256-list need the pieces: not with --index-only",
                      kCommand);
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
    return UsageError(inv.err, "--plugin-order needs --plugin", kCommand);
  }
  LoadedPlugin plugin;
  if (pluginName) {
    in.pluginName = *pluginName;
    in.fixedExtension = args.Has("ext");
    if (auto order = args.Value("plugin-order")) {
      const int choice = Choice(*order, {"random", "cycle"});
      if (choice < 0) return UsageError(inv.err, "--plugin-order takes random or cycle", kCommand);
      in.randomPictures = choice == 0;
    } else {
      in.randomPictures = true;
    }
    if (dataFolder.empty()) {
      std::fprintf(inv.err, "plova-cli: no data folder to take the plugin %s from\n",
                   ShownText(*pluginName).c_str());
      return ExitFailed;
    }
    PluginLoad load = LoadListedPlugin(dataFolder + PluginFolderName, *pluginName);
    if (!load.ok()) {
      std::fprintf(inv.err, "plova-cli: %s\n", load.message.c_str());
      return ExitFailed;
    }
    plugin = std::move(load.plugin);
  }

  RuntimeRandom runtimeRandom;
  SetRandom setRandom;
  SplitContext ctx{inv.host, runtimeRandom, setRandom, dataFolder, HtmlReseed::FromClock, {}};
  if (pluginName) ctx.plugin = &plugin;
  SplitOutputs out;
  const SplitOutcome outcome = RunSplitJob(mode, in, extras, ctx, out);
  if (inv.json) AddSplitFields(*inv.json, in.indexPath, out.pieces, out.piecePaths);
  // The engine's question does not name the folder it missed, and a script never saw it.
  std::string folder = FolderPart(in.indexPath);
  if (folder.size() > 1) folder.pop_back();  // its "/"
  // A stopped run took away the folder it made: no hint then.
  if (outcome == SplitOutcome::Failed && !folder.empty() && !IsDirectory(folder) && !inv.host.StopRequested()) {
    std::fprintf(inv.err, "plova-cli: the folder %s does not exist (-y makes it)\n", MaskControls(folder).c_str());
  }
  return outcome == SplitOutcome::Done ? ExitOk : ExitFailed;
}

}  // namespace plova::cli
