// The option values several commands read the same way.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "format/PiecePlanning.h"
#include "platform/FileUtil.h"
#include "platform/TextCodec.h"
#include "platform/Catalogue.h"

namespace plova::cli {

// Checks option strings and turns them into the values commands work with. Whole numbers go
// through IsDigits and fixed word lists through Choice, and the size and subfolder readers are
// built on both. Those two readers return false with a usage message in problem and leave printing
// to the caller, while TakePasswordArg prints its refusal itself and sets the exit status. The
// limit of 18 digits keeps an accepted number below 10^18, so the std::stoll in ReadOneSize stays
// in range.
bool IsDigits(const std::string& text) {
  return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The match is exact and case-sensitive. The order of choices matters, because callers use the
// index as an enumerator or a table position.
std::optional<size_t> Choice(const std::string& value, const std::vector<std::string>& choices) {
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == value) return i;
  }
  return std::nullopt;
}

PasswordArg ReadPasswordArg(const ParsedArgs& args, std::string& password) {
  const std::optional<std::string> file = args.Value("password-file");
  if (!file) {
    password = args.Value("password").value_or("");
    return PasswordArg::Given;
  }
  if (args.Has("password")) return PasswordArg::BothGiven;
  std::string bytes;
  if (!ReadWholeFile(*file, bytes, 1 << 16)) return PasswordArg::Unreadable;
  // Cutting at either character handles CRLF files too. Without a line break find_first_of gives
  // npos and the whole text is the password; an empty first line gives "".
  password = bytes.substr(0, bytes.find_first_of("\r\n"));
  return PasswordArg::Given;
}

bool TakePasswordArg(Invocation& inv, std::string_view command, std::string& password, int& status) {
  switch (ReadPasswordArg(inv.args, password)) {
    case PasswordArg::Given:
      return true;
    case PasswordArg::BothGiven:
      status = UsageError(inv.err, Tr(PasswordOptionsExclusive), command);
      return false;
    case PasswordArg::Unreadable:
      // Only Unreadable gets past the switch. It is returned only when --password-file was given,
      // so the Value dereferenced below is present.
      break;
  }
  std::fputs(Tr("plova-cli: 無法讀取密碼檔案 %1\n", ShownText(*inv.args.Value("password-file")).c_str()).c_str(), inv.err);
  status = ExitFailed;
  return false;
}

namespace {

// One size of --size: digits with an optional suffix, in bytes when scaled (a suffix, or the
// unit G). False for anything else or beyond what an int64 holds.
bool ReadOneSize(const std::string& text, int64_t unitFactor, bool scale, std::string& value) {
  // "10M" gives digits = 2, number "10" and suffix "M". For digits alone this is npos, so number
  // takes the whole text; text that starts with another character leaves number empty, which
  // IsDigits refuses.
  const size_t digits = text.find_first_not_of("0123456789");
  const std::string number = text.substr(0, digits);
  if (!IsDigits(number)) return false;
  const std::string suffix = digits == std::string::npos ? "" : text.substr(digits);
  if (suffix.empty() && !scale) {
    value = number;
    return true;
  }
  int64_t factor = unitFactor;
  if (!suffix.empty()) {
    const std::optional<size_t> scaleIndex =
        Choice(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(suffix[0])))), {"K", "M", "G"});
    const std::string rest = suffix.substr(1);
    // Only the first letter may be in either case: "5kB" is 5000, but "5kb" gives base 0 and is
    // refused.
    const int base = rest.empty() || rest == "iB" ? 1024 : rest == "B" ? 1000 : 0;
    if (!scaleIndex || base == 0) return false;
    factor = 1;
    // Index 0 multiplies once, index 2 three times: "M" gives 1024 * 1024, "MB" 1000 * 1000.
    for (size_t i = 0; i <= *scaleIndex; ++i) factor *= base;
  }
  const int64_t n = std::stoll(number);
  // Dividing first avoids the overflow it tests for: with K, 9007199254740991 passes and
  // 9007199254740992 is refused.
  if (n > INT64_MAX / factor) return false;
  value = std::to_string(n * factor);
  return true;
}

}  // namespace

