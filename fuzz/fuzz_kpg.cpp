// Reads arbitrary bytes as a plugin file and as a catalogue row. What the loader accepts must be
// safe to take apart through the accessors, must survive a write and a second load unchanged, and
// must give file names that stay in their folder.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "plugin/KpgFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plova;
  const PluginRow row = ParsePluginRow(data, size, "fuzz.KPG");
  if (row.result == PluginRowResult::Read && row.comment.size() + KpgHeaderSize + 2 > size) std::abort();
  (void)PluginRowCells(row);

  PluginLoad load = LoadPluginBytes(std::vector<uint8_t>(data, data + size), "fuzz");
  if (!load.ok()) {
    if (load.plugin.IsLoaded() || load.message.empty()) std::abort();
    return 0;
  }
  const LoadedPlugin& plugin = load.plugin;
  const uint8_t* begin = plugin.Bytes().data();
  const uint8_t* end = begin + plugin.Bytes().size();
  std::vector<KpgEntry> entries;
  bool contiguous = true;
  int64_t expected =
      KpgHeaderSize + 2 + static_cast<int64_t>(plugin.Comment().size()) + 4 * int64_t{plugin.EntryCount()};
  int32_t smallest = INT32_MAX, largest = 0;
  for (int i = 0; i < plugin.EntryCount(); ++i) {
    const std::optional<int32_t> size = PluginEntrySize(plugin, i);
    if (!size) std::abort();
    const int32_t entrySize = *size;
    const uint8_t* picture = PluginEntryData(plugin, i);
    if (entrySize < 1 || picture == nullptr || picture < begin || picture + entrySize > end) std::abort();
    KpgEntry entry{PluginEntryExt(plugin, i), std::vector<uint8_t>(picture, picture + entrySize)};
    if (!IsSafeComponent(PluginPictureName("fuzz", i, entry.ext))) std::abort();
    contiguous = contiguous && PluginEntryOffset(plugin, i) == expected;
    expected += 6 + static_cast<int64_t>(entry.ext.size()) + entrySize;
    smallest = std::min(smallest, entrySize);
    largest = std::max(largest, entrySize);
    entries.push_back(std::move(entry));
  }
  if (smallest != plugin.header().minEntrySize || largest != plugin.header().maxEntrySize) std::abort();
  if (PluginEntrySize(plugin, plugin.EntryCount()) || PluginEntryData(plugin, -1) != nullptr)
    std::abort();

  const std::vector<uint8_t> again = EncodePluginFile(plugin.Comment(), entries);
  PluginLoad reload = LoadPluginBytes(again, "again");
  if (!reload.ok() || reload.plugin.EntryCount() != plugin.EntryCount() ||
      reload.plugin.Comment() != plugin.Comment()) {
    std::abort();
  }
  for (int i = 0; i < plugin.EntryCount(); ++i) {
    if (PluginEntryExt(reload.plugin, i) != entries[static_cast<size_t>(i)].ext ||
        PluginEntrySize(reload.plugin, i) != PluginEntrySize(plugin, i)) {
      std::abort();
    }
  }
  // A file laid out as the writer lays it out is exactly what the writer makes of its contents.
  if (contiguous && expected == static_cast<int64_t>(size) && again != plugin.Bytes()) std::abort();
  return 0;
}
