#include "split/RecoveryFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string_view>

#include "format/Crc16.h"
#include "format/KpxReader.h"
#include "format/Md5.h"
#include "format/Par2Packets.h"
#include "format/Sha256List.h"
#include "job/JobHost.h"
#include "join/Acceptance.h"
#include "platform/Catalogue.h"
#include "platform/FailureCause.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/Subprocess.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"
#include "split/Par2Run.h"

namespace plova {

namespace {

constexpr std::string_view Par2Suffix = ".par2";

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "vol<digits>+<digits>" or with "-": the middle of a volume's name.
bool IsVolumeTag(std::string_view tag) {
  if (tag.substr(0, 3) != "vol") return false;
  tag.remove_prefix(3);
  const size_t sign = tag.find_first_of("+-");
  return sign != std::string_view::npos && AllDigits(tag.substr(0, sign)) && AllDigits(tag.substr(sign + 1));
}

// The name par2 derives from its main file's to find the other files of the set: without
// ".par2" and without a volume's ".volNN+NN".
std::string SetBaseName(const std::string& mainName) {
  std::string base = mainName.substr(0, mainName.size() - Par2Suffix.size());
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && IsVolumeTag(std::string_view(base).substr(dot + 1))) base.resize(dot);
  return base;
}

std::string FolderOrDot(const std::string& folder) { return folder.empty() ? "./" : folder; }

// The host's stop poll as the child runner asks it.
std::function<bool()> StopPoll(const Par2Options& options) {
  JobHost* host = options.host;
  return [host] { return host != nullptr && host->StopRequested(); };
}

// --- The recovery files themselves -----------------------------------------------------------

constexpr size_t MaxRecoveryNames = MaxPar2Files;

constexpr char LeavesIndexFolder[] = N_("「%1」在KPX檔案的資料夾外面");

// Why par2 must not be given name (relative to folder), or empty when it may.
std::string UnsafeNameReason(const std::string& folder, const std::string& name) {
  if (!IsSafeRelativePath(name)) return Tr(LeavesIndexFolder, name);
  // par2 takes a backslash for a folder separator on some systems and drops such a file on this one.
  if (name.find('\\') != std::string::npos) return Tr("「%1」含有反斜線", name);
  const UniqueFd fd = OpenBeneath(folder, name);
  if (!fd.IsOpen() && (errno == ELOOP || errno == ENOTDIR || errno == EISDIR || errno == EINVAL)) {
    return Tr("「%1」經過連結，或者不是檔案", name);
  }
  return {};
}

// Whether the recovery files describe only the pieces, each once, with the length the index
// gives it and where the job's piece search takes it for the piece; when not, result says why
// (NotOfThisIndex).
bool DescribesOnlyThePieces(const std::string& folder, const std::map<std::string, uint64_t>& files,
                            const std::vector<RecoveryPiece>& pieces, PieceSearch search,
                            Par2Result& result) {
  const std::optional<int> depth = SearchDepth(search);
  PieceLocator locator(folder, search);
  std::map<std::string_view, std::optional<int64_t>> lengths;
  for (const RecoveryPiece& piece : pieces) lengths.emplace(piece.name, piece.length);
  std::set<std::string_view> named;
  auto refuse = [&](Par2Foreign why, const std::string& name, std::string detail) {
    result.fault = Par2Fault::NotOfThisIndex;
    result.foreign = why;
    result.foreignName = name;
    result.detail = std::move(detail);
    return false;
  };
  for (const auto& [name, length] : files) {
    const std::string_view piece = std::string_view(name).substr(name.rfind('/') + 1);
    const auto it = lengths.find(piece);
    if (it == lengths.end())
      return refuse(Par2Foreign::NotAPiece, name, Tr("「%1」不是KPX檔案的分割檔案", name));
    if (!it->second || length != static_cast<uint64_t>(*it->second)) {
      // No file has a length the index cannot give (shown as -1).
      return refuse(Par2Foreign::OtherLength, name,
                    Tr("「%1」記載為%2位元組，KPX檔案記載的是%3位元組", name, length,
                       it->second.value_or(-1)));
    }
    if (!named.insert(piece).second) {
      return refuse(Par2Foreign::NamedTwice, name, Tr("分割檔案「%1」出現了兩次", std::string(piece)));
    }
    // par2 rewrites what lies at the name: it must be the file the job takes for the piece, or
    // nothing where the job would look for it.
    const auto levels = std::count(name.begin(), name.end(), '/');
    std::string found;
    struct stat st;
    const bool there = ::lstat((folder + name).c_str(), &st) == 0;
    if ((depth && levels > *depth) ||
        (there && (!locator.Locate(std::string(piece), found) || found != folder + name))) {
      return refuse(Par2Foreign::OutOfReach, name, Tr("「%1」不在搜尋分割檔案的位置", name));
    }
  }
  return true;
}

// Whether the piece at name (relative to folder) is present with its length, begins otherwise
// than the recovery files' first-16k MD5 says, and is good by the index's check (see RecoveryPiece).
bool GoodPieceDescribedOtherwise(const std::string& folder, const std::string& name,
                                 const std::array<uint8_t, 16>& first16k, const RecoveryPiece& piece,
                                 const Sha256List& list) {
  if (!piece.dataCrc || !piece.length || piece.dataOffset < 0 || piece.dataSize < 0) return false;
  const UniqueFd fd = OpenBeneath(folder, name);
  struct stat st;
  if (!fd.IsOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != *piece.length) {
    return false;
  }
  constexpr int64_t Head = 16 * 1024;
  std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(Head, *piece.length)));
  if (!ReadAllAt(fd.get(), head.data(), head.size(), 0)) return false;
  if (Md5Digest(static_cast<int64_t>(head.size()), head.data()) == first16k) return false;
  if (::lseek(fd.get(), piece.dataOffset, SEEK_SET) != piece.dataOffset) return false;
  int64_t read = 0;
  const uint16_t crc = Crc16OfStream(fd.get(), piece.dataSize, read);
  if (read != piece.dataSize || crc != piece.dataCrc) return false;
  // A CRC-16 is easily matched by damage: where the list has the piece, it must agree too.
  const Sha256Entry* entry = FindSha256Entry(list.entries, name);
  return entry == nullptr || CheckSha256Entry(folder, *entry) == Sha256State::Match;
}

