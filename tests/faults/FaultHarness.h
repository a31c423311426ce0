#pragma once
// What the fault tests share: plova-cli runs with the fault library preloaded, snapshots of
// folders to compare before and after, and the temporaries a run may leave.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliRun.h"
#include "support/TempDir.h"

namespace plova::test {

namespace fs = std::filesystem;

inline std::string FaultShimPath() {
#ifdef PLOVA_FAULT_SHIM
  return PLOVA_FAULT_SHIM;
#else
  return "";
#endif
}

// Sets environment variables for the children started while it lives (the test process read its
// own long ago), and puts the old values back at the end.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Fault {
  std::string op;           // open, read, write, close, fsync, rename, unlink
  unsigned long n = 0;      // the call that fails, from 1; 0 counts only
  std::string err = "EIO";  // errno name or number
  bool sticky = false;      // every call from the nth on fails
};

struct FaultedRun {
  CliResult result;
  unsigned long seen = 0;  // calls of the kind under the prefix
  bool hit = false;        // whether one of them was failed
  bool loaded = false;     // whether the library wrote its count at all
};

// Runs plova-cli with the fault library in front of everything else it loads. The sanitizer
// runtime would refuse to start behind a preloaded library, hence verify_asan_link_order=0.
inline FaultedRun RunWithFault(const std::vector<std::string>& args, const Fault& fault,
                               const std::string& prefix, const std::string& countFile,
                               const std::vector<std::pair<std::string, std::string>>& env = {}) {
  FaultedRun run;
  std::error_code ec;
  fs::remove(countFile, ec);
  {
    ScopedEnv scoped;
    scoped.Set("LD_PRELOAD", FaultShimPath());
    const char* asan = std::getenv("ASAN_OPTIONS");
    scoped.Set("ASAN_OPTIONS",
               std::string(asan && *asan ? asan + std::string(":") : "") + "verify_asan_link_order=0");
    scoped.Set("PLOVA_FAULT_OP", fault.op);
    scoped.Set("PLOVA_FAULT_N", std::to_string(fault.n));
    scoped.Set("PLOVA_FAULT_ERRNO", fault.err);
    scoped.Set("PLOVA_FAULT_STICKY", fault.sticky ? "1" : "0");
    scoped.Set("PLOVA_FAULT_PREFIX", prefix);
    scoped.Set("PLOVA_FAULT_COUNT_FILE", countFile);
    for (const auto& [name, value] : env) scoped.Set(name, value);
    run.result = RunCli(args);
  }
  const std::string count = ReadTextFile(countFile);
  if (count.size() >= 22) {
    run.loaded = true;
    run.seen = std::strtoul(count.c_str(), nullptr, 10);
    run.hit = count[21] == '1';
  }
  return run;
}

// The whole file, read in one go (the shared helper goes byte by byte, slow on large files).
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  bytes.resize(ec ? 0 : static_cast<size_t>(size));
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

// Every regular file below root, by its path relative to root, with its bytes.
using Tree = std::map<std::string, std::vector<uint8_t>>;

inline Tree Snapshot(const std::string& root) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) tree[fs::relative(it->path(), root).string()] = ReadBytes(it->path().string());
  }
  return tree;
}

inline bool IsTemporaryName(const std::string& relative) {
  return fs::path(relative).filename().string().rfind(".plova-", 0) == 0;
}

// Temporaries below root: names beginning ".plova-", of any kind.
inline std::vector<std::string> Temporaries(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (IsTemporaryName(relative)) found.push_back(relative);
  }
  return found;
}

inline std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

inline void CopyTree(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Output for a failure message, with control bytes written as \xNN so that the log itself
// cannot drive the terminal.
inline std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string Describe(const CliResult& r) {
  return "status " + std::to_string(r.status) + "\nstdout: " + Printable(r.out) +
         "\nstderr: " + Printable(r.err);
}

}  // namespace plova::test
