// The option values several commands read the same way.
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "platform/FileUtil.h"

namespace plova::cli {

int Choice(const std::string& value, const std::vector<std::string>& choices) {
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == value) return static_cast<int>(i);
  }
  return -1;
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
  password = bytes.substr(0, bytes.find_first_of("\r\n"));
  return PasswordArg::Given;
}

}  // namespace plova::cli