// Every file par2 reads with the main recovery file of indexPath, each a regular file read whole;
// the safety check of every name they hold and, with pieces, the check that they describe only
// those. False with result filled when one is refused.
bool CheckRecoverySet(const std::string& indexPath, const std::vector<RecoveryPiece>* pieces,
                      PieceSearch search, Par2PacketScan& scan, Par2Result& result) {
  const std::string mainPath = RecoveryFilePath(indexPath);
  result.verdict = Par2Verdict::Error;
  struct stat st;
  if (::lstat(mainPath.c_str(), &st) != 0) {
    result.fault = Par2Fault::NoRecoveryFiles;
    result.detail = mainPath;
    return false;
  }
  for (const std::string& file : ExistingRecoveryFiles(indexPath)) {
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      result.fault = Par2Fault::UnsafeName;
      result.detail = Tr("「%1」不是一般檔案", file);
      return false;
    }
    // A file read only in part might still give par2 names this look never saw.
    ScanPar2File(file, scan);
    if (scan.fault == Par2ScanFault::ReadFailed) {
      result.fault = Par2Fault::Unreadable;
      result.detail = scan.detail;
      return false;
    }
    if (!scan.ok()) {
      result.fault = Par2Fault::UnsafeName;
      result.detail = file + ": " + scan.detail;
      return false;
    }
  }
  const std::string folder = FolderPart(indexPath);
  for (const auto& entry : scan.files) {
    const std::string reason = UnsafeNameReason(folder, entry.first);
    if (!reason.empty()) {
      result.fault = Par2Fault::UnsafeName;
      result.detail = reason;
      return false;
    }
  }
  if (pieces) {
    if (!DescribesOnlyThePieces(folder, scan.files, *pieces, search, result)) return false;
    Sha256List list;
    Sha256ListFault listFault;
    if (!scan.first16k.empty()) ReadSha256List(Sha256ListPath(indexPath), list, listFault);
    for (const auto& [name, md5] : scan.first16k) {
      const std::string_view base = std::string_view(name).substr(name.rfind('/') + 1);
      for (const RecoveryPiece& piece : *pieces) {
        if (piece.name != base || !GoodPieceDescribedOtherwise(folder, name, md5, piece, list)) continue;
        result.fault = Par2Fault::NotOfThisIndex;
        result.foreign = Par2Foreign::OtherContent;
        result.foreignName = name;
        result.detail = Tr("依KPX檔案「%1」是完好的，但修復資料記載的是別的內容", name);
        return false;
      }
    }
  }
  result.verdict = Par2Verdict::AllGood;
  return true;
}

