/*
 * Computes SHA-256 digests of files and keeps them in a text list that sha256sum can check, with
 * extra facts about the set held in lines that begin with "#". Writing goes from
 * WriteSetSha256List, which gathers one digest per piece, to WriteSha256List, which builds the
 * whole text in memory before it touches the disk. Reading goes the other way: ReadSha256List
 * loads the text and ParseSha256List takes it line by line, recording faulty lines and going on
 * rather than stopping. CheckSha256Entry then hashes a listed file again and compares. Names are
 * tested with IsSafeRelativePath both when written and when read.
 */
#include "format/Sha256List.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/Catalogue.h"
#include "platform/FailureCause.h"
#include "format/BlockDigests.h"
#include "format/HexDigit.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"

namespace plova {

namespace {

// The tag of the list's temporaries (see platform/SafeFile.h).
constexpr char Sha256TempTag[] = "sha256";

// Two hex digits for each of the digest's 32 bytes.
constexpr size_t HexDigits = 64;

// The leading "#" makes this a comment line for sha256sum, and ParseSha256List passes it over
// because it matches none of the tags below.
constexpr char ListTitle[] = "# SHA-256 of the pieces of a PLOVA set: sha256sum -c checks them\n";
// The tags are matched as prefixes, up to and including the space at the end. No tag is a prefix
// of another ("# restored: " and "# restored file: " part at the character after "restored"), so
// the order in which the parser tries them does not matter; a new tag must keep this so.
constexpr std::string_view IndexTag = "# index: ";
constexpr std::string_view RestoredTag = "# restored: ";
constexpr char OutsideListFolder[] = N_("不是清單資料夾裡的名稱");
constexpr std::string_view RestoredFileTag = "# restored file: ";
constexpr std::string_view BlockSizeTag = "# restored block size: ";
constexpr std::string_view BlockTag = "# restored block: ";

// A raw line break would split the entry over two lines, and a raw backslash could not be told
// from the start of an escape.
bool NeedsEscape(const std::string& name) { return name.find_first_of("\\\n\r") != std::string::npos; }

// The restored file is one file in the folder it is restored into.
bool IsRestoredName(const std::string& name) {
  return IsSafeRelativePath(name) && name.find('/') == std::string::npos;
}

}  // namespace

namespace {

// Fetched once: an init that looks the digest up again takes the library's locks every time, which
// costs more than the digest of a small piece.
const EVP_MD* Sha256Method() {
  // The static is initialised once even when several threads arrive together, and the fetched
  // method is kept until the process ends. When the fetch gives null, the library's built-in
  // method is used instead.
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return fetched != nullptr ? fetched : EVP_sha256();
}

}  // namespace

Sha256Stream::Sha256Stream() : ctx_(EVP_MD_CTX_new()) {
  // Only a failed allocation makes these fail, which the library leaves nothing to do about.
  if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), Sha256Method(), nullptr) != 1) std::abort();
}

// An empty piece of data leaves the digest as it is, so data may be null when len is 0.
void Sha256Stream::Update(const void* data, size_t len) {
  if (len > 0) EVP_DigestUpdate(ctx_.get(), data, len);
}

// Ends the current digest and starts a new one in the same context, so the stream can be used
// again at once for other data.
Sha256Digest Sha256Stream::Final() {
  Sha256Digest digest{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_.get(), digest.data(), &len);
  EVP_DigestInit_ex(ctx_.get(), Sha256Method(), nullptr);
  return digest;
}

std::string Sha256Hex(const Sha256Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(HexDigits);
  // High half first: the byte 0xA7 gives "a7". ParseDigest reads the pairs in the same order.
  for (uint8_t b : digest) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

namespace {

// Hashes from the descriptor's current position to the end of the file. The caller's digest is
// assigned only after the last read succeeded, so a failed read leaves it unchanged.
bool HashOpenFile(int fd, Sha256Digest& digest) {
  std::vector<uint8_t> block(Sha256BlockBytes);
  Sha256Stream stream;
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    // A read interrupted by a signal has taken nothing, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    stream.Update(block.data(), static_cast<size_t>(n));
  }
  digest = stream.Final();
  return true;
}

}  // namespace

