#pragma once
// The strong checksum list of a set: "NAME.sha256" beside the index, in the format of coreutils'
// sha256sum, so that `sha256sum -c NAME.sha256` in the index's folder checks every piece and,
// once the set is joined there, the restored file. A CRC-16 lets about one damaged piece in
// 65,536 through; SHA-256 (libsodium's) lets none.
//
// A line is 64 hexadecimal digits, two spaces and the file's name relative to the list's folder
// ("1/set.001" for a piece in a subfolder), ending in a line feed. A name holding a backslash, a
// line feed or a carriage return is written as sha256sum writes it: the line begins with a
// backslash and those bytes appear as "\\", "\n" and "\r". The pieces come first, in piece order,
// and the source file's line last: before the join that file is not there yet, which
// `sha256sum -c --ignore-missing` passes over.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plova {

using Sha256Digest = std::array<uint8_t, 32>;

// Files are hashed in blocks of this size: memory stays bounded whatever their size.
inline constexpr size_t Sha256BlockBytes = 256 << 10;
// Largest list the reader takes: far above the lines of the largest set (10,000 pieces).
inline constexpr size_t MaxSha256ListBytes = 8u << 20;
// Longest name a line may hold, after unescaping.
inline constexpr size_t MaxSha256NameBytes = 4096;

// SHA-256 over data given in parts.
class Sha256Stream {
 public:
  Sha256Stream();
  void Update(const void* data, size_t len);
  // The digest of everything given since construction or the last Final; starts anew.
  Sha256Digest Final();

 private:
  crypto_hash_sha256_state state_;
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

// The list's path for an index path: its extension replaced by ".sha256" (appended when it has none).
std::string Sha256ListPath(const std::string& indexPath);

struct Sha256Entry {
  std::string name;  // relative to the list's folder
  Sha256Digest digest{};
};

enum class Sha256ListError {
  None,
  UnsafeName,  // a name is not a plain relative path in the folder, or holds a zero byte
  CannotHash,  // writer: a file to be listed cannot be read (path says which)
  CannotRead,  // reader: the list is missing, not a regular file, unreadable or too large
  Malformed,   // reader: a line is not "<64 hex digits>  <name>" (line and reason say why)
  CannotWrite,
};

struct Sha256ListFault {
  Sha256ListError error = Sha256ListError::None;
  std::string path;    // the list, or the file concerned
  int line = 0;        // Malformed, UnsafeName when reading: the 1-based line
  std::string reason;  // untranslated detail
};

// One line for logs and the console, e.g. "set.sha256 line 3: no two spaces after the digest".
std::string DescribeSha256Fault(const Sha256ListFault& fault);

// The line of one entry, line feed included; escaped as sha256sum does when the name needs it.
std::string FormatSha256Line(const Sha256Entry& entry);

// Writes entries as the list at listPath, under a temporary name renamed into place once it is
// complete. False with fault: UnsafeName for a name that is not IsSafeRelativePath, CannotWrite.
bool WriteSha256List(const std::string& listPath, const std::vector<Sha256Entry>& entries,
                     Sha256ListFault& fault);

// The list of a set, written beside its index: a line for every piece, hashed from its file as it
// lies on the disk now (pieceNames relative to the index's folder, in piece order), then, when
// sourceName is not empty, the source's line with sourceDigest (taken by the split while it read
// the source). False with fault as WriteSha256List, or CannotHash for a piece that cannot be read.
bool WriteSetSha256List(const std::string& indexPath, const std::vector<std::string>& pieceNames,
                        const std::string& sourceName, const Sha256Digest& sourceDigest,
                        Sha256ListFault& fault);

// Reads a list's lines: "<64 hex digits>  <name>" or, as sha256sum -b writes, " *" in place of
// the two spaces; the escaped form; upper-case digits; lines beginning with "#" are passed over;
// the last line may lack its line feed. Every name must be IsSafeRelativePath. False with fault
// on the first line that is not so; entries then holds the lines before it.
bool ParseSha256List(std::string_view text, std::vector<Sha256Entry>& entries, Sha256ListFault& fault);
bool ReadSha256List(const std::string& listPath, std::vector<Sha256Entry>& entries, Sha256ListFault& fault);

// How one listed file compares.
enum class Sha256State {
  Match,
  Mismatch,    // read whole, another digest
  Missing,     // nothing at that name
  Unreadable,  // there, but it cannot be read to its end
  Unsafe,      // a link, a folder or a device on the way or at the end: never opened
};
const char* Sha256StateText(Sha256State state);  // "match", "mismatch", ...

// The state of the file entry names, below folder.
Sha256State CheckSha256Entry(const std::string& folder, const Sha256Entry& entry);

struct Sha256Check {
  std::string name;
  Sha256State state = Sha256State::Missing;
};

// CheckSha256Entry for every entry of the list, in its order; folder is the list's folder.
std::vector<Sha256Check> VerifySha256Entries(const std::string& folder,
                                             const std::vector<Sha256Entry>& entries);

// The entry of name, or null when the list has none.
const Sha256Entry* FindSha256Entry(const std::vector<Sha256Entry>& entries, const std::string& name);

}  // namespace plova