// The folder's absolute path with a trailing "/", for par2's base path; empty when it cannot be told.
std::string AbsoluteFolder(const std::string& folder) {
  char* real = ::realpath(FolderOrDot(folder).c_str(), nullptr);
  if (!real) return {};
  std::string path = real;
  std::free(real);
  if (path.back() != '/') path += '/';
  return path;
}

// The lock file of a creation's temporaries: TempFilePrefix + tag + "-" + 16 hexadecimal digits.
bool IsCreationLockName(std::string_view name) {
  const std::string prefix = std::string(TempFilePrefix) + Par2TempTag + "-";
  if (name.size() != prefix.size() + 16 || name.substr(0, prefix.size()) != prefix) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Removes what killed creations left in folder: a lock file that nobody holds, and the
// recovery files made under its name. A running creation holds its lock, so its files stay.
void RemoveStaleCreations(const std::string& folder) {
  const std::vector<std::string> names = ListFolderNames(folder);
  std::set<std::string> live;  // locks held by a running creation
  for (const std::string& name : names) {
    if (!IsCreationLockName(name)) continue;
    const std::string path = JoinPath(FolderOrDot(folder), name);
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd.IsOpen() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      ::unlink(path.c_str());
    } else {
      live.insert(name);
    }
  }
  for (const std::string& name : names) {
    const size_t dot = name.find('.', 1);
    if (dot == std::string::npos || !IsCreationLockName(std::string_view(name).substr(0, dot)) ||
        live.count(name.substr(0, dot)) || !EndsWithNoCase(name, Par2Suffix)) {
      continue;
    }
    const std::string path = JoinPath(FolderOrDot(folder), name);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
}

bool FlushFile(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return fd.IsOpen() && ::fsync(fd.get()) == 0;
}

// par2's block count: its default, but never fewer than one block per file, which it refuses.

// The copies of damaged files par2 keeps beside them: "name.1", "name.2", ...
std::set<std::string> BackupCandidates(const std::string& folder,
                                       const std::map<std::string, uint64_t>& targets) {
  std::set<std::string> found;
  std::map<std::string, std::vector<std::string>> listings;
  for (const auto& [target, length] : targets) {
    const std::string sub = FolderPart(target);
    auto it = listings.find(sub);
    if (it == listings.end()) it = listings.emplace(sub, ListFolderNames(folder + sub)).first;
    const std::string prefix = NamePart(target) + ".";
    for (const std::string& entry : it->second) {
      if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0 &&
          AllDigits(std::string_view(entry).substr(prefix.size()))) {
        found.insert(sub + entry);
      }
    }
  }
  return found;
}