bool ReadSizeArgs(const ParsedArgs& args, SizeArgs& sizes, std::string& problem) {
  int64_t unitFactor = SizeUnits[static_cast<int>(sizes.unit)];
  bool scale = false;
  if (auto unit = args.Value("unit")) {
    const std::optional<size_t> choice = Choice(*unit, {"B", "K", "M", "G"});
    if (!choice) {
      problem = Tr("--unit 只接受 B、K、M 或 G");
      return false;
    }
    scale = *choice == 3;  // the engine has no GByte: such sizes go to it in Byte
    if (!scale) sizes.unit = static_cast<SizeUnit>(*choice);
    // Used only for a size without a suffix once scale is set: "--unit G --size 2" becomes
    // 2147483648 in Byte.
    unitFactor = scale ? int64_t{1} << 30 : SizeUnits[*choice];
  }
  std::string from = sizes.from;
  std::string to = sizes.to;
  if (auto size = args.Value("size")) {
    const size_t dash = size->find('-');
    // Split at the first dash; a second one stays in to, where it is refused as a suffix. A single
    // size serves as both ends.
    from = size->substr(0, dash);
    to = dash == std::string::npos ? from : size->substr(dash + 1);
    // A suffix on either side takes both to Byte: "5M-10" reads as 5 MiB to 10 of the unit.
    scale = scale || from.find_first_not_of("0123456789") != std::string::npos ||
            to.find_first_not_of("0123456789") != std::string::npos;
  }
  // The default has no smallest size; "-5" and "5-" given have an empty one, which is no size.
  const bool keepEmptyFrom = !args.Has("size") && from.empty();
  // Input and output are the same string here, which works because ReadOneSize assigns value only
  // after its last use of text.
  if ((!keepEmptyFrom && !ReadOneSize(from, unitFactor, scale, from)) || !ReadOneSize(to, unitFactor, scale, to)) {
    problem = Tr("--size 只接受 N 或 FROM-TO：以單位指定的整數，或加上 K、M、G（KiB、MiB、GiB；KB、MB、GB）");
    return false;
  }
  sizes.from = from;
  sizes.to = to;
  if (scale) sizes.unit = SizeUnit::Byte;
  return true;
}

std::string ExtensionPatternArg(const std::string& value) {
  // A pattern passes through as typed, while "tar.gz" becomes "*.tar.gz".
  if (value.empty() || value.find_first_of("*?") != std::string::npos) return value;
  return value[0] == '.' ? "*" + value : "*." + value;
}

bool ReadSubdirArgs(const ParsedArgs& args, SubdirArgs& subdirs, std::string& problem) {
  if (auto value = args.Value("subdirs")) {
    const size_t colon = value->find(':');
    const std::string kind = LowerAscii(std::string_view(*value).substr(0, colon));
    // Without a colon the limit is empty, so "size" alone fails the IsDigits check just as "size:"
    // does.
    subdirs.limit = colon == std::string::npos ? "" : value->substr(colon + 1);
    const std::optional<FolderLimit> choice = ChoiceOf<FolderLimit>(kind, {"size", "count"});
    if (!choice || !IsDigits(subdirs.limit)) {
      problem = Tr("--subdirs 只接受 size:MB 或 count:N");
      return false;
    }
    subdirs.given = true;
    subdirs.kind = *choice;
    subdirs.caption =
        subdirs.kind == FolderLimit::Size ? FolderLimitCaption::Capacity : FolderLimitCaption::PieceCount;
  }
  // Read independently of --subdirs: given alone, it changes format but leaves given false.
  if (auto format = args.Value("subdir-format")) {
    const std::optional<SubfolderNaming> choice = ChoiceOf<SubfolderNaming>(*format, {"0", "1", "2", "3", "4", "5"});
    if (!choice) {
      problem = Tr("--subdir-format 只接受 0 到 5");
      return false;
    }
    subdirs.format = *choice;
  }
  return true;
}

}  // namespace plova::cli
