#include "TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace plova::test {

namespace {

std::string MadeIn(const std::filesystem::path& parent) {
  std::string pattern = (parent / "plova-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + parent.string());
  return pattern;
}

// Whether a user other than the owner may pass through folder and every folder above it.
bool OthersReach(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::canonical(folder, ec);
  if (ec) return false;
  for (;; p = p.parent_path()) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0) return false;
    if (p == p.root_path()) return true;
  }
}

}  // namespace

TempDir::TempDir() : path_(MadeIn(std::filesystem::temp_directory_path())) {}

TempDir::TempDir(ReachableByOthers) {
  for (const char* parent : {"", "/tmp", "/var/tmp", "/dev/shm"}) {
    const std::filesystem::path base = *parent ? std::filesystem::path(parent) : std::filesystem::temp_directory_path();
    if (!OthersReach(base)) continue;
    path_ = MadeIn(base);
    // mkdtemp makes it 0700; the test opens up what it wants inside.
    if (chmod(path_.c_str(), 0711) != 0) throw std::runtime_error("chmod failed on " + path_);
    return;
  }
  throw std::runtime_error("no temporary folder that other users can reach");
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
