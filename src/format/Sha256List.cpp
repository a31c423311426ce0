/*
 * Builds, writes, parses and checks a text list of SHA-256 digests. On the writing side, piece
 * names become entries by hashing their files, entries become one text in memory, and that text
 * goes to disk through a temporary that is committed at the end. On the reading side, the text is
 * parsed back into entries, whose files are hashed again and compared. Both directions share the
 * same hashing routine and the same test for names inside the folder. Failures travel in a fault
 * struct that is reset at the start of a write or a parse.
 */
#include "format/Sha256List.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"

namespace plova {

namespace {

// The tag of the list's temporaries (see platform/SafeFile.h).
constexpr char Sha256TempTag[] = "sha256";

constexpr size_t HexDigits = 64;

// Returns -1 for a character that is no hexadecimal digit, so a caller must test the sign before
// shifting the value into a byte.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A raw line feed would end the line early, and a raw backslash could be taken for an escape.
bool NeedsEscape(const std::string& name) { return name.find_first_of("\\\n\r") != std::string::npos; }

}  // namespace

Sha256Stream::Sha256Stream() { crypto_hash_sha256_init(&state_); }

void Sha256Stream::Update(const void* data, size_t len) {
  crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), len);
}

// libsodium leaves a finished state unusable, so it is initialised again here and the next Update
// begins a new message.
Sha256Digest Sha256Stream::Final() {
  Sha256Digest digest;
  crypto_hash_sha256_final(&state_, digest.data());
  crypto_hash_sha256_init(&state_);
  return digest;
}

