#pragma once
// The strong checksum list of a set: "NAME.sha256" beside the index, in the format of coreutils'
// sha256sum, so that `sha256sum -c NAME.sha256` in the index's folder checks every piece. A CRC-16
// lets about one damaged piece in 65,536 through; SHA-256 lets none.
//
// A line is 64 hexadecimal digits, two spaces and the file's name relative to the list's folder
// ("1/set.001" for a piece in a subfolder), ending in a line feed. A name holding a backslash, a
// line feed or a carriage return is written as sha256sum writes it: the line begins with a
// backslash and those bytes appear as "\\", "\n" and "\r". The list names the pieces only, in
// piece order, so that it passes on a whole set before any join. Before them stand comment lines,
// which sha256sum passes over:
//   "# index: <digest>"     the SHA-256 of the index's bytes: the set the list belongs to (an
//                           embedded index counts as the file taken out of its piece);
//   "# restored file: <name>"         the restored file's name (escaped as a piece's name is);
//   "# restored block size: <bytes>"  the size of the blocks the restored file is hashed in;
//   "# restored block: <digest>"      one line per block of the restored file, in order (the last
//                                     block may be shorter; an empty file has none). By hand,
//                                     after a join, in the folder of the restored file:
//     split -b "$(sed -n 's/^# restored block size: //p' NAME.sha256)" --filter=sha256sum FILE |
//       cut -c1-64 | cmp - <(sed -n 's/^# restored block: //p' NAME.sha256) && echo OK
// Lists of earlier versions hold "# restored: <line>" instead: the whole restored file's line.
#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/EmbeddedIndex.h"

namespace plova {

using Sha256Digest = std::array<uint8_t, 32>;

// Files are hashed in blocks of this size: memory stays bounded whatever their size.
inline constexpr size_t Sha256BlockBytes = 256 << 10;
// Largest list the reader takes: far above the lines of the largest set (10,000 pieces).
inline constexpr size_t MaxSha256ListBytes = 8u << 20;
// Longest name a line may hold, after unescaping.
inline constexpr size_t MaxSha256NameBytes = 4096;
// Longest line the reader looks into: a digest, its marks and the longest name, escaped.
inline constexpr size_t MaxSha256LineBytes = 1 + 64 + 2 + 2 * MaxSha256NameBytes + 32;

// SHA-256 over data given in parts, by OpenSSL's libcrypto (which uses the CPU's SHA
// instructions where there are any).
class Sha256Stream {
 public:
  Sha256Stream();
  Sha256Stream(Sha256Stream&&) noexcept = default;
  Sha256Stream& operator=(Sha256Stream&&) noexcept = default;
  void Update(const void* data, size_t len);
  // The digest of everything given since construction or the last Final; starts anew.
  Sha256Digest Final();

