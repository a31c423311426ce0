#pragma once
// What the file-based fuzz targets share: one scratch folder per process, whole-file helpers that
// abort on failure (a harness fault must not pass for a clean run), and a host that discards
// every report and declines every question.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "job/JobHost.h"

namespace plova::fuzz {

// A fresh folder under the temporary folder, made on first use and removed at exit.
inline const std::string& ScratchRoot() {
  static const std::string root = [] {
    std::string base = std::filesystem::temp_directory_path().string() + "/plova-fuzz-XXXXXX";
    if (!mkdtemp(base.data())) std::abort();
    static const std::string removeAtExit = base;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return base;
  }();
  return root;
}

// An empty folder name inside the scratch root (emptied when it exists).
inline std::string FreshFolder(const std::string& name) {
  const std::string path = ScratchRoot() + "/" + name;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (!std::filesystem::create_directories(path, ec)) std::abort();
  return path;
}

inline void WriteBytes(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) std::abort();
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names in folder, recursively, relative to it ("sub/p.002"); folders end with "/".
inline std::set<std::string> TreeNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    std::string rel = std::filesystem::relative(e.path(), folder).string();
    if (e.is_directory() && !e.is_symlink()) rel += "/";
    names.insert(rel);
  }
  return names;
}

class SilentHost : public JobHost {
 public:
  void ReportResult(const std::string& text, const std::string&, IconKind) override {
    ++reports;
    if (text.empty()) std::abort();  // every report says something
  }
  void ShowProgress(const std::string&) override {}
  bool AskYesNo(Question, const std::string&, const std::string&) override {
    ++questions;
    return false;
  }
  bool AskPassword(const std::string&, const std::string&, std::string&) override {
    ++passwordBoxes;
    return false;
  }
  bool StopRequested() override { return false; }

  int reports = 0;
  int questions = 0;
  int passwordBoxes = 0;
};

}  // namespace plova::fuzz
