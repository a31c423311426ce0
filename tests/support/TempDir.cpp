/*
 * Gives a test its own folder on disk, and writes, reads and lists files there. A failed write or
 * a listing of a missing folder throws, but reading a file that cannot be opened gives no bytes,
 * just like an empty file.
 */
#include "TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace plova::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "plova-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable buffer, and pattern holds the
  // real name only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const { return path_ + "/" + name; }

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadTextFile(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> PathsNamedWithPrefix(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    // Searching backwards from position 0 can match only at the start of the name.
    if (e.path().filename().string().rfind(prefix, 0) == 0) paths.push_back(e.path().string());
  }
  return paths;
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

unsigned ModeOf(const std::string& path) {
  struct stat st;
  // The mask keeps real modes at 07777 or below, so 0xFFFF cannot be mistaken for one.
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  // A zero state would stay zero for ever, so seed 0 gives the same bytes as seed 1.
  uint32_t x = seed ? seed : 1;
  for (auto& b : out) {  // xorshift32
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The top byte is taken: seed 1 first steps to 0x00042021, which gives 0x00.
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

}  // namespace plova::test
