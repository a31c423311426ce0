// Reads arbitrary bytes as a SHA-256 list. A list that is taken names only files inside its
// folder, within the longest name, and reads back the same once written again; one that is
// refused says on which line, keeping the entries before it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "format/Sha256List.h"
#include "platform/Paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plova;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Sha256Entry> entries;
  Sha256ListFault fault;
  const bool ok = ParseSha256List(text, entries, fault);
  int lines = 0;
  for (size_t at = 0; at < size; ++lines) {
    const size_t end = text.find('\n', at);
    at = end == std::string_view::npos ? size : end + 1;
  }
  if (ok) {
    if (fault.error != Sha256ListError::None || entries.size() > static_cast<size_t>(lines)) std::abort();
  } else {
    if (fault.error != Sha256ListError::Malformed && fault.error != Sha256ListError::UnsafeName) std::abort();
    if (fault.line < 1 || fault.line > lines || entries.size() >= static_cast<size_t>(fault.line)) std::abort();
    if (fault.reason.empty()) std::abort();
  }
  // Whatever was taken, also the lines before a refused one, is safe and reads back as itself.
  std::string again;
  for (const Sha256Entry& e : entries) {
    if (e.name.empty() || e.name.size() > MaxSha256NameBytes || !IsSafeRelativePath(e.name)) std::abort();
    again += FormatSha256Line(e);
  }
  std::vector<Sha256Entry> reread;
  Sha256ListFault refault;
  if (!ParseSha256List(again, reread, refault) || reread.size() != entries.size()) std::abort();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (reread[i].name != entries[i].name || reread[i].digest != entries[i].digest) std::abort();
  }
  return 0;
}
