/*
 * Runs the command line program: it parses the arguments against a table of commands, runs the
 * chosen one and turns the outcome into an exit status. Main wraps Run, which catches nothing
 * itself, and checks at the end that standard output was written. Run collects options and
 * operands in a ParsedArgs, checks the operand count, then calls the command's function through
 * one ConsoleHost shared by all operands. The help printers and the parser read the same option
 * tables, so an option added there shows up in both. With --json the results are gathered first
 * and printed as one document.
 */
#include "cli/Cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli/Command.h"
#include "cli/ConsoleHost.h"
#include "cli/JsonOutput.h"
#include "platform/FailureCause.h"
#include "platform/TextCodec.h"
#include "platform/Catalogue.h"

namespace plova::cli {

namespace {

constexpr const char* ProgramName = "plova-cli";
constexpr const char* Version = "1.41";

// Options every command takes; they set up the console host.
const std::vector<OptionDef>& CommonOptions() {
  static const std::vector<OptionDef> options = {
      {"yes", 'y', "", N_("所有的詢問都回答「是」")},
      {"quiet", 'q', "", N_("只顯示錯誤與警告")},
      {"no-input", 0, "", N_("不從終端機讀取：詢問都回答「否」，也不輸入密碼")},
      {"password", 'p', "TEXT", N_("處理時需要的密碼")},
      {"help", 'h', "", N_("顯示這個說明")},
  };
  return options;
}

}  // namespace

const std::vector<Command>& Commands() {
  // The rows are positional. The two numbers are the least and the most operands, where -1 means
  // no upper limit. The vector is static because FindCommand hands out pointers into it.
  static const std::vector<Command> commands = {
      {"info", "PATH...", N_("顯示KPX檔案的內容"), {}, 1, -1, RunInfo, true, true, true},
      {"split", "SOURCE", N_("把檔案分割成分割檔案與KPX檔案"), SplitOptions(), 1, 1, RunSplit, false, false,
       true},
      {"check", "PATH...", N_("依照KPX檔案檢查每個分割檔案"), CheckOptions(), 1, -1, RunCheck, true, false,
       true},
      {"join", "PATH", N_("把分割檔案結合復原成原始檔案"), JoinOptions(), 1, 1, RunJoin, false, false, true},
      {"delete", "PATH", N_("刪除分割檔案"), DeleteOptions(), 1, 1, RunDelete},
      {"repair", "INDEX", N_("用PAR2修復資料修復損壞或遺失的分割檔案"), RepairOptions(), 1, 1, RunRepair},
      {"resplit", "INDEX SOURCE", N_("重新製作分割檔案"), ResplitOptions(), 2, 2, RunResplit},
      {"plugin", "ACTION [NAME] [PATH...]", N_("偽裝外掛：list；make NAME PATH...；extract NAME"),
       PluginOptions(), 1, -1, RunPlugin, false, true},
      {"urls", "REPORT URLLIST OUTPUT", N_("列出已儲存的檢查結果中錯誤分割檔案的下載URL"), {}, 3, 3,
       RunUrls},
  };
  return commands;
}

bool ParsedArgs::Has(std::string_view longName) const {
  return std::any_of(options_.begin(), options_.end(), [&](const auto& o) { return o.first == longName; });
}

std::optional<std::string> ParsedArgs::Value(std::string_view longName) const {
  // Searched from the back, so the last of repeated options wins: "-p a -p b" gives "b". An option
  // that was not given yields nullopt, which differs from the empty value of "--password=".
  for (auto it = options_.rbegin(); it != options_.rend(); ++it) {
    if (it->first == longName) return it->second;
  }
  return std::nullopt;
}

// Returns the usage status so that callers can report and leave in one statement. With an empty
// command the hint names the general help, otherwise that command's, as in "plova-cli split
// --help".
int UsageError(std::FILE* err, const std::string& message, std::string_view command) {
  // Appended piece by piece: GCC 12 at -O2 warns falsely (-Wrestrict) on literal + temporary.
  std::string help = ProgramName;
  if (!command.empty()) help.append(" ").append(command);
  help += " --help";
  std::fputs(Tr("%1: %2（請參考 '%3'）\n", ProgramName, message, help).c_str(), err);
  return ExitUsage;
}

namespace {

const Command* FindCommand(std::string_view name) {
  for (const Command& c : Commands()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

void PrintOptions(std::FILE* out, const std::vector<OptionDef>& options) {
  std::vector<std::string> left;
  // The first pass builds the left column and finds its width, the second prints. For the common
  // options "-p, --password TEXT" is the widest at 19 characters, and the help texts line up
  // behind it.
  size_t width = 0;
  for (const OptionDef& o : options) {
    // Four spaces stand in for a missing short name, as wide as "-y, ", so the long names stay in
    // one column.
    std::string s = o.shortName ? std::string("-") + o.shortName + ", " : "    ";
    s.append("--").append(o.longName);
    if (!o.valueName.empty()) s.append(" ").append(o.valueName);
    width = std::max(width, s.size());
    left.push_back(std::move(s));
  }
  for (size_t i = 0; i < options.size(); ++i) {
    std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), left[i].c_str(),
                 Tr(std::string(options[i].help).c_str()).c_str());
  }
}

void PrintHelp(std::FILE* out) {
  std::fputs(Tr("用法：%1 [OPTIONS] COMMAND [ARGUMENTS]\n\n把檔案分割成分割檔案與KPX檔案，並檢查、結合分割檔案。\n\n命令：\n",
                ProgramName)
                 .c_str(),
             out);
  size_t width = 0;
  // The extra 1 is the space between the name and its operands; the plugin row is the widest with
  // 6 + 1 + 23 = 30.
  for (const Command& c : Commands()) width = std::max(width, c.name.size() + 1 + c.operands.size());
  for (const Command& c : Commands()) {
    std::string left = std::string(c.name) + " " + std::string(c.operands);
    std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), left.c_str(), Tr(std::string(c.summary).c_str()).c_str());
  }
  std::fputs(Tr("\n選項：\n").c_str(), out);
  std::vector<OptionDef> options = CommonOptions();
  // Listed here and not in CommonOptions because Run handles --version itself, and only before a
  // command name.
  options.push_back({"version", 0, "", N_("顯示版本")});
  PrintOptions(out, options);
  std::fputs(Tr("\n'%1 COMMAND --help' 顯示各命令自己的選項。\n"
                "結束狀態：0 完成，1 處理失敗（顯示了錯誤或警告），2 用法錯誤\n",
                ProgramName)
                 .c_str(),
             out);
}

