#pragma once
// Outputs that appear under their final name only when they are complete. A job writes into a
// temporary file in the final file's own folder and renames it into place once everything is
// written and flushed, so a failure, a kill or a full disk leaves either the old file or nothing
// under that name, never a half-written one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/UniqueFd.h"

namespace plova {

// Every temporary begins with this, then the job's tag ("join", "split", "save"), a "-" and a
// random part: a user who finds one after a crash can tell what it is.
inline constexpr char TempFilePrefix[] = ".plova-";

class SafeOutput {
 public:
  SafeOutput() = default;
  ~SafeOutput() { Abandon(); }
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;
  SafeOutput(SafeOutput&& other) noexcept { *this = std::move(other); }
  SafeOutput& operator=(SafeOutput&& other) noexcept;

  // Creates a new temporary for finalPath in finalPath's folder (exclusive, never through a link,
  // mode less the umask) and takes a lock on it that marks it as in use until it is committed or
  // abandoned. Abandons any temporary held before. False when it cannot be created (errno is
  // kept), and when an entry other than a file or a link holds finalPath (errno EISDIR): a
  // folder, device or pipe in the way is never replaced.
  bool Create(const std::string& finalPath, const char* tag, unsigned mode = 0666);

  bool IsOpen() const { return fd_.IsOpen(); }
  int fd() const { return fd_.get(); }
  const std::string& TempPath() const { return temp_; }
  const std::string& FinalPath() const { return final_; }

  // Flushes the file to the disk, closes it and renames it over finalPath (an entry there, file
  // or link, is replaced; a link is not followed), then flushes the folder. False when the flush,
  // the close or the rename fails: the temporary is then removed and finalPath is as it was. The
  // folder's flush comes after the rename has taken effect, so its failure cannot undo anything:
  // it is not reported. A writer of many files in one folder may leave that flush to one
  // SyncFolder call of its own (syncFolder false) before it reports them done.
  bool Commit(bool syncFolder = true);

  // Flushes the file, written whole, to the disk ahead of Commit, which then has only to close
  // and rename it: several files can so be flushed at once. False when the flush fails: the
  // temporary is then removed. A write noted by Wrote afterwards makes Commit flush again.
  bool Flush();

  // Closes and removes the temporary, if any. Nothing under the final name is touched.
  void Abandon();

  // Notes that n more bytes were written at the end of the file; after every MiB the kernel is
  // told to start writing them to the disk, so that the flush of Commit overlaps with the
  // writing instead of waiting for all of it at the end.
  void Wrote(size_t n);

  // From now on the writing to the disk that Wrote starts is asked for on a thread of its own, so
  // that the thread writing the file never waits for the disk's queue (one file written as fast
  // as one thread can: the join's). Without a thread Wrote asks for it itself, as before.
  void WriteBackAside();

 private:
  struct Writeback;
  struct StopWriteback {
    void operator()(Writeback* w) const;
  };
  std::unique_ptr<Writeback, StopWriteback> aside_;  // goes before the file is closed
  UniqueFd fd_;
  int64_t written_ = 0;    // bytes noted by Wrote
  int64_t flushedTo_ = 0;  // ... of which writing to the disk has been started
  bool synced_ = false;    // Flush has flushed everything written
  std::string temp_;
  std::string final_;
};

// Removes the temporaries of tag in folder that no running job holds (a crashed or killed run
// leaves them). Only regular files of exactly that prefix are removed. Returns how many went.
int RemoveStaleTemporaries(const std::string& folder, const char* tag);

// Flushes folder's entries (a rename or create in it) to the disk. False when that fails.
bool SyncFolder(const std::string& folder);

// A random part for a temporary file name: 16 hexadecimal digits.
std::string RandomNamePart();

}  // namespace plova
