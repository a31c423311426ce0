#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace plova::test {

class TempDir {
 public:
  TempDir();
  // A folder that other users can reach (every folder above it lets them through), for tests
  // that act as another user: the system's temporary folder may be private to its owner.
  struct ReachableByOthers {};
  explicit TempDir(ReachableByOthers);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

// Whole-file helpers for fixtures.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);
// The same, as a byte string (empty when the file cannot be read).
std::string ReadTextFile(const std::string& path);
// Every path in folder and below whose name begins with prefix (the temporaries a run left).
std::vector<std::string> PathsNamedWithPrefix(const std::string& folder, const std::string& prefix);
// The names of what is in folder itself, sorted.
std::set<std::string> NamesIn(const std::string& folder);
// The permission bits of what is at path (a link itself, not what it leads to); 0xFFFF when
// nothing is there.
unsigned ModeOf(const std::string& path);
// Deterministic pseudo-random bytes (the same for the same seed on every run).
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed = 1);

}  // namespace plova::test