// A command's own options, --json among them when it takes it.
std::vector<OptionDef> OwnOptions(const Command& c) {
  // A copy, so that adding --json leaves the command table as it is. Run and PrintCommandHelp both
  // take their options from here.
  std::vector<OptionDef> options = c.options;
  if (c.json) options.push_back({"json", 0, "", N_("改為在標準輸出印出一份JSON文件（請參考 plova-cli(1)）")});
  return options;
}

void PrintCommandHelp(std::FILE* out, const Command& c) {
  std::fputs(Tr("用法：%1 %2 [OPTIONS] %3\n\n%4\n\n選項：\n", ProgramName, std::string(c.name),
                std::string(c.operands), Tr(std::string(c.summary).c_str()))
                 .c_str(),
             out);
  std::vector<OptionDef> options = OwnOptions(c);
  options.insert(options.end(), CommonOptions().begin(), CommonOptions().end());
  PrintOptions(out, options);
}

const OptionDef* FindLong(const std::vector<OptionDef>& defs, std::string_view name) {
  for (const OptionDef& o : defs) {
    if (o.longName == name) return &o;
  }
  return nullptr;
}

const OptionDef* FindShort(const std::vector<OptionDef>& defs, char name) {
  for (const OptionDef& o : defs) {
    // Options without a short name hold 0 there. That never matches, since a character taken from
    // an argument string is not NUL.
    if (o.shortName == name) return &o;
  }
  return nullptr;
}

