#pragma once
// A side output of a split (the CRC list, an HTML page): a file written in pieces whose write
// failures stick, so that the writer goes on and the result is asked for once at the end.
#include <cstdio>
#include <string>
#include <utility>

namespace plova {

// Outcome of creating a side-output file (CRC list, HTML page): on failure `failedPath` names
// the file that could not be created, for the engine's path + "無法開啟" report.
struct CreateOutcome {
  bool ok = true;
  std::string failedPath;

  explicit operator bool() const { return ok; }
  static CreateOutcome Failed(std::string path) { return CreateOutcome{false, std::move(path)}; }
};

class SideOutputFile {
 public:
  SideOutputFile() = default;
  ~SideOutputFile();
  SideOutputFile(const SideOutputFile&) = delete;
  SideOutputFile& operator=(const SideOutputFile&) = delete;
  SideOutputFile(SideOutputFile&& other) noexcept;
  SideOutputFile& operator=(SideOutputFile&& other) noexcept;

  bool IsOpen() const { return file_ != nullptr; }
  // The file last created (also when creating it failed).
  const std::string& Path() const { return path_; }
  // False once a write or the close failed since the last Create.
  bool Good() const { return good_; }

  // Closes any open file, then creates (truncating) path. False when it cannot be created.
  bool Create(const std::string& path);
  // Writes bytes; false when the file is not open or this or an earlier write failed.
  bool Put(const std::string& bytes);
  // Marks the file not Good(), for a failure the writer found itself.
  void MarkFailed() { good_ = false; }
  // Closes the file; false when a write or the close failed. Without an open file: Good().
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  bool good_ = true;
};

}  // namespace plova