Par2Result RunOnSet(const std::string& indexPath, const std::vector<RecoveryPiece>& pieces,
                    PieceSearch search, bool repair, const Par2Options& options) {
  Par2Result result;
  Par2PacketScan scan;
  if (!CheckRecoverySet(indexPath, &pieces, search, scan, result)) return result;
  std::vector<uint64_t> lengths;
  for (const auto& file : scan.files) lengths.push_back(file.second);
  // What the recovery files hold, counted whatever their checksums say: par2's verdict decides.
  result.piecesRecoverable = PiecesRecoverable(scan.sliceSize, scan.recoveryExponents.size(), lengths);
  const std::string folder = FolderPart(indexPath);
  const std::string absFolder = AbsoluteFolder(folder);
  const std::string program = ResolveProgram(options.program);
  result.verdict = Par2Verdict::Error;
  if (program.empty()) {
    result.fault = Par2Fault::NotInstalled;
    result.detail = options.program;
    return result;
  }
  if (absFolder.empty()) {
    result.fault = Par2Fault::CannotStart;
    result.detail = FolderOrDot(folder) + ": " + ReasonText(errno);
    return result;
  }
  const std::set<std::string> before =
      repair ? BackupCandidates(folder, scan.files) : std::set<std::string>();
  const ChildRun run = RunChild(program,
                                {options.program, repair ? "r" : "v", "-q", "-B" + absFolder, "--",
                                 NamePart(RecoveryFilePath(indexPath))},
                                absFolder, StopPoll(options), Par2OutputLimit);
  if (TakeRunFailure(run, options.program, result)) return result;
  ParseOutput(result.output, result);
  // TakeRunFailure has taken a run without an exit status.
  switch (result.exitStatus.value_or(-1)) {
    case 0:
      result.verdict = Par2Verdict::AllGood;
      break;
    case 1:  // "repair possible": only a verify stops there
      if (repair) {
        FailProgram(result);
      } else {
        result.verdict = Par2Verdict::Repairable;
      }
      break;
    case 2:
      result.verdict = Par2Verdict::NotRepairable;
      break;
    case 4:  // the recovery files lack what tells the files of the set apart
      result.verdict = Par2Verdict::NotRepairable;
      result.detail = Tr("修復資料損壞得太嚴重，無法使用");
      break;
    default:
      FailProgram(result);
      break;
  }
  if (repair) {
    for (const std::string& name : BackupCandidates(folder, scan.files)) {
      if (!before.count(name)) result.files.push_back(folder + name);
    }
  }
  return result;
}

}  // namespace

std::string RecoveryFilePath(const std::string& indexPath) {
  const std::string replaced = ReplaceExtension(indexPath, std::string(Par2Suffix));
  // An index named ".KPX" would give ".par2", which par2 reads as the set of every ".par2" file.
  if (EndsWithNoCase(indexPath, Par2Suffix) || NamePart(replaced) == Par2Suffix) {
    return indexPath + std::string(Par2Suffix);
  }
  return replaced;
}

std::vector<std::string> ExistingRecoveryFiles(const std::string& indexPath) {
  const std::string mainPath = RecoveryFilePath(indexPath);
  const std::string mainName = NamePart(mainPath);
  const std::string folder = FolderPart(mainPath);
  std::vector<std::string> files;
  struct stat st;
  if (::lstat(mainPath.c_str(), &st) != 0) return files;  // a dangling link still counts: it is refused later
  const std::string prefix = SetBaseName(mainName) + ".";
  for (const std::string& name : ListFolderNames(folder)) {
    if (name == mainName ||
        (name.size() > prefix.size() + Par2Suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         EndsWithNoCase(name, Par2Suffix))) {
      files.push_back(folder + name);
    }
  }
  return files;
}

bool IsMainRecoveryFileName(const std::string& name) {
  return name.size() > Par2Suffix.size() && EndsWithNoCase(name, Par2Suffix) &&
         SetBaseName(name).size() + Par2Suffix.size() == name.size();
}

