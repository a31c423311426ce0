#pragma once
// plova-cli's subcommands. A command is one function taking an Invocation plus one entry in the
// table of Cli.cpp (name, operands, summary, its own options); parsing, --help and usage errors
// are handled here for all of them.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ConsoleHost.h"
#include "cli/JsonOutput.h"
#include "join/JoinTypes.h"
#include "platform/Catalogue.h"
#include "split/SplitPlain.h"

namespace plova::cli {

// Exit statuses of every command.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;  // the job ended with an error or warning
inline constexpr int ExitUsage = 2;   // the command line is wrong
inline constexpr int ExitInterrupted = 130;  // Ctrl-C stopped the job (128 + SIGINT)

struct OptionDef {
  std::string_view longName;   // without the leading "--"
  char shortName = 0;          // 0: none
  std::string_view valueName;  // empty for a flag; else the option takes a value, named so in --help
  std::string_view help;
};

// The options and operands of one command line, after parsing against the defs.
class ParsedArgs {
 public:
  bool Has(std::string_view longName) const;
  // The value of the option's last occurrence, nullopt when it is absent.
  std::optional<std::string> Value(std::string_view longName) const;
  const std::vector<std::string>& operands() const { return operands_; }
  // The same options with other operands.
  ParsedArgs WithOperands(std::vector<std::string> operands) const {
    ParsedArgs copy = *this;
    copy.operands_ = std::move(operands);
    return copy;
  }

  void Add(std::string_view longName, std::string value) {
    options_.emplace_back(longName, std::move(value));
  }
  void AddOperand(std::string operand) { operands_.push_back(std::move(operand)); }

 private:
  std::vector<std::pair<std::string, std::string>> options_;
  std::vector<std::string> operands_;
};

struct Invocation {
  const ParsedArgs& args;
  ConsoleHost& host;
  std::FILE* out;  // what the command prints (not its report)
  std::FILE* err;
  JsonObject* json = nullptr;  // with --json: the command's own fields of its result (JsonOutput.h)
};

struct Command {
  std::string_view name;
  std::string_view operands;  // as shown in the usage line, e.g. "PATH"
  std::string_view summary;
  std::vector<OptionDef> options;  // this command's own, besides the common ones
  int minOperands = 0;
  int maxOperands = 0;  // -1: any number
  int (*run)(Invocation&) = nullptr;
  bool eachOperand = false;  // run once per operand, each as a job of its own
  bool answers = false;      // prints what the user asked to see: --quiet leaves its output alone
  bool json = false;         // takes --json
};

// The command table.
const std::vector<Command>& Commands();

// Prints "plova-cli: message (see 'plova-cli [command] --help')" on err; returns ExitUsage.
int UsageError(std::FILE* err, const std::string& message, std::string_view command = {});

// Option values the commands share (CommandArgs.cpp).

// One to 18 decimal digits: a whole number that fits an int64 (and a box of the window).
bool IsDigits(const std::string& text);
// The index of value among choices, nullopt when it is none of them.
std::optional<size_t> Choice(const std::string& value, const std::vector<std::string>& choices);
// The same as an enumerator of E, whose values the choices list in order from 0.
template <class E>
std::optional<E> ChoiceOf(const std::string& value, const std::vector<std::string>& choices) {
  const std::optional<size_t> index = Choice(value, choices);
  if (!index) return std::nullopt;
  return static_cast<E>(*index);
}

// The piece search --depth names: 0, 1, 2 or all; nullopt for another value, which is a usage
// error with DepthUsage.
inline std::optional<PieceSearch> DepthChoice(const std::string& value) {
  return ChoiceOf<PieceSearch>(value, {"0", "1", "2", "all"});
}
inline constexpr char DepthUsage[] = N_("--depth 只接受 0、1、2 或 all");

// Where a command's password comes from: --password's text or the first line of the file that
// --password-file names (at most 64 KiB of it is read).
enum class PasswordArg {
  Given,       // password is set; "" when neither option is there
  BothGiven,   // the two options exclude each other (see PasswordOptionsExclusive)
  Unreadable,  // the --password-file file cannot be read
};
PasswordArg ReadPasswordArg(const ParsedArgs& args, std::string& password);
inline constexpr char PasswordOptionsExclusive[] = N_("--password 與 --password-file 不能同時指定");
// ReadPasswordArg with its two refusals made: both options given is a usage error, a file that
// cannot be read a failed job (the file is named right). False with status set in either case.
bool TakePasswordArg(Invocation& inv, std::string_view command, std::string& password, int& status);

// --size FROM[-TO] and --unit B|K|M|G of split. Each size is a whole number in the unit, or one
// with a suffix as coreutils reads it: K, M, G (or KiB, MiB, GiB) count 1024s, KB, MB, GB 1000s.
// A suffix or the unit G gives the engine the sizes in Byte; otherwise they pass as typed.
struct SizeArgs {
  std::string from;  // the smallest and largest size, as the engine's boxes take them
  std::string to;
  SizeUnit unit = SizeUnit::KByte;
};
// False with the usage message in problem; sizes are left as they were without --size.
bool ReadSizeArgs(const ParsedArgs& args, SizeArgs& sizes, std::string& problem);

// --ext's value as an extension pattern: "pdf" and ".pdf" mean "*.pdf"; a value with a wildcard
// is a pattern already.
std::string ExtensionPatternArg(const std::string& value);

// --subdirs size:MB|count:N and --subdir-format 0..5, the subfolder rule of split and resplit.
struct SubdirArgs {
  bool given = false;  // --subdirs is there
  FolderLimit kind = FolderLimit::Size;
  std::string limit;                                          // the digits after the colon
  FolderLimitCaption caption = FolderLimitCaption::Capacity;  // the window's caption for that kind
  SubfolderNaming format = SubfolderNaming::Digits1From0;   // --subdir-format's choice
};
// False with the usage message in problem.
bool ReadSubdirArgs(const ParsedArgs& args, SubdirArgs& subdirs, std::string& problem);

// The commands, each in its own file.
int RunInfo(Invocation& inv);
// plova-cli split SOURCE and its options (SplitCommand.cpp).
int RunSplit(Invocation& inv);
const std::vector<OptionDef>& SplitOptions();
// plova-cli check, join and delete PATH and their options (JoinCommands.cpp).
int RunCheck(Invocation& inv);
int RunJoin(Invocation& inv);
int RunDelete(Invocation& inv);
int RunUrls(Invocation& inv);
const std::vector<OptionDef>& CheckOptions();
const std::vector<OptionDef>& JoinOptions();
const std::vector<OptionDef>& DeleteOptions();
// plova-cli plugin list|make|extract and their options (PluginCommand.cpp).
int RunPlugin(Invocation& inv);
const std::vector<OptionDef>& PluginOptions();
int RunRepair(Invocation& inv);  // plova-cli repair INDEX and its options (RepairCommand.cpp)
const std::vector<OptionDef>& RepairOptions();
// plova-cli resplit INDEX SOURCE and its options (ResplitCommand.cpp).
int RunResplit(Invocation& inv);
const std::vector<OptionDef>& ResplitOptions();

}  // namespace plova::cli
