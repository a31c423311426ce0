// Reads arbitrary bytes as a SHA-256 list. What is taken names only files inside its folder,
// within the longest name, each once, and reads back the same once written again; so do the
// restored file's blocks, under a file name and a block size the writer could give; every line
// passed over is counted, with its line number and a reason.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "format/BlockDigests.h"
#include "format/Sha256List.h"
#include "platform/Paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plova;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Sha256List list = ParseSha256List(text);
  int lines = 0;
  for (size_t at = 0; at < size; ++lines) {
    const size_t end = text.find('\n', at);
    at = end == std::string_view::npos ? size : end + 1;
  }
  if (list.entries.size() + static_cast<size_t>(list.faultCount) > static_cast<size_t>(lines)) std::abort();
  if (list.faults.size() > MaxKeptSha256Faults || list.faults.size() > static_cast<size_t>(list.faultCount)) std::abort();
  for (const Sha256ListFault& f : list.faults) {
    if (f.line < 1 || f.line > lines || f.reason.empty() || f.error == Sha256ListError::None) std::abort();
  }
  // Whatever was taken is safe, named once, and reads back as itself.
  std::set<std::string> names;
  std::string again;
  for (const Sha256Entry& e : list.entries) {
    if (e.name.empty() || e.name.size() > MaxSha256NameBytes || !IsSafeRelativePath(e.name)) std::abort();
    if (!names.insert(e.name).second) std::abort();
    again += FormatSha256Line(e);
  }
  if (list.restored && (!IsSafeRelativePath(list.restored->name) || list.restored->name.find('/') != std::string::npos))
    std::abort();
  // The restored file's blocks: a file name (or none) and a block size the writer could give.
  if (const std::optional<RestoredBlocks>& blocks = list.restoredBlocks) {
    if (!blocks->name.empty() && (!IsSafeRelativePath(blocks->name) || blocks->name.find('/') != std::string::npos))
      std::abort();
    if (!IsDigestBlockSize(blocks->blockSize)) std::abort();
    if (!blocks->name.empty()) again += FormatRestoredBlocks(*blocks);
  }
  const Sha256List reread = ParseSha256List(again);
  if (!reread.clean() || reread.entries.size() != list.entries.size()) std::abort();
  if (list.restoredBlocks && !list.restoredBlocks->name.empty() &&
      (!reread.restoredBlocks || reread.restoredBlocks->name != list.restoredBlocks->name ||
       reread.restoredBlocks->blockSize != list.restoredBlocks->blockSize ||
       reread.restoredBlocks->blocks != list.restoredBlocks->blocks))
    std::abort();
  for (size_t i = 0; i < list.entries.size(); ++i) {
    if (reread.entries[i].name != list.entries[i].name || reread.entries[i].digest != list.entries[i].digest)
      std::abort();
  }
  return 0;
}