std::vector<RecoveryPiece> RecoveryPiecesOf(const KpxIndex& index, int64_t embeddedExtra) {
  std::vector<RecoveryPiece> pieces;
  pieces.reserve(index.pieces.size());
  for (size_t i = 0; i < index.pieces.size(); ++i) {
    const PieceRecord& record = index.pieces[i];
    const bool isLast = i + 1 == index.pieces.size();
    const std::optional<int64_t> length = ExpectedPieceLength(record, isLast, embeddedExtra);
    pieces.push_back({record.pieceName, length, record.headerSize, record.dataSize, record.dataCrc});
    // An older index keeps its names in Big5; the files bear them in UTF-8.
    if (!IsValidUtf8(record.pieceName)) {
      pieces.push_back({Big5ToUtf8(record.pieceName), length, record.headerSize, record.dataSize, record.dataCrc});
    }
  }
  return pieces;
}

std::string RecoveryIndexHolder(const std::string& jobPath, const std::string& extrasIndexPath) {
  if (FileExists(jobPath)) return jobPath;
  std::vector<std::string> names;
  Par2Result namesResult;
  if (!ReadRecoveryNames(extrasIndexPath, names, namesResult)) return {};
  for (const std::string& name : names) {
    EmbeddedState embedded;
    LoadEmbeddedIndex(FolderPart(extrasIndexPath) + name, embedded);
    if (embedded.present()) return FolderPart(extrasIndexPath) + name;
  }
  return {};
}

bool LoadRecoveryIndex(const std::string& jobPath, const std::string& extrasIndexPath,
                       EmbeddedState& embedded, KpxIndex& index, std::string& error) {
  std::string source = jobPath;
  LoadEmbeddedIndex(jobPath, embedded);
  if (!embedded.present() && !FileExists(jobPath)) {
    const std::string holder = RecoveryIndexHolder(jobPath, extrasIndexPath);
    if (!holder.empty()) LoadEmbeddedIndex(holder, embedded);
    if (!embedded.present()) {
      error = Tr("%1：這裡沒有KPX檔案，修復資料的分割檔案裡也沒有內嵌的KPX檔案", jobPath);
      return false;
    }
    source = embedded.EmbeddedIndexPath;
  }
  KpxReader reader;
  if (!OpenJobIndex(reader, source, embedded)) {
    error = source + ": " + DescribeKpxFault(reader.fault());
    return false;
  }
  index = ReadKpxIndex(reader);
  // The source checksum at its end is not needed to know the pieces.
  if ((!index.ok() && index.reached < KpxStage::Pieces) ||
      static_cast<int64_t>(index.pieces.size()) != index.header.pieceCount) {
    error = Tr("%1：KPX檔案無法讀取：%2", source, DescribeKpxFault(index.fault));
    return false;
  }
  return true;
}

bool ReadRecoveryNames(const std::string& indexPath, std::vector<std::string>& names, Par2Result& result) {
  names.clear();
  result = Par2Result{};
  Par2PacketScan scan;
  if (!CheckRecoverySet(indexPath, nullptr, PieceSearch::AllLevels, scan, result)) return false;
  for (const auto& entry : scan.files) names.push_back(entry.first);
  return true;
}

int PiecesToCover(size_t pieces, int percent) {
  const size_t share = (pieces * static_cast<size_t>(std::clamp(percent, 0, 100)) + 99) / 100;
  return static_cast<int>(std::clamp<size_t>(share, 1, std::max<size_t>(pieces, 1)));
}

int PiecesRecoverable(uint64_t blockSize, size_t recoveryBlocks, std::vector<uint64_t> lengths) {
  if (blockSize == 0) return 0;
  std::sort(lengths.begin(), lengths.end(), std::greater<>());
  int pieces = 0;
  uint64_t blocks = 0;
  for (const uint64_t length : lengths) {
    blocks += (length + blockSize - 1) / blockSize;
    if (blocks > recoveryBlocks) break;
    ++pieces;
  }
  return pieces;
}

