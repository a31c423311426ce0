#pragma once
// A side output of a split (the CRC list, an HTML page): a file written in pieces whose write
// failures stick, so that the writer goes on and the result is asked for once at the end.
#include <string>
#include <utility>

#include "platform/SafeFile.h"
#include "platform/StdioStream.h"

namespace plova {

// Outcome of creating a side-output file (CRC list, HTML page): on failure `failedPath` names
// the file that could not be created, for the engine's path + "無法開啟" report.
struct CreateOutcome {
  bool ok = true;
  std::string failedPath;

  explicit operator bool() const { return ok; }
  static CreateOutcome Failed(std::string path) { return CreateOutcome{false, std::move(path)}; }
};

// Written under a temporary name and renamed into place by Close, so a failed or killed split
// never leaves a half-written list or page under its name.
class SideOutputFile {
 public:
  SideOutputFile() = default;
  ~SideOutputFile();  // without Close: the temporary is removed
  SideOutputFile(const SideOutputFile&) = delete;
  SideOutputFile& operator=(const SideOutputFile&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  // The file last created (also when creating it failed).
  const std::string& Path() const { return path_; }
  // False once a write or the close failed since the last Create, or the writer marked it.
  bool Good() const { return good_ && !marked_; }

  // Closes any open file, then starts path anew. False when it cannot be created.
  bool Create(const std::string& path);
  // Writes bytes; false when the file is not open or this or an earlier write failed.
  bool Put(const std::string& bytes);
  // Marks the file not Good(), for a failure the writer found itself.
  void MarkFailed() { marked_ = true; }
  // Finishes the file and puts it in place under its name; when a write failed or the writer
  // marked it, it is dropped instead (an old file of that name stays). False when not Good().
  // Without an open file: Good().
  bool Close();

 private:
  void Drop();

  StdioStream file_;  // over a copy of out_'s descriptor
  SafeOutput out_;
  std::string path_;
  bool good_ = true;
  bool marked_ = false;
};

}  // namespace plova