std::string Sha256Hex(const Sha256Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(HexDigits);
  for (uint8_t b : digest) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// digest is assigned only when the file was read to its end; on other results the caller's value
// stays as it was. An empty file is Done, with the digest of zero bytes.
Sha256FileResult HashFileBeneath(const std::string& folder, const std::string& name, Sha256Digest& digest) {
  const UniqueFd fd = OpenBeneath(folder, name);
  if (!fd.IsOpen()) {
    // errno still belongs to the failed open here, so it is examined before another call can
    // change it.
    if (errno == ENOENT) return Sha256FileResult::Missing;
    if (errno == EINVAL || errno == ELOOP || errno == ENOTDIR || errno == EISDIR)
      return Sha256FileResult::Unsafe;
    return Sha256FileResult::Unreadable;
  }
  std::vector<uint8_t> block(Sha256BlockBytes);
  Sha256Stream stream;
  for (;;) {
    const ssize_t n = ::read(fd.get(), block.data(), block.size());
    // A signal that interrupts the read is no fault of the file: the same read is tried again, and
    // nothing has been hashed twice.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Sha256FileResult::Unreadable;
    if (n == 0) break;
    stream.Update(block.data(), static_cast<size_t>(n));
  }
  digest = stream.Final();
  return Sha256FileResult::Done;
}

std::string Sha256ListPath(const std::string& indexPath) { return ReplaceExtension(indexPath, ".sha256"); }

std::string DescribeSha256Fault(const Sha256ListFault& fault) {
  std::string text = fault.path;
  if (fault.line > 0) text += " line " + std::to_string(fault.line);
  if (!fault.reason.empty()) text += (text.empty() ? "" : ": ") + fault.reason;
  return text;
}

// The leading backslash tells a reader to unescape the name, so it and the doubled bytes must
// appear together. The name a\b gives a backslash, the digest, two spaces and a\\b.
std::string FormatSha256Line(const Sha256Entry& entry) {
  std::string line;
  const bool escaped = NeedsEscape(entry.name);
  if (escaped) line += '\\';
  line += Sha256Hex(entry.digest);
  line += "  ";
  for (char c : entry.name) {
    if (escaped && c == '\\') {
      line += "\\\\";
    } else if (escaped && c == '\n') {
      line += "\\n";
    } else if (escaped && c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  line += '\n';
  return line;
}

bool WriteSha256List(const std::string& listPath, const std::vector<Sha256Entry>& entries,
                     Sha256ListFault& fault) {
  fault = Sha256ListFault{};
  // The whole text is built first, so an unsafe name is refused before the disk is touched.
  std::string text;
  for (const Sha256Entry& entry : entries) {
    if (!IsSafeRelativePath(entry.name)) {
      fault = {Sha256ListError::UnsafeName, entry.name, 0, "not a name inside the list's folder"};
      return false;
    }
    text += FormatSha256Line(entry);
  }
  // Reads errno, so it must be called straight after the step that failed.
  auto cannotWrite = [&] {
    fault = {Sha256ListError::CannotWrite, listPath, 0, std::strerror(errno)};
    return false;
  };
  const std::string folder = FolderPart(listPath);
  // A list path without a folder part lies in the current directory.
  RemoveStaleTemporaries(folder.empty() ? "." : folder, Sha256TempTag);
  SafeOutput out;
  if (!out.Create(listPath, Sha256TempTag)) return cannotWrite();
  if (!WriteAll(out.fd(), text.data(), text.size())) return cannotWrite();
  out.Wrote(text.size());
  if (!out.Commit()) return cannotWrite();
  return true;
}

bool WriteSetSha256List(const std::string& indexPath, const std::vector<std::string>& pieceNames,
                        const std::string& sourceName, const Sha256Digest& sourceDigest,
                        Sha256ListFault& fault) {
  fault = Sha256ListFault{};
  const std::string folder = FolderPart(indexPath);
  std::vector<Sha256Entry> entries;
  entries.reserve(pieceNames.size() + 1);
  for (const std::string& name : pieceNames) {
    // Tested before hashing, so such a name is reported as UnsafeName and its file is never
    // opened.
    if (!IsSafeRelativePath(name)) {
      fault = {Sha256ListError::UnsafeName, name, 0, "not a name inside the list's folder"};
      return false;
    }
    Sha256Entry entry{name, {}};
    const Sha256FileResult result = HashFileBeneath(folder, name, entry.digest);
    if (result != Sha256FileResult::Done) {
      fault = {Sha256ListError::CannotHash, folder + name, 0,
               result == Sha256FileResult::Missing ? "missing" : "not a readable regular file"};
      return false;
    }
    entries.push_back(std::move(entry));
  }
  // The source is not opened here: its digest is taken as given, and WriteSha256List tests its
  // name with the others.
  if (!sourceName.empty()) entries.push_back({sourceName, sourceDigest});
  return WriteSha256List(Sha256ListPath(indexPath), entries, fault);
}

bool ParseSha256List(std::string_view text, std::vector<Sha256Entry>& entries, Sha256ListFault& fault) {
  entries.clear();
  fault = Sha256ListFault{};
  int lineNumber = 0;
  // Leaves fault.path empty, since the parser knows only the text; ReadSha256List fills it in.
  // Returning false lets a caller refuse and leave in one statement.
  auto refuse = [&](Sha256ListError error, const char* reason) {
    fault.error = error;
    fault.line = lineNumber;
    fault.reason = reason;
    return false;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Without a final line feed, end becomes the text's size and start then passes it, which ends
    // the loop. With one, start equals the size, so no empty line follows.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before comments are passed over, so reported numbers match those in an editor.
    ++lineNumber;
    if (!line.empty() && line[0] == '#') continue;
    const bool escaped = !line.empty() && line[0] == '\\';
    if (escaped) line.remove_prefix(1);
    // An empty line also ends here as Malformed. The check keeps the digest loop's indexes inside
    // the line.
    if (line.size() < HexDigits) return refuse(Sha256ListError::Malformed, "not a digest and a name");
    Sha256Entry entry;
    for (size_t i = 0; i < HexDigits; i += 2) {
      const int hi = HexValue(line[i]);
      const int lo = HexValue(line[i + 1]);
      if (hi < 0 || lo < 0)
        return refuse(Sha256ListError::Malformed, "the digest is not 64 hexadecimal digits");
      // Two digits make one byte: "af" gives 10 << 4 | 15 = 175.
      entry.digest[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
    }
    line.remove_prefix(HexDigits);
    if (line.size() < 2 || line[0] != ' ' || (line[1] != ' ' && line[1] != '*')) {
      return refuse(Sha256ListError::Malformed, "no two spaces between the digest and the name");
    }
    line.remove_prefix(2);
    if (line.empty()) return refuse(Sha256ListError::Malformed, "no name");
    if (escaped) {
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
          entry.name += line[i];
          continue;
        }
        // A backslash at the end of the line yields a zero byte here, which matches no escape and
        // is refused.
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (next == '\\') {
          entry.name += '\\';
        } else if (next == 'n') {
          entry.name += '\n';
        } else if (next == 'r') {
          entry.name += '\r';
        } else {
          return refuse(Sha256ListError::Malformed, "a backslash in the name that is no escape");
        }
        // Steps over the escape's second character; the loop's own step passes the backslash.
        ++i;
      }
    } else {
      entry.name = line;
    }
    if (entry.name.size() > MaxSha256NameBytes)
      return refuse(Sha256ListError::Malformed, "the name is too long");
    // Tested on the unescaped name, the form in which files are opened.
    if (!IsSafeRelativePath(entry.name)) {
      return refuse(Sha256ListError::UnsafeName, "the name is not a file inside the list's folder");
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

bool ReadSha256List(const std::string& listPath, std::vector<Sha256Entry>& entries, Sha256ListFault& fault) {
  entries.clear();
  std::string text;
  if (!ReadWholeFile(listPath, text, MaxSha256ListBytes)) {
    fault = {Sha256ListError::CannotRead, listPath, 0,
             "missing, unreadable, not a regular file, or larger than " + std::to_string(MaxSha256ListBytes) +
                 " bytes"};
    return false;
  }
  if (ParseSha256List(text, entries, fault)) return true;
  // Set after parsing, because ParseSha256List resets the fault when it starts.
  fault.path = listPath;
  return false;
}

const char* Sha256StateText(Sha256State state) {
  switch (state) {
    case Sha256State::Match:
      return "match";
    case Sha256State::Mismatch:
      return "mismatch";
    case Sha256State::Missing:
      return "missing";
    case Sha256State::Unreadable:
      return "unreadable";
    case Sha256State::Unsafe:
      return "not a file in the folder";
  }
  // Reached only by a value outside the enumeration; without a default label the compiler can warn
  // of an unhandled state.
  return "";
}

Sha256State CheckSha256Entry(const std::string& folder, const Sha256Entry& entry) {
  Sha256Digest digest;
  switch (HashFileBeneath(folder, entry.name, digest)) {
    case Sha256FileResult::Done:
      return digest == entry.digest ? Sha256State::Match : Sha256State::Mismatch;
    case Sha256FileResult::Missing:
      return Sha256State::Missing;
    case Sha256FileResult::Unsafe:
      return Sha256State::Unsafe;
    case Sha256FileResult::Unreadable:
      break;
  }
  return Sha256State::Unreadable;
}

// A file that fails does not stop the run: result i belongs to entry i.
std::vector<Sha256Check> VerifySha256Entries(const std::string& folder,
                                             const std::vector<Sha256Entry>& entries) {
  std::vector<Sha256Check> checks;
  checks.reserve(entries.size());
  for (const Sha256Entry& entry : entries) checks.push_back({entry.name, CheckSha256Entry(folder, entry)});
  return checks;
}

// With duplicate names the first entry wins. The pointer leads into entries, so it lasts only
// until that vector is changed or destroyed.
const Sha256Entry* FindSha256Entry(const std::vector<Sha256Entry>& entries, const std::string& name) {
  for (const Sha256Entry& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace plova