Sha256FileResult HashFileBeneath(const std::string& folder, const std::string& name, Sha256Digest& digest) {
  const UniqueFd fd = OpenBeneath(folder, name);
  if (!fd.IsOpen()) {
    // errno must be looked at before any other call can change it. A missing file is kept apart
    // from a name that leads to something other than a plain file, such as a symbolic link
    // (ELOOP), a directory (EISDIR) or a path through a non-directory (ENOTDIR); any other error
    // counts as unreadable.
    if (errno == ENOENT) return Sha256FileResult::Missing;
    if (errno == EINVAL || errno == ELOOP || errno == ENOTDIR || errno == EISDIR)
      return Sha256FileResult::Unsafe;
    return Sha256FileResult::Unreadable;
  }
  return HashOpenFile(fd.get(), digest) ? Sha256FileResult::Done : Sha256FileResult::Unreadable;
}

bool HashFile(const std::string& path, Sha256Digest& digest) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOFOLLOW
  // refuses a symbolic link as the last component. The fstat below then lets only regular files
  // through to the hashing.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  return fd.IsOpen() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && HashOpenFile(fd.get(), digest);
}

bool IndexDigestOf(const std::string& path, const EmbeddedState& embedded, Sha256Digest& digest) {
  // With an embedded index the digest covers just the index bytes already in memory, not the file
  // at path, and so cannot fail; otherwise the whole file is hashed.
  if (!embedded.present()) return HashFile(path, digest);
  Sha256Stream stream;
  stream.Update(embedded.index.data(), embedded.index.size());
  digest = stream.Final();
  return true;
}

std::string Sha256ListPath(const std::string& indexPath) { return ReplaceExtension(indexPath, ".sha256"); }

std::string DescribeSha256Fault(const Sha256ListFault& fault) {
  std::string text = fault.line > 0 ? Tr("%1第%2行", fault.path, fault.line) : fault.path;
  if (!fault.reason.empty()) text += (text.empty() ? "" : ": ") + fault.reason;
  return text;
}

