// Reads arbitrary bytes as a settings file and as a history list. Everything read must survive a
// save and a second read unchanged, a key written must read back as written, and a write must
// change nothing but its own line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/HistoryList.h"
#include "platform/IniFile.h"
#include "platform/LineFile.h"

namespace {

using plova::IniFile;

// Every section's keys and values as read, in file order.
std::vector<std::string> Contents(const IniFile& ini) {
  std::vector<std::string> all;
  for (const std::string& section : ini.SectionNames()) {
    all.push_back("[" + section + "]");
    for (const std::string& key : ini.KeyNames(section)) {
      if (!ini.ValueExists(section, key)) std::abort();
      all.push_back(key + "=" + ini.ReadString(section, key, "\x01missing"));
    }
  }
  return all;
}

std::string WithoutLineBreaks(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plova;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string folder = fuzz::FreshFolder("ini");
  const std::string path = folder + "/plova.ini";
  fuzz::WriteBytes(path, data, size);

  IniFile ini(path);
  (void)ini.ReadInteger("Setting", "modeSubDir3", 7);
  (void)ini.ReadBool("Setting", "checkHistory", true);
  (void)ini.ReadString("Setting", "editDest3", "");
  const std::vector<std::string> read = Contents(ini);
  for (const std::string& section : ini.SectionNames()) {
    if (!ini.SectionExists(section)) std::abort();
  }

  // Saved and read again, the file says the same.
  const std::string saved = ini.Serialize();
  fuzz::WriteBytes(path, saved.data(), saved.size());
  IniFile again(path);
  if (Contents(again) != read || again.Serialize() != saved) std::abort();

  // A key written reads back as written (line breaks as spaces); the rest stays as it was.
  const std::string value = input.substr(0, 40);
  ini.WriteString("Setting", "editDest3", value);
  if (ini.ReadString("Setting", "editDest3", "\x01missing") != WithoutLineBreaks(value)) std::abort();
  ini.WriteInteger("Fuzz", "count", -17);
  if (ini.ReadInteger("Fuzz", "count", 0) != -17) std::abort();
  const std::string written = ini.Serialize();
  fuzz::WriteBytes(path, written.data(), written.size());
  IniFile reread(path);
  if (Contents(reread) != Contents(ini)) std::abort();
  if (reread.ReadString("Setting", "editDest3", "\x01missing") != WithoutLineBreaks(value)) std::abort();

  // Names taken from the input are written only when they can be read back as such.
  const std::string name = input.substr(size / 2, 12);
  ini.WriteString(name, name, "v");
  if (ini.ValueExists(name, name) && ini.ReadString(name, name, "") != "v") std::abort();
  const std::string named = ini.Serialize();
  fuzz::WriteBytes(path, named.data(), named.size());
  if (Contents(IniFile(path)) != Contents(ini)) std::abort();

  // The history line reader: every byte but the line ends is kept, in order.
  const std::vector<std::string> lines = SplitLines(input);
  if (SplitHistoryLines(input) != lines) std::abort();
  std::string joined, bare;
  for (const std::string& line : lines) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
    joined += line;
  }
  for (char c : input) {
    if (c != '\r' && c != '\n') bare += c;
  }
  if (joined != bare) std::abort();
  if (!WriteLinesAtomic(path, lines) || ReadLines(path) != lines) std::abort();
  return 0;
}