Par2Result CreateRecoveryFiles(const std::string& indexPath, const std::vector<std::string>& pieceNames,
                               int percent, const Par2Options& options) {
  Par2Result result;
  auto fail = [&](Par2Fault fault, std::string detail) {
    result.verdict = Par2Verdict::Error;
    result.fault = fault;
    result.detail = std::move(detail);
    return result;
  };
  if (percent < 1 || percent > 100) return fail(Par2Fault::BadRequest, Tr("百分比必須在1到100之間"));
  if (pieceNames.empty()) return fail(Par2Fault::BadRequest, Tr("沒有要保護的分割檔案"));
  if (pieceNames.size() > MaxRecoveryNames) {
    return fail(Par2Fault::BadRequest, Tr("par2程式最多只能處理%1個檔案", MaxRecoveryNames));
  }
  const std::string folder = FolderPart(indexPath);
  std::set<std::string> wanted;
  size_t argBytes = 0;
  uint64_t largest = 0;
  for (const std::string& name : pieceNames) {
    if (!IsSafeRelativePath(name))
      return fail(Par2Fault::UnsafeName, Tr(LeavesIndexFolder, name));
    if (name.find('\\') != std::string::npos) {
      return fail(Par2Fault::UnsafeName,
                  Tr("par2程式會漏掉檔名含有反斜線的檔案：「%1」", name));
    }
    if (name.size() == 1) {  // par2cmdline 0.8 aborts on one
      return fail(Par2Fault::UnsafeName, Tr("par2程式無法處理只有一個字元的檔名：「%1」", name));
    }
    if (!wanted.insert(name).second) return fail(Par2Fault::BadRequest, Tr("「%1」出現了兩次", name));
    const UniqueFd piece = OpenBeneath(folder, name);
    struct stat st;
    if (!piece.IsOpen() || ::fstat(piece.get(), &st) != 0) {
      return fail(Par2Fault::PieceUnreadable, folder + name + ": " + ReasonText(errno));
    }
    largest = std::max<uint64_t>(largest, static_cast<uint64_t>(st.st_size));
    argBytes += name.size() + 1 + sizeof(char*);
  }
  const long argMax = ::sysconf(_SC_ARG_MAX);
  if (argMax > 0 && argBytes > static_cast<size_t>(argMax) / 2) {
    return fail(Par2Fault::BadRequest, Tr("分割檔案的名稱太長，放不進一行par2命令"));
  }
  const std::string program = ResolveProgram(options.program);
  if (program.empty()) return fail(Par2Fault::NotInstalled, options.program);
  const std::string absFolder = AbsoluteFolder(folder);
  if (absFolder.empty())
    return fail(Par2Fault::CannotWrite, FolderOrDot(folder) + ": " + ReasonText(errno));

  // One block a piece: a lost piece costs one recovery block, whatever its size.
  const int covered = PiecesToCover(pieceNames.size(), percent);
  RemoveStaleCreations(absFolder);
  const std::string mainName = NamePart(RecoveryFilePath(indexPath));
  // The lock marks the temporaries made under its name as in use; par2 writes its files beside it.
  SafeOutput lock;
  if (!lock.Create(absFolder + mainName, Par2TempTag)) {
    return fail(Par2Fault::CannotWrite, absFolder + ": " + ReasonText(errno));
  }
  const std::string tempBase = NamePart(lock.TempPath());
  auto made = [&] {
    std::vector<std::string> names;
    for (const std::string& name : ListFolderNames(absFolder)) {
      if (name.compare(0, tempBase.size() + 1, tempBase + ".") == 0 && EndsWithNoCase(name, Par2Suffix)) {
        names.push_back(name);
      }
    }
    return names;
  };
  auto removeMade = [&] {
    for (const std::string& name : made()) ::unlink((absFolder + name).c_str());
  };

  std::vector<std::string> args = {options.program,
                                   "c",
                                   "-q",
                                   "-s" + std::to_string(std::max<uint64_t>((largest + 3) / 4 * 4, 4)),
                                   "-c" + std::to_string(covered),
                                   "-B" + absFolder,
                                   "--",
                                   tempBase + std::string(Par2Suffix)};
  args.insert(args.end(), pieceNames.begin(), pieceNames.end());
  const ChildRun run = RunChild(program, args, absFolder, StopPoll(options), Par2OutputLimit);
  const bool ranBadly = TakeRunFailure(run, options.program, result);
  if (ranBadly || run.exitStatus != 0) {
    removeMade();
    if (!ranBadly) FailProgram(result);
    return result;
  }

  // par2 drops some names without a word (a backslash in one, for instance): the files must name
  // every piece before they replace anything.
  Par2PacketScan scan;
  const std::string tempMain = absFolder + tempBase + std::string(Par2Suffix);
  ScanPar2File(tempMain, scan);
  if (!scan.ok()) {
    removeMade();
    FailProgram(result);
    result.detail = Tr("par2程式沒有做出可以讀取的主要修復檔案");
    return result;
  }
  for (const std::string& name : wanted) {
    if (!scan.files.count(name)) {
      removeMade();
      return fail(Par2Fault::Incomplete, Tr("「%1」", name));
    }
  }
  Par2SetId newSet{};
  if (!scan.setIds.empty()) newSet = *scan.setIds.begin();

  // Flushed before they take their names, so that a crash leaves no recovery file half written;
  // the main file goes last, so that the set is never named by a main file of a half-renamed set.
  std::vector<std::string> temps = made();
  std::stable_partition(temps.begin(), temps.end(),
                        [&](const std::string& n) { return n != tempBase + ".par2"; });
  for (const std::string& name : temps) {
    if (!FlushFile(absFolder + name)) {
      removeMade();
      return fail(Par2Fault::CannotWrite, absFolder + name + ": " + ReasonText(errno));
    }
  }
  const std::string finalBase = mainName.substr(0, mainName.size() - Par2Suffix.size());
  std::set<std::string> finalNames;
  for (const std::string& name : temps) {
    const std::string finalName = finalBase + name.substr(tempBase.size());
    if (::rename((absFolder + name).c_str(), (absFolder + finalName).c_str()) != 0) {
      const int e = errno;
      removeMade();
      return fail(Par2Fault::CannotWrite, absFolder + finalName + ": " + ReasonText(e));
    }
    finalNames.insert(finalName);
    result.files.push_back(folder + finalName);
  }
  SyncFolder(absFolder);
  lock.Abandon();

  // Volumes of an earlier set under these names would be read with the new one. Only files of a
  // volume's name that are PAR2 files of another set go; anything else is left alone, and a piece
  // of the set never goes, whatever its name and bytes.
  for (const std::string& path : ExistingRecoveryFiles(indexPath)) {
    const std::string name = NamePart(path);
    if (finalNames.count(name) || wanted.count(name) ||
        name.size() <= finalBase.size() + 1 + Par2Suffix.size() ||
        name.compare(0, finalBase.size() + 1, finalBase + ".") != 0 || !EndsWithNoCase(name, Par2Suffix) ||
        !IsVolumeTag(std::string_view(name).substr(finalBase.size() + 1,
                                                   name.size() - finalBase.size() - 1 - Par2Suffix.size()))) {
      continue;
    }
    Par2PacketScan old;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ScanPar2File(path, old);
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !old.ok() || old.setIds.empty() ||
        old.setIds.count(newSet)) {
      continue;
    }
    if (::unlink(path.c_str()) == 0) result.removed.push_back(path);
  }
  result.verdict = Par2Verdict::AllGood;
  result.fault = Par2Fault::None;
  result.piecesRecoverable = covered;
  return result;
}