int Run(int argc, char** argv, std::FILE* out, std::FILE* err) {
  // The program name is skipped; with argc 0 both ends of the range coincide and the list is
  // empty.
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);

  // Options before the command name are the common ones; after it, the command's own as well.
  const Command* command = nullptr;
  // Starts with the common options and grows once the command is known. A command's own option
  // placed before its name is therefore refused as unknown.
  std::vector<OptionDef> defs = CommonOptions();
  ParsedArgs parsed;
  bool optionsEnded = false;
  std::string commandName;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is shorter than two characters and counts as an operand, as does everything after
    // "--".
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      if (!command) {
        // "help" is a word of its own only before the command; after it, "help" is an ordinary
        // operand.
        if (a == "help" && !optionsEnded) {
          parsed.Add("help", "");
          continue;
        }
        command = FindCommand(a);
        if (!command) return UsageError(err, Tr("不明的命令 '%1'", a));
        commandName = a;
        const std::vector<OptionDef> own = OwnOptions(*command);
        defs.insert(defs.end(), own.begin(), own.end());
      } else {
        parsed.AddOperand(a);
      }
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a == "--version" && !command) {
      std::fprintf(out, "%s %s\n", ProgramName, Version);
      return ExitOk;
    }
    if (a.compare(0, 2, "--") == 0) {
      size_t eq = a.find('=');
      // In "--password=abc" the "=" is at index 10, so the name is the 8 characters from index 2
      // and the value starts at index 11.
      std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const OptionDef* def = FindLong(defs, name);
      if (!def) return UsageError(err, Tr("不明的選項 '--%1'", name), commandName);
      if (def->valueName.empty()) {
        if (eq != std::string::npos) {
          return UsageError(err, Tr("選項 '--%1' 不接受值", name), commandName);
        }
        parsed.Add(def->longName, "");
      } else if (eq != std::string::npos) {
        parsed.Add(def->longName, a.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even with a leading dash, and the
        // increment keeps the loop from reading it again.
        parsed.Add(def->longName, args[++i]);
      } else {
        return UsageError(err, Tr("選項 '--%1' 需要值", name), commandName);
      }
      continue;
    }
    // One or more short options: "-yq", "-p TEXT", "-pTEXT".
    for (size_t k = 1; k < a.size(); ++k) {
      const OptionDef* def = FindShort(defs, a[k]);
      if (!def) return UsageError(err, Tr("不明的選項 '-%1'", std::string(1, a[k])), commandName);
      if (def->valueName.empty()) {
        parsed.Add(def->longName, "");
        continue;
      }
      // The rest of the argument is the value, so an option with a value ends the group: "-yp
      // TEXT" sets yes and takes TEXT, while "-py" gives the value "y".
      if (k + 1 < a.size()) {
        parsed.Add(def->longName, a.substr(k + 1));
      } else if (i + 1 < args.size()) {
        parsed.Add(def->longName, args[++i]);
      } else {
        return UsageError(err, Tr("選項 '-%1' 需要值", std::string(1, a[k])), commandName);
      }
      break;
    }
  }

  // Comes before the operand checks, so "split --help" works without a SOURCE. Errors found while
  // parsing have already returned by now.
  if (parsed.Has("help")) {
    // "help info" and "info --help" alike.
    if (!command && !parsed.operands().empty()) command = FindCommand(parsed.operands()[0]);
    if (command) {
      PrintCommandHelp(out, *command);
    } else {
      PrintHelp(out);
    }
    return ExitOk;
  }
  if (!command) return UsageError(err, Tr("沒有指定命令"));
  int count = static_cast<int>(parsed.operands().size());
  if (count < command->minOperands) {
    std::string_view missing = command->operands;
    // Only a trailing "..." is cut, so "PATH..." is reported as "PATH".
    if (missing.ends_with("...")) missing.remove_suffix(3);
    return UsageError(err, Tr("缺少 %1", std::string(missing)), commandName);
  }
  if (command->maxOperands >= 0 && count > command->maxOperands) {
    // Operands count from 0, so the one at index maxOperands is the first too many: for "split a
    // b" that is "b".
    return UsageError(err, Tr("多餘的參數 '%1'", parsed.operands()[command->maxOperands]),
                      commandName);
  }

  // These options take a single PATH, so they are refused before any operand is processed.
  if (command->eachOperand && count > 1) {
    for (std::string_view single : {"save-report", "name"}) {
      if (parsed.Has(single)) return UsageError(err, Tr("--%1 只接受一個 PATH", std::string(single)), commandName);
    }
  }

  ConsoleOptions options;
  options.assumeYes = parsed.Has("yes");
  options.quiet = parsed.Has("quiet");
  options.noInput = parsed.Has("no-input");
  options.password = parsed.Value("password");
  const bool json = parsed.Has("json");
  options.json = json;
  // The options are moved into the host and must not be read afterwards; the code below uses json
  // and parsed instead.
  ConsoleHost host(std::move(options), out, err);
  // With --json the command's lines are never printed: the document stands in for them.
  const bool quiet = json || (parsed.Has("quiet") && !command->answers);
  std::FILE* commandOut = host.CommandOutput(quiet);
  std::vector<std::string> results;
  // One result of the document: the operand, its status, its reports and the command's fields.
  auto runOne = [&](const ParsedArgs& args, const std::string& operand) {
    JsonObject fields;
    // The command gets a place for its fields only with --json; otherwise the pointer is null.
    Invocation inv{args, host, commandOut, err, json ? &fields : nullptr};
    int status = command->run(inv);
    // A usage error adds no result, and document prints nothing for that status either.
    if (json && status != ExitUsage) {
      host.DropHeldOutput();
      // Replaced before the result is stored, so the "exit" in the document agrees with the status
      // finish returns.
      status = host.Interrupted() ? ExitInterrupted : status;
      results.push_back(JsonObject()
                            .AddText("path", operand)
                            .AddNumber("exit", status)
                            .AddJson("reports", host.TakeReportsJson())
                            .Append(fields)
                            .Text());
    }
    return status;
  };
  auto document = [&](int status) {
    if (json && status != ExitUsage) {
      std::fprintf(out, "%s\n", JsonObject()
                                    .AddNumber("version", JsonVersion)
                                    .AddText("command", commandName)
                                    .AddJson("results", JsonArray(results))
                                    .Text()
                                    .c_str());
    }
    return status;
  };
  // Quiet: a command's lines are printed only when it did not succeed (never with --json).
  auto finish = [&](int status) {
    if (status == ExitOk || json) {
      host.DropHeldOutput();
    } else {
      host.ReleaseHeldOutput();
    }
    return host.Interrupted() ? ExitInterrupted : status;
  };
  if (!command->eachOperand) {
    return document(finish(runOne(parsed, parsed.operands().empty() ? "" : parsed.operands()[0])));
  }
  // Each operand in turn, under a heading when there are several; the worst status counts.
  int status = ExitOk;
  for (size_t i = 0; i < parsed.operands().size(); ++i) {
    const std::string& operand = parsed.operands()[i];
    // Written to the command's own output and not to out, so the heading is held, dropped or
    // released together with the lines below it.
    if (count > 1) std::fprintf(commandOut, "%s==> %s <==\n", i ? "\n" : "", MaskControls(operand).c_str());
    const int result = finish(runOne(parsed.WithOperands({operand}), operand));
    // An interruption or a usage error ends the run and skips the remaining operands. A plain
    // failure does not: statuses 0, 1, 0 go through all three and give 1.
    if (result == ExitInterrupted || result == ExitUsage) return document(result);
    status = std::max(status, result);
  }
  return document(status);
}

}  // namespace

int Main(int argc, char** argv) {
  // Starts as a failure, so an exception that keeps Run from returning leaves the right status
  // behind.
  int status = ExitFailed;
  // An escaping exception (no memory, say) is a failure like any other, not an abort.
  try {
    status = Run(argc, argv, stdout, stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, e.what());
  } catch (...) {
    std::fputs(Tr("%1: 發生了預期外的錯誤\n", ProgramName).c_str(), stderr);
  }
  // What a command printed counts only when it reached its destination.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs(Tr("%1: 無法寫出輸出：%2\n", ProgramName, ReasonText(errno)).c_str(), stderr);
    // Only a success is turned into a failure; a usage or interruption status is kept.
    if (status == ExitOk) status = ExitFailed;
  }
  std::fflush(stderr);
  return status;
}

}  // namespace plova::cli