namespace {

// The name as a line holds it: escaped as sha256sum escapes it when it needs that, the line then
// beginning with a backslash.
std::string NameInLine(const std::string& name) {
  if (!NeedsEscape(name)) return name;
  std::string text;
  for (char c : name) {
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

// Gives "<64 digits>  name", the two spaces being the separator sha256sum uses. A name holding a
// newline, such as a, newline, b, gives a line that starts with a backslash and ends in "a\nb"
// written as plain characters.
std::string FormatSha256Line(const Sha256Entry& entry) {
  std::string line = NeedsEscape(entry.name) ? "\\" : "";
  line += Sha256Hex(entry.digest);
  line += "  ";
  line += NameInLine(entry.name);
  line += '\n';
  return line;
}

// Writes the file line, then the size line, then one line per block. The block lines carry no
// number, so their order alone says which block each digest belongs to.
std::string FormatRestoredBlocks(const RestoredBlocks& restored) {
  std::string text = std::string(RestoredFileTag) + (NeedsEscape(restored.name) ? "\\" : "") + NameInLine(restored.name) + "\n";
  text += std::string(BlockSizeTag) + std::to_string(restored.blockSize) + "\n";
  for (const Sha256Digest& block : restored.blocks) text += std::string(BlockTag) + Sha256Hex(block) + "\n";
  return text;
}

bool WriteSha256List(const std::string& listPath, const std::vector<Sha256Entry>& entries,
                     Sha256ListFault& fault, const Sha256SetInfo& info) {
  // All names are checked while the text is built, before any file is created or removed, so an
  // unacceptable name leaves an existing list as it was.
  fault = Sha256ListFault{};
  std::string text = ListTitle;
  if (info.index) text += std::string(IndexTag) + Sha256Hex(*info.index) + "\n";
  if (info.restored) {
    const RestoredBlocks& restored = *info.restored;
    if (!IsRestoredName(restored.name) || !IsDigestBlockSize(restored.blockSize)) {
      fault = {Sha256ListError::UnsafeName, restored.name, 0, Tr("不是檔名和區塊大小")};
      return false;
    }
    text += FormatRestoredBlocks(restored);
  }
  for (const Sha256Entry& entry : entries) {
    if (!IsSafeRelativePath(entry.name)) {
      fault = {Sha256ListError::UnsafeName, entry.name, 0, Tr(OutsideListFolder)};
      return false;
    }
    text += FormatSha256Line(entry);
  }
  // Reads errno when called, so it has to be the first thing done after the step that failed.
  auto cannotWrite = [&] {
    fault = {Sha256ListError::CannotWrite, listPath, 0, DetailReason(errno)};
    return false;
  };
  // A list path without a folder gives an empty folder part, which stands for the current
  // directory.
  const std::string folder = FolderPart(listPath);
  RemoveStaleTemporaries(folder.empty() ? "." : folder, Sha256TempTag);
  SafeOutput out;
  if (!out.Create(listPath, Sha256TempTag)) return cannotWrite();
  if (!WriteAll(out.fd(), text.data(), text.size())) return cannotWrite();
  out.Wrote(text.size());
  if (!out.Commit()) return cannotWrite();
  return true;
}

// Stops at the first piece that cannot be named or hashed; nothing is written then, so a list
// never covers only part of pieceNames.
bool WriteSetSha256List(const std::string& indexPath, const std::vector<std::string>& pieceNames,
                        const std::vector<std::optional<Sha256Digest>>& pieceDigests,
                        const Sha256SetInfo& info, Sha256ListFault& fault) {
  fault = Sha256ListFault{};
  const std::string folder = FolderPart(indexPath);
  std::vector<Sha256Entry> entries;
  entries.reserve(pieceNames.size());
  for (size_t i = 0; i < pieceNames.size(); ++i) {
    const std::string& name = pieceNames[i];
    if (!IsSafeRelativePath(name)) {
      fault = {Sha256ListError::UnsafeName, name, 0, Tr(OutsideListFolder)};
      return false;
    }
    Sha256Entry entry{name, {}};
    // A digest already known for this position is taken as it is and saves reading the piece.
    // pieceDigests may be shorter than pieceNames or hold gaps; those pieces are hashed from disk,
    // relative to the index's folder.
    if (i < pieceDigests.size() && pieceDigests[i]) {
      entry.digest = *pieceDigests[i];
    } else if (const Sha256FileResult result = HashFileBeneath(folder, name, entry.digest);
               result != Sha256FileResult::Done) {
      fault = {Sha256ListError::CannotHash, folder + name, 0,
               result == Sha256FileResult::Missing ? Tr("找不到") : Tr("不是可以讀取的一般檔案")};
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return WriteSha256List(Sha256ListPath(indexPath), entries, fault, info);
}

namespace {

// Looks at the first 64 characters only and ignores what follows, so callers that want nothing
// after the digest check the length themselves. Upper and lower case depend on HexDigitValue. On
// failure digest may already be partly overwritten.
bool ParseDigest(std::string_view text, Sha256Digest& digest) {
  if (text.size() < HexDigits) return false;
  for (size_t i = 0; i < HexDigits; i += 2) {
    const std::optional<uint8_t> hi = HexDigitValue(text[i]);
    const std::optional<uint8_t> lo = HexDigitValue(text[i + 1]);
    if (!hi || !lo) return false;
    digest[i / 2] = static_cast<uint8_t>(*hi << 4 | *lo);
  }
  return true;
}

// The name of a line, from what follows the digest's marks (escaped: the line began with a
// backslash); null, or why it cannot be taken.
const char* TakeName(std::string_view text, bool escaped, std::string& name) {
  if (text.empty()) return N_("沒有名稱");
  name.clear();
  if (escaped) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\') {
        name += text[i];
        continue;
      }
      // A backslash at the very end has no partner; the zero byte put in its place matches no
      // escape, so the name is refused.
      const char next = i + 1 < text.size() ? text[i + 1] : '\0';
      if (next == '\\') {
        name += '\\';
      } else if (next == 'n') {
        name += '\n';
      } else if (next == 'r') {
        name += '\r';
      } else {
        return N_("名稱裡的反斜線不是跳脫字元");
      }
      // Steps over the escaped character as well, so that in "\\\\n" the second backslash is not
      // read as the start of a new escape.
      ++i;
    }
  } else {
    name = text;
  }
  // The limit applies to the name after unescaping, which can be shorter than its text in the
  // line.
  if (name.size() > MaxSha256NameBytes) return N_("名稱太長了");
  return nullptr;
}

// One line of digest and name; null, or why it cannot be taken (error says which kind).
const char* ParseLine(std::string_view line, Sha256Entry& entry, Sha256ListError& error) {
  // error is set ahead of the checks it belongs to: Malformed up to the name, UnsafeName for the
  // last test. It still holds UnsafeName after a line that was taken, so it means something only
  // when a reason is returned.
  error = Sha256ListError::Malformed;
  if (line.size() > MaxSha256LineBytes) return N_("這一行太長了");
  const bool escaped = !line.empty() && line[0] == '\\';
  if (escaped) line.remove_prefix(1);
  if (line.size() < HexDigits) return N_("不是雜湊值和名稱");
  if (!ParseDigest(line, entry.digest)) return N_("雜湊值不是64位十六進位數字");
  line.remove_prefix(HexDigits);
  // The second character is a space or, as sha256sum marks binary mode, an asterisk; both are read
  // alike.
  if (line.size() < 2 || line[0] != ' ' || (line[1] != ' ' && line[1] != '*')) {
    return N_("雜湊值和名稱之間沒有兩個空格");
  }
  line.remove_prefix(2);
  if (const char* reason = TakeName(line, escaped, entry.name)) return reason;
  error = Sha256ListError::UnsafeName;
  if (!IsSafeRelativePath(entry.name)) return N_("名稱不是清單資料夾裡的檔案");
  return nullptr;
}

// A block size as written: decimal digits, no sign, no leading zero.
std::optional<int64_t> ParseBlockSize(std::string_view text) {
  // At most 15 digits keep the value below 10^15, so the multiplication below cannot overflow an
  // int64_t.
  if (text.empty() || text.size() > 15 || text[0] == '0') return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (!IsDigestBlockSize(value)) return std::nullopt;
  return value;
}

// The restored file's lines of blocks as they are read: all of them, or none when one is at fault.
class RestoredLines {
 public:
  // Takes line when it is one of them (true), or leaves it (false); reason is set for a fault.
  bool Take(std::string_view line, int lineNumber, const char*& reason) {
    reason = nullptr;
    if (line.substr(0, RestoredFileTag.size()) == RestoredFileTag) {
      reason = TakeFile(line.substr(RestoredFileTag.size()));
    } else if (line.substr(0, BlockSizeTag.size()) == BlockSizeTag) {
      const std::optional<int64_t> size = ParseBlockSize(line.substr(BlockSizeTag.size()));
      // A blockSize of 0 means that no size line has been taken yet, so a second one is a fault
      // even if it repeats the same value.
      if (!size || blocks_.blockSize != 0) {
        reason = N_("不是一個區塊大小（64 KiB到1 TiB之間的二的次方）");
      } else {
        blocks_.blockSize = *size;
      }
    } else if (line.substr(0, BlockTag.size()) == BlockTag) {
      Sha256Digest digest;
      // The exact length is needed because ParseDigest would accept extra characters after the 64
      // digits.
      if (line.size() != BlockTag.size() + HexDigits || !ParseDigest(line.substr(BlockTag.size()), digest)) {
        reason = N_("區塊的雜湊值不是64位十六進位數字");
      } else {
        blocks_.blocks.push_back(digest);
      }
    } else {
      return false;
    }
    // A faulty line still counts as one of these lines: it is remembered as seen, and it spoils
    // the blocks as a whole, since a lost digest would shift the position of those after it.
    if (firstLine_ == 0) firstLine_ = lineNumber;
    if (reason != nullptr) broken_ = true;
    return true;
  }
  // After the last line: the blocks, or why there are none (null when the list gave none).
  const char* Finish(std::optional<RestoredBlocks>& blocks, int& line) {
    line = firstLine_;
    // Null is returned for a spoiled set too, because Take has already given the reason for the
    // faulty line; blocks then stays unset.
    if (firstLine_ == 0 || broken_) return nullptr;
    if (blocks_.blockSize == 0) return N_("復原檔案的區塊沒有區塊大小");
    blocks = std::move(blocks_);
    return nullptr;
  }

 private:
  const char* TakeFile(std::string_view text) {
    if (text.size() > MaxSha256LineBytes) return N_("這一行太長了");
    const bool escaped = !text.empty() && text[0] == '\\';
    if (escaped) text.remove_prefix(1);
    std::string name;
    if (const char* reason = TakeName(text, escaped, name)) return reason;
    // A second file line is refused even when it gives the same name.
    if (named_ || !IsRestoredName(name)) return N_("不是一個復原檔案的名稱");
    named_ = true;
    blocks_.name = std::move(name);
    return nullptr;
  }

  RestoredBlocks blocks_;
  bool named_ = false;
  bool broken_ = false;
  // Line of the first restored-block line, 0 while there is none; Finish reports a missing block
  // size there.
  int firstLine_ = 0;
};

}  // namespace

Sha256List ParseSha256List(std::string_view text) {
  Sha256List list;
  auto passOver = [&](Sha256ListError error, int line, const char* reason) {
    // Only the first MaxKeptSha256Faults faults are kept with their text, so a badly damaged list
    // cannot fill memory with them, while faultCount goes on counting. The path is left empty for
    // ReadSha256List to fill in.
    if (list.faults.size() < MaxKeptSha256Faults) list.faults.push_back({error, "", line, Tr(reason)});
    ++list.faultCount;
  };
  std::unordered_map<std::string, int> firstLine;  // of every name taken
  std::unordered_set<std::string> twice;
  RestoredLines restoredLines;
  int lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline. A newline at the very end starts no further line, but an
    // empty line in between goes to ParseLine and is counted as malformed.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    Sha256ListError error = Sha256ListError::None;
    // Lines beginning with "#" never become entries. One that matches no tag is ignored without a
    // fault, which leaves room for remarks.
    if (!line.empty() && line[0] == '#') {
      const char* restoredFault = nullptr;
      if (restoredLines.Take(line, lineNumber, restoredFault)) {
        if (restoredFault != nullptr) passOver(Sha256ListError::Malformed, lineNumber, restoredFault);
      } else if (line.substr(0, IndexTag.size()) == IndexTag) {
        Sha256Digest digest;
        // A second index line is a fault and the first digest stays in use.
        if (line.size() == IndexTag.size() + HexDigits && ParseDigest(line.substr(IndexTag.size()), digest) &&
            !list.index) {
          list.index = digest;
        } else {
          passOver(Sha256ListError::Malformed, lineNumber, N_("不是一個KPX檔案的雜湊值"));
        }
      } else if (line.substr(0, RestoredTag.size()) == RestoredTag) {
        Sha256Entry entry;
        // After its tag this line has the same form as an entry, escape mark included, so
        // ParseLine serves for both.
        if (const char* reason = ParseLine(line.substr(RestoredTag.size()), entry, error)) {
          passOver(error, lineNumber, reason);
        } else if (list.restored || !IsRestoredName(entry.name)) {
          passOver(Sha256ListError::Malformed, lineNumber, N_("不是一個復原檔案的名稱"));
        } else {
          list.restored = std::move(entry);
        }
      }
      continue;
    }
    Sha256Entry entry;
    if (const char* reason = ParseLine(line, entry, error)) {
      passOver(error, lineNumber, reason);
      continue;
    }
    if (!firstLine.emplace(entry.name, lineNumber).second) {
      twice.insert(entry.name);
      passOver(Sha256ListError::Duplicate, lineNumber, N_("前面的行也有這個名稱"));
      continue;
    }
    list.entries.push_back(std::move(entry));
  }
  int restoredLine = 0;
  // A missing block size can be known only once the last line has been read.
  if (const char* reason = restoredLines.Finish(list.restoredBlocks, restoredLine)) {
    passOver(Sha256ListError::Malformed, restoredLine, reason);
  }
  if (!twice.empty()) {
    // Two digests for one name say nothing of the file: neither is used.
    std::erase_if(list.entries, [&](const Sha256Entry& e) { return twice.count(e.name) != 0; });
  }
  return list;
}

// True means that the file could be read, not that its lines were in order: the caller has to look
// at the list's faults and faultCount as well. The list is empty when this returns false.
bool ReadSha256List(const std::string& listPath, Sha256List& list, Sha256ListFault& fault) {
  list = Sha256List{};
  fault = Sha256ListFault{};
  std::string text;
  if (!ReadWholeFile(listPath, text, MaxSha256ListBytes)) {
    fault = {Sha256ListError::CannotRead, listPath, 0,
             Tr("找不到、無法讀取、不是一般檔案，或者超過%1位元組", MaxSha256ListBytes)};
    return false;
  }
  list = ParseSha256List(text);
  for (Sha256ListFault& f : list.faults) f.path = listPath;
  return true;
}

// The digest is compared only after the whole file was hashed; each way of failing to hash it has
// its own state, so a missing file is not reported as a mismatch.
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

// Searches from the front for the exact name. The pointer refers into entries, so it holds only
// while that vector lives and is not changed; null when the name is not listed.
const Sha256Entry* FindSha256Entry(const std::vector<Sha256Entry>& entries, const std::string& name) {
  for (const Sha256Entry& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace plova
