// The option values several commands read the same way.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "format/PiecePlanning.h"
#include "platform/FileUtil.h"
#include "platform/TextCodec.h"

namespace plova::cli {

// The cap of 18 digits keeps an accepted number within a signed 64-bit integer, whose maximum has
// 19. Empty text, signs and spaces fail.
bool IsDigits(const std::string& text) {
  return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The match is exact, case included. Callers use the returned position as a value, so the order of
// `choices` matters.
int Choice(const std::string& value, const std::vector<std::string>& choices) {
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == value) return static_cast<int>(i);
  }
  return -1;
}

// With neither option, `password` becomes empty and the result is still Given. The two failures
// leave it untouched.
PasswordArg ReadPasswordArg(const ParsedArgs& args, std::string& password) {
  const std::optional<std::string> file = args.Value("password-file");
  if (!file) {
    password = args.Value("password").value_or("");
    return PasswordArg::Given;
  }
  if (args.Has("password")) return PasswordArg::BothGiven;
  std::string bytes;
  if (!ReadWholeFile(*file, bytes, 1 << 16)) return PasswordArg::Unreadable;
  // Without a line break the whole content is taken; "abc\r\ndef" gives "abc".
  password = bytes.substr(0, bytes.find_first_of("\r\n"));
  return PasswordArg::Given;
}

// `status` is set only when this returns false.
bool TakePasswordArg(Invocation& inv, std::string_view command, std::string& password, int& status) {
  switch (ReadPasswordArg(inv.args, password)) {
    case PasswordArg::Given:
      return true;
    case PasswordArg::BothGiven:
      status = UsageError(inv.err, PasswordOptionsExclusive, command);
      return false;
    case PasswordArg::Unreadable:
      break;
  }
  // Unreadable arises only after password-file was found, so its value can be dereferenced here.
  std::fprintf(inv.err, "plova-cli: cannot read the password file %s\n",
               ShownText(*inv.args.Value("password-file")).c_str());
  status = ExitFailed;
  return false;
}

bool ReadSubdirArgs(const ParsedArgs& args, SubdirArgs& subdirs, std::string& problem) {
  if (auto value = args.Value("subdirs")) {
    const size_t colon = value->find(':');
    // "SIZE:700" splits into "size" and "700". Without a colon the limit stays empty, which
    // IsDigits then rejects.
    const std::string kind = LowerAscii(std::string_view(*value).substr(0, colon));
    subdirs.limit = colon == std::string::npos ? "" : value->substr(colon + 1);
    const int choice = Choice(kind, {"size", "count"});
    if (choice < 0 || !IsDigits(subdirs.limit)) {
      problem = "--subdirs takes size:MB or count:N";
      return false;
    }
    subdirs.given = true;
    // The choice list must keep the order of FolderLimit's values.
    subdirs.kind = static_cast<FolderLimit>(choice);
    subdirs.caption =
        subdirs.kind == FolderLimit::Size ? FolderLimitCaption::Capacity : FolderLimitCaption::PieceCount;
  }
  if (auto format = args.Value("subdir-format")) {
    // Each text stands at its own index, so "3" gives 3, while "03" gives -1.
    subdirs.format = Choice(*format, {"0", "1", "2", "3", "4", "5"});
    if (subdirs.format < 0) {
      problem = "--subdir-format takes 0 to 5";
      return false;
    }
  }
  return true;
}

}  // namespace plova::cli
