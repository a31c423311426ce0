#pragma once
// The CRC list: a text file beside the index naming every piece file with its CRC-16 and size,
// so that a set can be checked with any tool. Lines end with CR LF.
#include <cstdint>
#include <string>

#include "split/SideOutputFile.h"

namespace plova {

// The open CRC list of one split. The engine keeps it in its run state; whatever way the run
// ends, the destructor closes the file (without the totals unless `CloseCrcList` ran).
class CrcList {
 public:
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& Path() const { return file_.Path(); }
  // False once any write to the list has failed (the engine may ignore it).
  bool Good() const { return file_.Good(); }

  // Closes without writing anything more; false when a write or the close failed.
  bool Close() { return file_.Close(); }

 private:
  friend CreateOutcome OpenCrcList(CrcList& list, const std::string& indexPath);
  friend bool WriteCrcLine(CrcList& list, const std::string& pieceName, uint16_t crc, int64_t bytes);
  friend int64_t WriteFileCrcLine(CrcList& list, const std::string& piecePath);
  friend bool CloseCrcList(CrcList& list, int64_t pieceCount, int64_t totalBytes, bool embeddedForm);

  SideOutputFile file_;
};

// The CRC list's path for an index path: its extension (from the last "." after the last "/")
// replaced by ".crc", or ".crc" appended when the name has no extension.
std::string CrcListPath(const std::string& indexPath);

// Creates (truncating) the CRC list for `indexPath` and writes its two heading lines. Any list
// already open in `list` is closed first. Fails with the CRC list's path when it cannot be
// created or the headings cannot be written.
CreateOutcome OpenCrcList(CrcList& list, const std::string& indexPath);

// Writes one piece line: the name as it is, two spaces, the CRC as four upper-case hex digits,
// two spaces, the byte count with thousands separators. False when the write failed or the
// list is not open.
bool WriteCrcLine(CrcList& list, const std::string& pieceName, uint16_t crc, int64_t bytes);

// Writes the line of a finished piece file, read back from disk: CRC-16 over the whole file and
// its length, under the file's name (without folder). Returns the length for the byte total.
// When the file cannot be read back the line carries "????" in place of the CRC and the length
// the file system reports, 0 if none; that length is returned and the list is marked not Good(),
// so that it never takes its name.
int64_t WriteFileCrcLine(CrcList& list, const std::string& piecePath);

// Writes the rule line and the totals, then closes the list. Embedded form (the index went into
// the last piece): "Total  <count> Files  <bytes> Bytes"; plain form: "總計  <count> 個檔案<bytes>
// Bytes". Returns false when the list was not open, or a write or the close failed.
bool CloseCrcList(CrcList& list, int64_t pieceCount, int64_t totalBytes, bool embeddedForm);

}  // namespace plova