Par2Result VerifyRecoveryFiles(const std::string& indexPath, const std::vector<RecoveryPiece>& pieces,
                               PieceSearch search, const Par2Options& options) {
  return RunOnSet(indexPath, pieces, search, false, options);
}

Par2Result RepairFromRecoveryFiles(const std::string& indexPath, const std::vector<RecoveryPiece>& pieces,
                                   PieceSearch search, const Par2Options& options) {
  return RunOnSet(indexPath, pieces, search, true, options);
}

namespace {

Par2Result RunOnJob(const std::string& jobPath, const std::string& extrasIndexPath, PieceSearch search,
                    bool repair, const Par2Options& options) {
  EmbeddedState embedded;
  KpxIndex index;
  Par2Result result;
  struct stat st;
  if (::lstat(RecoveryFilePath(extrasIndexPath).c_str(), &st) != 0) {
    result.verdict = Par2Verdict::Error;
    result.fault = Par2Fault::NoRecoveryFiles;
    result.detail = RecoveryFilePath(extrasIndexPath);
    return result;
  }
  if (!LoadRecoveryIndex(jobPath, extrasIndexPath, embedded, index, result.detail)) {
    result.verdict = Par2Verdict::Error;
    result.fault = Par2Fault::NoIndex;
    return result;
  }
  return RunOnSet(extrasIndexPath, RecoveryPiecesOf(index, embedded.EmbeddedExtra), search, repair, options);
}

}  // namespace