 private:
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(const Sha256Digest& digest);

// How hashing a file or checking it against the list ended.
enum class Sha256FileResult {
  Done,
  Missing,     // nothing at that name
  Unsafe,      // the name leaves the folder, leads through a link, or is not a regular file
  Unreadable,  // it cannot be opened or read to its end
};

// Hashes the regular file at name (relative, "/" between folders) below folder, opened without
// leaving folder (see OpenBeneath). Done with digest set, else why not.
Sha256FileResult HashFileBeneath(const std::string& folder, const std::string& name, Sha256Digest& digest);
// Hashes the regular file at path (a link is not followed). False when it cannot be read whole.
bool HashFile(const std::string& path, Sha256Digest& digest);

// The SHA-256 of a set's index, which a list names its set by: the bytes taken out of a piece
// when embedded holds them, else the file at path. False when the file cannot be read.
bool IndexDigestOf(const std::string& path, const EmbeddedState& embedded, Sha256Digest& digest);

// The list's path for an index path: its extension replaced by ".sha256" (appended when it has none).
std::string Sha256ListPath(const std::string& indexPath);

struct Sha256Entry {
  std::string name;  // relative to the list's folder
  Sha256Digest digest{};
};

// The restored file's digests, block by block (see format/BlockDigests.h).
struct RestoredBlocks {
  std::string name;       // a file name, no folder
  int64_t blockSize = 0;  // IsDigestBlockSize
  std::vector<Sha256Digest> blocks;
};

enum class Sha256ListError {
  None,
  UnsafeName,  // a name is not a plain relative path in the folder, or holds a zero byte
  CannotHash,  // writer: a file to be listed cannot be read (path says which)
  CannotRead,  // reader: the list is missing, not a regular file, unreadable or too large
  Malformed,   // reader: a line is not "<64 hex digits>  <name>" (line and reason say why)
  Duplicate,   // reader: a name stands on more than one line
  CannotWrite,
};

struct Sha256ListFault {
  Sha256ListError error = Sha256ListError::None;
  std::string path;    // the list, or the file concerned
  int line = 0;        // Malformed, UnsafeName, Duplicate when reading: the 1-based line
  std::string reason;  // the detail, in the program's language
};

// One line for a message, e.g. "set.sha256第3行：雜湊值和名稱之間沒有兩個空格".
std::string DescribeSha256Fault(const Sha256ListFault& fault);

// The line of one entry, line feed included; escaped as sha256sum does when the name needs it.
std::string FormatSha256Line(const Sha256Entry& entry);

// The restored file's lines of blocks, line feeds included.
std::string FormatRestoredBlocks(const RestoredBlocks& restored);

// A list as read: the lines that could be taken, and what was passed over.
struct Sha256List {
  std::vector<Sha256Entry> entries;  // in the list's order; a name given twice is in none of them
  std::optional<Sha256Digest> index;     // "# index: "
  std::optional<Sha256Entry> restored;   // "# restored: ", of a list of an earlier version
  // The "# restored ..." lines of blocks; none when any of them is at fault (a block passed over
  // would shift the others).
  std::optional<RestoredBlocks> restoredBlocks;
  std::vector<Sha256ListFault> faults;   // the first MaxKeptSha256Faults lines passed over
  int faultCount = 0;                    // all of them
  bool clean() const { return faultCount == 0; }
};
inline constexpr size_t MaxKeptSha256Faults = 8;

// What a list of a set holds besides its pieces' lines.
struct Sha256SetInfo {
  std::optional<Sha256Digest> index;
  std::optional<RestoredBlocks> restored;
};

// Writes entries as the list at listPath, after the lines of info, under a temporary name renamed
// into place once it is complete. False with fault: UnsafeName for a name that is not
// IsSafeRelativePath or a restored name with a folder in it, or a block size that is not
// IsDigestBlockSize; CannotWrite.
bool WriteSha256List(const std::string& listPath, const std::vector<Sha256Entry>& entries,
                     Sha256ListFault& fault, const Sha256SetInfo& info = {});

// The list of a set, written beside its index: a line for every piece (pieceNames relative to the
// index's folder, in piece order) with its digest from pieceDigests, or, where that has none,
// hashed from its file as it lies on the disk now. False with fault as WriteSha256List, or
// CannotHash for a piece that cannot be read.
bool WriteSetSha256List(const std::string& indexPath, const std::vector<std::string>& pieceNames,
                        const std::vector<std::optional<Sha256Digest>>& pieceDigests,
                        const Sha256SetInfo& info, Sha256ListFault& fault);

// Reads a list's lines: "<64 hex digits>  <name>" or, as sha256sum -b writes, " *" in place of
// the two spaces; the escaped form; upper-case digits; the comment lines above; other lines
// beginning with "#" are passed over; the last line may lack its line feed. A line that is none
// of these, or whose name is not IsSafeRelativePath or longer than MaxSha256NameBytes, or longer
// than MaxSha256LineBytes, is a fault and taken no further; so are the second and later lines of
// a name, whose first line is then dropped too. The restored file's lines are faults when one of
// them is not as written, a name or a block size is given twice, the name has a folder in it, the
// block size is not IsDigestBlockSize or block lines come without it; restoredBlocks is then none.
// Whether the count of blocks fits the restored file is for the job that knows its size.
Sha256List ParseSha256List(std::string_view text);
// False (CannotRead) when the file cannot be had; a list with faults is still read.
bool ReadSha256List(const std::string& listPath, Sha256List& list, Sha256ListFault& fault);

// How one listed file compares.
enum class Sha256State {
  Match,
  Mismatch,    // read whole, another digest
  Missing,     // nothing at that name
  Unreadable,  // there, but it cannot be read to its end
  Unsafe,      // a link, a folder or a device on the way or at the end: never opened
};

// The state of the file entry names, below folder.
Sha256State CheckSha256Entry(const std::string& folder, const Sha256Entry& entry);

// The entry of name, or null when the list has none.
const Sha256Entry* FindSha256Entry(const std::vector<Sha256Entry>& entries, const std::string& name);

}  // namespace plova