Par2Result VerifySetRecovery(const std::string& jobPath, const std::string& extrasIndexPath,
                             PieceSearch search, const Par2Options& options) {
  return RunOnJob(jobPath, extrasIndexPath, search, false, options);
}

Par2Result RepairSetRecovery(const std::string& jobPath, const std::string& extrasIndexPath,
                             PieceSearch search, const Par2Options& options) {
  return RunOnJob(jobPath, extrasIndexPath, search, true, options);
}

std::string DescribePar2Result(const Par2Result& result) {
  switch (result.verdict) {
    case Par2Verdict::AllGood:
      return {};
    case Par2Verdict::Repairable:
      return Tr("可以用修復資料修復");
    case Par2Verdict::NotRepairable:
      if (!result.detail.empty()) return Tr("無法修復：%1", result.detail);
      if (result.blocksNeeded > 0) {
        return TrN("無法修復：還需要%1個修復區塊", "無法修復：還需要%1個修復區塊", result.blocksNeeded,
                   result.blocksNeeded);
      }
      return Tr("無法修復：修復資料不夠");
    case Par2Verdict::Error:
      break;
  }
  switch (result.fault) {
    case Par2Fault::None:
      break;
    case Par2Fault::NotInstalled:
      return Tr("找不到par2程式，請安裝「%1」套件", Par2PackageName);
    case Par2Fault::CannotStart:
      return Tr("par2程式無法啟動：%1", result.detail);
    case Par2Fault::Stopped:
      return Tr("par2程式被停止了");
    case Par2Fault::NoRecoveryFiles:
      return Tr("沒有修復資料：找不到%1", result.detail);
    case Par2Fault::UnsafeName:
      return Tr("修復資料無法使用：%1", result.detail);
    case Par2Fault::Unreadable:
      return Tr("修復資料無法完整讀取：%1", result.detail);
    case Par2Fault::NotOfThisIndex:
      return Tr("修復資料不屬於這個KPX檔案：%1", result.detail);
    case Par2Fault::NoIndex:
      return Tr("無法對照KPX檔案檢查修復資料：%1", result.detail);
    case Par2Fault::PieceUnreadable:
      return Tr("分割檔案無法讀取：%1", result.detail);
    case Par2Fault::BadRequest:
      return result.detail;
    case Par2Fault::ProgramFailed:
      return Tr("par2程式執行失敗：%1", result.detail);
    case Par2Fault::Incomplete:
      return Tr("par2程式漏掉了修復資料裡的檔案：%1", result.detail);
    case Par2Fault::CannotWrite:
      return Tr("修復資料無法寫入：%1", result.detail);
  }
  return Tr("par2程式執行失敗");
}

}  // namespace plova
