#include "split/SplitPlain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "format/BlockDigests.h"
#include "format/BlockWriter.h"
#include "format/Crc16.h"
#include "format/CrcCombine.h"
#include "format/EmbeddedIndex.h"
#include "format/Keystream.h"
#include "format/KpxReader.h"
#include "format/KpxWriter.h"
#include "format/Password.h"
#include "format/PieceKeystream.h"
#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "format/Sha256List.h"
#include "job/JobHost.h"
#include "platform/CommitQueue.h"
#include "platform/DataFolder.h"
#include "platform/FailureCause.h"
#include "platform/FileAttributes.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "platform/MadeFiles.h"
#include "platform/OrderedJobs.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/StdioStream.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"
#include "split/CrcList.h"
#include "split/PieceDisguise.h"
#include "split/PieceWriting.h"
#include "platform/Catalogue.h"

namespace plova {

namespace {

constexpr char kErrorCaption[] = N_("分割錯誤");
constexpr char kDoneCaption[] = N_("分割結束");

// The texts in which the disguised split differs from the plain one.
struct SplitTexts {
  const char* folderQuestion;
  const char* subDirTooSmall;
  const char* spacedCaption;  // the caption of a few of the disguised split's failures
};
constexpr SplitTexts kPlainTexts = {N_("沒有看到分割位置的目錄\n請問現在可以動工了嗎?"),
                                    N_("不好意思,子目錄的容量太小了"), kErrorCaption};
constexpr SplitTexts kDisguisedTexts = {N_("沒有看到分割位置的目錄\n借問現在可以動工了嗎?"),
                                        N_("不好意思 子目錄的容量太小了"), N_("分割錯誤  ")};

// Whether the file system of folder has room for every piece with some to spare, so that no
// piece can take another's room (other writers aside). False when that cannot be told.
bool RoomForAll(const std::string& folder, const PieceTable& pieces, const PieceDisguise& disguise) {
  struct statvfs st;
  if (::statvfs(folder.c_str(), &st) != 0) return false;
  int64_t total = int64_t{64} << 20;
  for (const PieceEntry& e : pieces.entries) total += disguise.FrontBytes(e.headerSize) + e.dataSize;
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize >= static_cast<uint64_t>(total);
}

// Pieces written at once, at most: the page cache takes that many side by side; more writers only
// hold more memory.
constexpr int MaxPieceWriters = 8;

// Where one planned piece goes.
struct PieceTarget {
  std::string name;    // prefix + short name + extension, as the index stores it
  std::string folder;  // with a trailing "/"
  bool inSubDir = false;  // false: beside the index
  bool opensSubDir = false;
};

// One piece as a writer makes it, and what the run's thread needs of it afterwards.
struct PieceJob {
  std::string failure;  // the report of the piece's own file, empty while it is sound
  SafeOutput output;    // complete once the job is done, unless failure says otherwise
  int64_t offset = 0;               // where the piece's data begins in the source
  std::optional<SetRandom> stream;  // a scrambled piece's place in the set's stream
  PieceDataResult data;
  uint16_t rawCrc = Crc16Init;  // of the source bytes the piece holds
  std::optional<Sha256Stream> digest;  // of the piece file as written, when the run takes digests
};

class SplitRun {
 public:
  SplitRun(SplitMode mode, bool disguised, const SplitRequest& in, SplitContext& ctx, SplitOutputs& out,
           MadeFiles& made)
      : full_(mode == SplitMode::Full),
        disguise_(disguised, ctx.plugin),
        texts_(disguised ? kDisguisedTexts : kPlainTexts),
        naming_(in.naming),
        in_(in),
        ctx_(ctx),
        out_(out),
        made_(made) {}

  // True when the split is done and reported so.
  bool Run();
  // The user stopped the run: nothing is reported yet, and what it made is still there.
  bool Stopped() const { return stopped_; }

 private:
  // Reports a failure of the run; always returns false so that callers can `return Fail(...)`.
  // A piece still being put in place comes before whatever failed now: when it fails, it is
  // the failure to report, as when each piece took its name before the next was begun.
  bool Fail(std::string text, const char* caption = kErrorCaption) {
    // Pieces still being written after a failed one are not wanted: they go before the report.
    StopPieceJobs();
    if (!DrainCommits()) {
      ctx_.host.ReportResult(Tr("%1無法寫入", commits_.FirstFailure()), Tr(kErrorCaption), IconKind::Error);
      return false;
    }
    ctx_.host.ReportResult(text, Tr(caption), IconKind::Error);
    return false;
  }
  const std::string& ShownSource() const { return in_.sourceShown.empty() ? in_.sourcePath : in_.sourceShown; }
  // Waits until every piece handed on is in place; false when one could not be put there (the
  // pieces after it are not), and then only those before it count as put in place.
  bool DrainCommits() {
    if (commits_.Drain()) return true;
    out_.piecePaths.resize(std::min(out_.piecePaths.size(), commits_.Committed()));
    return false;
  }
  // The bytes of a piece file before its data: the picture of a disguised piece.
  int32_t HeaderSize(const PieceEntry& e) const { return disguise_.FrontBytes(e.headerSize); }

  bool CheckInputs();
  bool OpenSource();
  bool ReadSizes();
  bool CheckTexts();
  bool PrepareFolder();
  void Plan();
  void PlanTargets();
  bool CheckTargets();
  bool WriteHead();
  bool CheckSubDirLimit();
  bool OpenSideOutputs();
  bool WritePieces();
  int PieceWriters() const;
  void GivePieces(int next);
  void WritePieceData(int i, PieceJob& job, const std::atomic<bool>& stop);
  void ReserveInTurn(int i, const PieceJob& job);
  bool TakePiece(int i);
  void ShowAmount();
  void StopPieceJobs();
  bool OpenPieceFolder(const PieceTarget& t, std::string& failure);
  void NotePages(const std::string& folder) {
    for (const std::string& name : pageNames_) made_.NoteFile(folder + name);
  }
  bool Finish();
  void SyncPieceFolders();

  const bool full_;
  PieceDisguise disguise_;
  const SplitTexts& texts_;
  const PieceNaming naming_;
  const SplitRequest& in_;
  SplitContext& ctx_;
  SplitOutputs& out_;
  MadeFiles& made_;  // what a stopped run takes away again
  bool stopped_ = false;
  std::vector<std::string> pageNames_;  // the names an HTML page of the run may take

  // Inputs as numbers.
  int64_t unit_ = 1024;
  int64_t sizeFrom_ = 0;
  int64_t sizeTo_ = 0;
  int64_t pieceCountWanted_ = 0;
  int64_t dirLimit_ = 0;

  std::string dir_;  // the index's folder, with a trailing "/"
  std::string indexPath_;
  std::string comment_;
  std::string sourceName_;
  FileId sourceId_;
  int64_t sourceSize_ = 0;
  int32_t sourceTime_ = -1;
  bool planOverflow_ = false;
  std::vector<PieceTarget> targets_;

  KpxHeader header_;
  UniqueFd source_;       // read only: its close cannot lose anything
  SafeOutput indexFile_;  // the index under its temporary name until the run is complete
  StdioStream index_;     // ... written through this stream
  CrcList crcList_;
  HtmlIndex html_;
  SafeOutput piece_;  // the last piece, held for the index embedded into it
  // Pieces are flushed and take their names on threads of their own, in piece order: as many
  // flushes at once as there can be writers, so that the disk's queue stays full.
  CommitQueue commits_{MaxPieceWriters, MaxPieceWriters};
  std::set<std::string> pieceFolders_;  // folders pieces were renamed in since the last flush
  uint16_t sourceCrc_ = Crc16Init;  // the running CRC of the raw source
  int64_t done_ = 0;
  int64_t crcListTotal_ = 0;  // the bytes of the pieces listed so far

  // Pieces are written several at once, each on one of the writers' threads, and taken back in
  // piece order: the index records, list lines, page links and renames stay on the run's thread.
  int writers_ = 1;
  std::deque<PieceJob> pieceJobs_;  // given and not yet taken, the oldest first
  int nextJob_ = 0;                 // the piece to be given next
  int64_t givenBytes_ = 0;          // the source bytes of the pieces given so far
  std::vector<PieceBuffer> buffers_;
  std::vector<PieceBuffer*> freeBuffers_;
  std::mutex bufferMutex_;
  // Room is reserved in piece order, so that on a nearly full disk a piece never takes the room
  // of one before it; reservedTo_ is the piece whose turn it is.
  // Only where the free room is short: on tmpfs the reservation is half of what a write costs.
  bool reserveInTurn_ = true;
  std::mutex reserveMutex_;
  std::condition_variable reserveTurn_;
  int reservedTo_ = 0;
  std::atomic<int64_t> streamed_ = 0;  // the source bytes the pieces have gone through so far
  int64_t shown_ = -1;                 // the amount shown last
  std::unique_ptr<OrderedJobs> jobs_;  // last: its threads end before what they use goes
};

bool SplitRun::Run() {
  out_.sizesExchanged = false;
  out_.pluginMissing = false;
  out_.passwordKey = 0;
  out_.pieces.Clear();
  out_.piecePaths.clear();
  out_.sourceBlocks.reset();
  out_.pieceDigests.clear();
  if (!CheckInputs() || !OpenSource() || !ReadSizes() || !CheckTexts() || !PrepareFolder()) return false;
  Plan();
  if (!CheckTargets() || !WriteHead() || !CheckSubDirLimit() || !OpenSideOutputs()) return false;
  // The source's digests by block, taken on threads of their own while the writers read it too.
  std::optional<BlockDigester> digester;
  if (full_ && ctx_.takeDigests) {
    digester.emplace(source_.get(), sourceSize_, DigestBlockSize(sourceSize_), DigestThreads(), sourceSize_);
    out_.pieceDigests.resize(out_.pieces.entries.size());
  }
  if (!WritePieces()) return false;
  if (digester) out_.sourceBlocks = TakeRestoredBlocks(*digester, NamePart(in_.sourcePath));
  return Finish();
}

bool SplitRun::CheckInputs() {
  if (!CheckIndexName(in_, ctx_.host)) return false;
  if (disguise_.MissingPlugin()) {
    out_.pluginMissing = true;
    return Fail(Tr("請指定要使用的外掛"));
  }
  if (in_.useSubfolders) {
    int64_t limit = 0;
    // A limit of none or less cannot hold a piece.
    if (!ParseBoxNumber(in_.folderLimitText, limit) || limit <= 0) {
      return Fail(FolderLimitMissingText(in_.folderLimitCaption));
    }
    dirLimit_ = std::min<int64_t>(limit, FolderLimitCap);
  }
  if (in_.sourcePath.empty()) return Fail(Tr("請指定要分割的原始檔案"));
  sourceTime_ = ReadDosTime(in_.sourcePath);
  if (in_.indexPath.empty()) return Fail(Tr("請輸入KPX檔案儲存的地方"));
  indexPath_ = in_.indexPath;
  // A bare file name lives in the current folder.
  dir_ = FolderPart(indexPath_);
  if (dir_.empty()) dir_ = "./";
  return true;
}

bool SplitRun::OpenSource() {
  source_.Reset(::open(in_.sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!source_.IsOpen()) {
    NoteFailureCause(errno);
    return Fail(Tr("%1無法開啟", ShownSource()));
  }
  const int fd = source_.get();
  struct stat st;
  // Only a regular file has a length to cut; a folder, pipe or device cannot be split.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(Tr("%1無法開啟", ShownSource()));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  sourceId_ = FileIdOfStat(st);
  sourceSize_ = st.st_size;
  // By count, an empty source is refused with the other counts too large for it (ReadSizes).
  if (sourceSize_ == 0 && in_.splitBy != SplitBy::Count) {
    return Fail(Tr("%1是空的檔案，沒有可以分割的資料", ShownSource()));
  }
  // Sources of 2 GiB and more get the large form of the index; beyond this not even the most
  // pieces of the largest size hold the source.
  const int64_t largest = MaxSplittableSize(disguise_.PictureRoom());
  if (sourceSize_ > largest) {
    return Fail(Tr("%1太大了，只能分割%2 Byte以下的檔案", ShownSource(), WithThousands(largest)));
  }
  return true;
}

bool SplitRun::ReadSizes() {
  const int unitIndex = static_cast<int>(in_.unit);
  unit_ = SizeUnits[unitIndex >= 0 && unitIndex <= 2 ? unitIndex : 1];
  if (in_.splitBy == SplitBy::Count) {
    int64_t count = 0;
    if (!ParseBoxNumber(in_.pieceCountText, count) || count <= 0) return Fail(Tr("請指定一下分割數目"));
    if (MaxPieceCount(sourceSize_, naming_) < count) return Fail(Tr("快超過可以分割的最大個數"));
    // Too few pieces of a large source would each reach 2 GiB.
    const int64_t fewest = SmallestPieceCount(sourceSize_, disguise_.PictureRoom());
    if (count < fewest) {
      return Fail(Tr("分割大小尺寸太大了，每個分割檔案必須小於2GByte（至少要分割%1個）", std::to_string(fewest)));
    }
    pieceCountWanted_ = count;
    return true;
  }

  if (in_.smallestSizeText.empty() && in_.largestSizeText.empty()) return Fail(Tr("請指定分割大小尺寸"));
  int64_t from = 0;
  int64_t to = 0;
  // Empty or not a number counts as 0 when the two are compared.
  bool fromIsNumber = ParseBoxNumber(in_.smallestSizeText, from);
  bool toIsNumber = ParseBoxNumber(in_.largestSizeText, to);
  // The two sizes are exchanged, as the window then shows them; from here on they are read so.
  if (from > to) {
    std::swap(from, to);
    std::swap(fromIsNumber, toIsNumber);
    out_.sizesExchanged = true;
    if (ctx_.exchangeSizes) ctx_.exchangeSizes();
  }
  // A largest size that is no number leaves nothing to cut by; an empty smallest one means it.
  if (!toIsNumber || to <= 0) return Fail(Tr("請指定分割大小尺寸"), texts_.spacedCaption);
  if (!fromIsNumber) from = to;
  if (from <= 0) return Fail(Tr("請指定分割大小尺寸"), texts_.spacedCaption);
  // Every piece file must have room for its picture; a smallest size of the largest picture's
  // exactly is accepted.
  if (!disguise_.LeavesRoom(from, unit_)) {
    return Fail(Tr(" 您偽裝外掛的大小比分割大小還要大"));
  }
  if (to > MaxDataSize / unit_) {
    return Fail(Tr("分割大小尺寸太大了，每個分割檔案必須小於2GByte"));
  }
  sizeFrom_ = from;
  sizeTo_ = to;
  return true;
}

bool SplitRun::CheckTexts() {
  // Readers hold the comment and names in fixed buffers; longer texts would make the index
  // unreadable, and a "/" in a piece name would put the piece outside its folder.
  comment_ = StoredNamePart(in_.comment);
  if (comment_.size() > MaxCommentBytes) return Fail(Tr("附註太長了，最多只能有1999個位元組"));
  // As the index stores it: a name that is not UTF-8 comes back byte for byte (StoredName).
  sourceName_ = StoredName(NamePart(in_.sourcePath));
  if (sourceName_.size() > MaxNameBytes) return Fail(Tr("%1的檔名太長了", ShownSource()));
  if (disguise_.disguised() && in_.pluginName.size() > MaxNameBytes) return Fail(Tr("%1的檔名太長了", in_.pluginName));
  if (in_.namePrefix.find('/') != std::string::npos) return Fail(Tr("這個分割檔名無法使用"));
  // A password that decodes to no bytes would protect nothing: any empty answer opens it.
  if (PasswordDecodesEmpty(in_.password)) return Fail(Tr("這個密碼無法使用"));
  return true;
}

bool SplitRun::PrepareFolder() {
  if (IsDirectory(dir_)) return true;
  if (!ctx_.host.AskYesNo(Question::CreateSplitFolder, Tr(texts_.folderQuestion), Tr("分割先檢查"))) {
    return Fail(Tr("分割已經停下來了"));
  }
  made_.NoteFolders(dir_);
  if (!MakeFolders(dir_, 0777)) return Fail(Tr("無法製作新增目錄"));
  return true;
}

void SplitRun::Plan() {
  PieceTable& table = out_.pieces;
  int64_t remaining = sourceSize_;
  int64_t stillToPlan = pieceCountWanted_;
  while (remaining > 0 && static_cast<int>(table.entries.size()) < MaxPieces) {
    PieceEntry entry;
    const PieceDisguise::Picture picture = disguise_.NextPicture(in_.randomPictures, ctx_.runtimeRandom);
    entry.headerIndex = picture.index;
    entry.headerSize = picture.size;
    int64_t size = in_.splitBy == SplitBy::Count
                       ? ByCountSize(remaining, stillToPlan--)
                       : PickPieceSize(sizeFrom_, sizeTo_, unit_, ctx_.runtimeRandom) - entry.headerSize;
    if (size < 1) size = 1;
    if (size > remaining) size = remaining;
    entry.dataSize = size;
    const int i = static_cast<int>(table.entries.size());
    entry.shortName = in_.naming == PieceNaming::Random ? UniqueRandomName(table, i, ctx_.runtimeRandom)
                                                        : ShortName(i, naming_);
    table.entries.push_back(std::move(entry));
    if (size > table.largestDataSize) table.largestDataSize = size;
    remaining -= size;
  }
  planOverflow_ = remaining > 0;
  if (in_.naming == PieceNaming::Random) SortPieceNames(table, static_cast<int>(table.entries.size()));
  if (!planOverflow_) PlanTargets();
}

// Names and folders of every piece, decided before anything is written so that the targets can
// be checked against the source first. The extensions are drawn in piece order, as the pieces
// would draw them one by one.
void SplitRun::PlanTargets() {
  const std::string fixedExt = FixedExtension(in_.extensionPattern);
  const bool bySize = in_.folderLimit == FolderLimit::Size;
  const int64_t limit = bySize ? dirLimit_ * 1048576 : dirLimit_;
  SubfolderWalk walk(limit, in_.subfolderNaming);
  targets_.clear();
  targets_.reserve(out_.pieces.entries.size());
  for (const PieceEntry& e : out_.pieces.entries) {
    PieceTarget t;
    std::string ext;
    if (in_.randomExtension) {
      ext = PickRandomExt(in_.extensionPattern, in_.extensionList, in_.foundExtIndex, ctx_.runtimeRandom);
    } else {
      ext = disguise_.Extension(e.headerIndex, fixedExt, in_.fixedExtension);
    }
    t.name = in_.namePrefix + e.shortName + ext;
    t.folder = dir_;
    if (in_.useSubfolders) {
      const SubfolderWalk::Step step = walk.Next(bySize ? int64_t{HeaderSize(e)} + e.dataSize : 1);
      t.opensSubDir = step.opens;
      t.inSubDir = true;
      t.folder = dir_ + step.name + "/";
    }
    targets_.push_back(std::move(t));
  }
}

// Nothing the run writes may replace the source, and no piece may replace the index, the CRC
// list or an HTML page of the same run.
bool SplitRun::CheckTargets() {
  for (const PieceTarget& t : targets_) {
    if (t.name.size() > MaxNameBytes) return Fail(Tr("分割檔名太長了，最多只能有311個位元組"));
    // A zero byte from an extension list would cut the file's name short of the one the index
    // records, and a reader refuses such a name: the set could never be read back.
    if (!IsSafeStoredName(t.name, false)) return Fail(Tr("這個分割檔名無法使用"));
  }
  if (FileIdOfPath(indexPath_, true) == sourceId_) return Fail(Tr("這個KPX檔名無法使用"));
  const std::string crcPath = CrcListPath(indexPath_);
  if (in_.writeCrcList) {
    if (crcPath == indexPath_) return Fail(Tr("這個KPX檔名無法使用"));
    if (FileIdOfPath(crcPath, true) == sourceId_) return Fail(Tr("%1與原始檔案相同，無法寫入", crcPath));
  }
  if (planOverflow_) return true;  // refused once the index exists, before any piece is written

  // The page names html.def may choose: index.html and every pattern's linked page.
  std::vector<std::string>& pageNames = pageNames_;
  pageNames.clear();
  if (in_.writeHtmlPages) {
    pageNames.push_back(HtmlIndexFileName);
    for (int k : HtmlPatternNumbers(ctx_.dataFolder)) {
      const std::string link = ReadHtmlPattern(ctx_.dataFolder, k).linkname;
      if (!link.empty()) pageNames.push_back(link);
    }
  }
  std::vector<std::string> pagePaths;
  if (in_.writeHtmlPages && !in_.useSubfolders) {
    for (const std::string& name : pageNames) pagePaths.push_back(dir_ + name);
  }

  const std::string indexName = NamePart(indexPath_);
  const std::string crcName = NamePart(crcPath);
  for (const PieceTarget& t : targets_) {
    if (!full_) break;
    if (in_.writeHtmlPages && in_.useSubfolders && t.opensSubDir) {
      for (const std::string& name : pageNames) pagePaths.push_back(t.folder + name);
    }
    const std::string path = t.folder + t.name;
    // A piece replaces whatever has its name (the entry itself, not what a link points to).
    if (FileIdOfPath(path, false) == sourceId_) return Fail(Tr("%1與原始檔案相同，無法寫入", path));
    if (!t.inSubDir && (t.name == indexName || (in_.writeCrcList && t.name == crcName))) {
      return Fail(Tr("%1與KPX檔案或CRC檔案相同，無法寫入", path));
    }
    for (const std::string& name : pageNames) {
      if (t.name == name) return Fail(Tr("%1與HTML檔案相同，無法寫入", path));
    }
  }
  for (const std::string& path : pagePaths) {
    if (FileIdOfPath(path, true) == sourceId_) return Fail(Tr("%1與原始檔案相同，無法寫入", path));
  }
  // Pages beside the index must not write over the index or the CRC list of the same run.
  if (in_.writeHtmlPages && !in_.useSubfolders) {
    for (const std::string& name : pageNames) {
      if (name == indexName || (in_.writeCrcList && name == crcName)) {
        return Fail(Tr("%1%2與KPX檔案或CRC檔案相同，無法寫入", dir_, name));
      }
    }
  }
  return true;
}

bool SplitRun::WriteHead() {
  // Outputs appear under their names only when complete; a killed run of before may have left
  // its temporaries here.
  RemoveStaleTemporaries(dir_, SplitTempTag);
  if (!indexFile_.Create(indexPath_, SplitTempTag) || !index_.OpenOnCopyOf(indexFile_.fd(), "wb")) {
    NoteFailureCause(errno);
    return Fail(Tr("%1無法開啟", indexPath_));
  }
  if (planOverflow_) {
    // A large source needs large pieces: say how large the smallest must be.
    if (sourceSize_ < LargeSourceSize) return Fail(Tr("超過分割的最大數目了"));
    return Fail(Tr("超過分割的最大數目了（每個分割檔案至少要%1 Byte）", WithThousands(SmallestPieceSize(sourceSize_, disguise_.PictureRoom()))));
  }

  const PieceTable& table = out_.pieces;
  header_ = KpxHeader{};
  header_.sourceSize = sourceSize_;
  header_.sourceTime = sourceTime_;
  header_.pieceCount = static_cast<int32_t>(table.entries.size());
  if (in_.scramble) {
    header_.scramble = 3;
    header_.flags = KeyedFlag;
  }
  if (!in_.password.empty()) header_.flags |= PasswordFormDigest | KeyedFlag;
  // The large form exactly when today's cannot describe the source.
  header_.flags |= static_cast<uint16_t>(SetKindFor(disguise_.disguised(), sourceSize_));
  header_.sourceAttr = ReadSourceAttr(in_.sourcePath);
  if (header_.sourceAttr == kInvalidAttributes) return Fail(Tr("%1無法開啟", ShownSource()));

  std::FILE* f = index_.get();
  if (!WriteKpxHeader(f, header_)) return Fail(Tr("%1無法寫入", indexPath_), texts_.spacedCaption);
  uint16_t key = 0;
  const auto putText = [f](const std::string& t) { return WriteKpxText(f, t) == KpxTextWrite::Done; };
  const bool ok = putText(comment_) && putText(sourceName_) &&
                  (!disguise_.disguised() || putText(in_.pluginName)) &&
                  WritePasswordRecord(f, in_.password, header_.keyed(), key) == PasswordRecordWrite::Done;
  out_.passwordKey = key;
  if (!ok) return Fail(Tr("%1無法寫入", indexPath_));

  SeedSetStream(ctx_.setRandom, header_, in_.sourcePath, key);

  writers_ = PieceWriters();
  buffers_.resize(static_cast<size_t>(writers_));
  for (PieceBuffer& buffer : buffers_) {
    if (!buffer.Allocate(table.largestDataSize)) return Fail(Tr("記憶體不足"));
    freeBuffers_.push_back(&buffer);
  }
  return true;
}

bool SplitRun::CheckSubDirLimit() {
  if (in_.useSubfolders && in_.folderLimit == FolderLimit::Size &&
      dirLimit_ * 1048576 < out_.pieces.largestDataSize) {
    return Fail(Tr(texts_.subDirTooSmall), texts_.spacedCaption);
  }
  return true;
}

bool SplitRun::OpenSideOutputs() {
  if (in_.writeCrcList) {
    const CreateOutcome opened = OpenCrcList(crcList_, indexPath_);
    if (!opened) return Fail(Tr("%1無法開啟", opened.failedPath));
  }
  sourceCrc_ = Crc16Init;
  if (!in_.useSubfolders && in_.writeHtmlPages) {
    NotePages(dir_);
    const CreateOutcome begun =
        BeginHtmlIndex(html_, dir_, ctx_.dataFolder, ctx_.runtimeRandom, ctx_.htmlReseed);
    if (!begun) return Fail(Tr("%1無法開啟", begun.failedPath));
  }
  return true;
}

// How many pieces are written at once: one per core the process may use, at most MaxPieceWriters.
int SplitRun::PieceWriters() const {
  return std::clamp(ctx_.writers > 0 ? ctx_.writers : UsableCores(), 1, MaxPieceWriters);
}

bool SplitRun::WritePieces() {
  const int count = static_cast<int>(out_.pieces.entries.size());
  done_ = 0;
  reserveInTurn_ = full_ && !RoomForAll(dir_, out_.pieces, disguise_);
  // A single writer writes on the run's own thread.
  jobs_ = std::make_unique<OrderedJobs>(writers_ > 1 ? writers_ : 0);
  for (int i = 0; i < count; ++i) {
    ctx_.host.ShowProgress(Tr("%1 / %2 Byte  處理中…", WithThousands(done_), WithThousands(sourceSize_)));
    shown_ = streamed_;
    ctx_.host.ShowProgressAmount(shown_, sourceSize_);
    GivePieces(i);
    jobs_->WaitFor(static_cast<size_t>(i), [this] { ShowAmount(); });
    if (!TakePiece(i)) return false;
    // A piece that could not be put in place ends the run now, not after every piece after it
    // was written in vain.
    if (commits_.Failed()) return Fail(Tr("%1無法寫入", commits_.FirstFailure()));
    done_ += out_.pieces.entries[i].dataSize;
    if (ctx_.host.StopRequested()) {
      // Reported once the run's temporaries are gone and what it put in place is taken away.
      StopPieceJobs();
      stopped_ = true;
      return false;
    }
  }
  jobs_.reset();
  return true;
}

void SplitRun::ShowAmount() {
  const int64_t amount = streamed_;
  if (amount == shown_) return;
  shown_ = amount;
  ctx_.host.ShowProgressAmount(amount, sourceSize_);
}

void SplitRun::StopPieceJobs() {
  if (jobs_) jobs_->Stop();
  jobs_.reset();
  pieceJobs_.clear();  // their temporaries go
}

// Opens the piece's subfolder (and its HTML page) when the piece starts one. On failure `failure`
// holds the report; the piece's data is still processed so that the index and the CRC list get
// the piece's record and line before the run ends.
bool SplitRun::OpenPieceFolder(const PieceTarget& t, std::string& failure) {
  if (!t.opensSubDir) return true;
  const std::string folder = t.folder.substr(0, t.folder.size() - 1);
  made_.NoteFolders(folder);
  if (!IsDirectory(folder) && !MakeFolders(folder, 0777)) {
    failure = Tr("目錄%1 無法製作", folder);
    return false;
  }
  RemoveStaleTemporaries(folder, SplitTempTag);
  if (in_.writeHtmlPages) {
    // The page of the folder before goes in place once its pieces are.
    if (!DrainCommits()) {
      failure = Tr("%1無法寫入", commits_.FirstFailure());
      return false;
    }
    if (html_.IsOpen() && !EndHtmlIndex(html_)) {
      failure = Tr("%1無法寫入", html_.Path());
      return false;
    }
    NotePages(t.folder);
    const CreateOutcome begun =
        BeginHtmlIndex(html_, t.folder, ctx_.dataFolder, ctx_.runtimeRandom, ctx_.htmlReseed);
    if (!begun) {
      failure = Tr("%1無法開啟", begun.failedPath);
      return false;
    }
  }
  return true;
}

// Gives the pieces from `next` on while fewer than writers_ are out. A piece that opens a
// subfolder waits until every piece before it is taken: the folder's page follows theirs.
void SplitRun::GivePieces(int next) {
  const int count = static_cast<int>(out_.pieces.entries.size());
  while (nextJob_ < count && nextJob_ - next < writers_) {
    const int i = nextJob_;
    const PieceTarget& target = targets_[i];
    if (target.opensSubDir && i > next) return;
    PieceJob& job = pieceJobs_.emplace_back();
    // A failure of the piece's folder is reported after the piece's record is in the index, as
    // when the piece is written whole after its data was processed.
    if (full_) OpenPieceFolder(target, job.failure);
    job.offset = givenBytes_;
    givenBytes_ += out_.pieces.entries[i].dataSize;
    if (header_.scramble != 0) {
      // Each piece goes on from where the set's stream stands after the pieces before it.
      job.stream.emplace(ctx_.setRandom);
      ctx_.setRandom.SkipRandom(out_.pieces.entries[i].dataSize);
    }
    ++nextJob_;
    jobs_->Give([this, i, &job](const std::atomic<bool>& stop) { WritePieceData(i, job, stop); });
  }
}

// On a writer's thread: the piece's file made whole under its temporary name, or its failure.
void SplitRun::WritePieceData(int i, PieceJob& job, const std::atomic<bool>& stop) {
  const PieceEntry& entry = out_.pieces.entries[i];
  const PieceTarget& target = targets_[i];
  const std::string piecePath = target.folder + target.name;
  // A piece replaces a file or link of its name when it is complete (the rename); a folder,
  // device or pipe in the way is left alone (Create refuses it).
  if (full_ && job.failure.empty() && !job.output.Create(piecePath, SplitTempTag)) {
    job.failure = Tr("%1無法寫入", piecePath);
  }
  ReserveInTurn(i, job);
  const OutputWriter writer(in_.chunkedWrites);
  if (full_ && ctx_.takeDigests) job.digest.emplace();
  Sha256Stream* const digest = job.digest ? &*job.digest : nullptr;
  // The picture comes first, copied from the plugin as it is.
  if (HeaderSize(entry) > 0 && job.output.IsOpen() &&
      !disguise_.WritePicture(job.output, entry.headerIndex, writer, digest)) {
    job.output.Abandon();
    job.failure = Tr("%1無法寫入", piecePath);
  }
  const bool scrambled = job.stream.has_value();
  const uint8_t startByte = static_cast<uint8_t>(header_.pieceCount & 0xFF);
  PieceKeystream keystream(header_.scramble - 1, startByte, entry.dataSize, scrambled ? *job.stream : ctx_.setRandom);
  std::function<void(const uint8_t*, size_t)> raw;
  if (scrambled) raw = [&job](const uint8_t* p, size_t n) { job.rawCrc = Crc16Update(job.rawCrc, p, n); };
  PieceBuffer* buffer;
  {
    const std::lock_guard lock(bufferMutex_);
    buffer = freeBuffers_.back();  // a piece is out only while fewer than writers_ are
    freeBuffers_.pop_back();
  }
  int64_t counted = 0;
  // A piece may take a long while: the amount moves on with every block.
  job.data = StreamPieceData(source_.get(), job.offset, *buffer, entry.dataSize, keystream, job.output, writer, raw,
                             [&](int64_t pieceDone) {
                               streamed_ += pieceDone - counted;
                               counted = pieceDone;
                               if (writers_ > 1) {
                                 jobs_->Poke();
                               } else {
                                 ShowAmount();
                               }
                               return !stop;
                             },
                             digest);
  {
    const std::lock_guard lock(bufferMutex_);
    freeBuffers_.push_back(buffer);
  }
  if (job.data.writeFailed) job.failure = Tr("%1無法寫入", piecePath);
  // Unscrambled, the piece's own CRC runs over the source's bytes: the source CRC follows from it
  // without a second pass.
  if (!scrambled) job.rawCrc = job.data.dataCrc;
  if (job.data.stopped) job.output.Abandon();
}

// On a disk that cannot hold every piece, the piece's room is claimed after that of every piece
// before it, so that a later piece never takes the room an earlier one needs; elsewhere each piece
// reserves its own where that saves time. Only pieces large enough to gain are reserved. Every
// piece before this one has begun, so the turn always comes.
void SplitRun::ReserveInTurn(int i, const PieceJob& job) {
  const PieceEntry& entry = out_.pieces.entries[i];
  const int64_t length = int64_t{HeaderSize(entry)} + entry.dataSize;
  const bool gains = job.output.IsOpen() && length >= static_cast<int64_t>(PieceBlockSize);
  if (!reserveInTurn_) {
    if (gains) ReserveRoomAhead(job.output.fd(), length);
    return;
  }
  std::unique_lock lock(reserveMutex_);
  reserveTurn_.wait(lock, [&] { return reservedTo_ == i; });
  // Advisory: a file system without reservations, or without the room, is met by the writes.
  if (gains) (void)::fallocate(job.output.fd(), FALLOC_FL_KEEP_SIZE, 0, length);
  reservedTo_ = i + 1;
  lock.unlock();
  reserveTurn_.notify_all();
}

// On the run's thread, in piece order: the piece's record, list line and link, and its rename.
bool SplitRun::TakePiece(int i) {
  PieceJob& job = pieceJobs_.front();
  const PieceEntry& entry = out_.pieces.entries[i];
  const PieceTarget& target = targets_[i];
  const std::string piecePath = target.folder + target.name;
  const bool last = i + 1 == static_cast<int>(out_.pieces.entries.size());
  if (!job.data.readOk) return Fail(Tr("%1無法讀取", ShownSource()));
  const uint16_t dataCrc = job.data.dataCrc;
  sourceCrc_ = Crc16Combine(sourceCrc_, job.rawCrc, entry.dataSize);
  const int32_t headerSize = HeaderSize(entry);

  PieceRecord record;
  record.pieceName = target.name;
  record.dataSize = entry.dataSize;
  record.dataCrc = dataCrc;
  record.headerIndex = entry.headerIndex;
  record.headerSize = headerSize;
  if (!WritePieceRecord(index_.get(), record, header_)) return Fail(Tr("%1無法寫入", indexPath_));
  // With the index going into the last piece, its line waits for the finished file.
  if (crcList_.IsOpen() && !(full_ && last && in_.embedIndex)) {
    // The line describes the whole piece file, picture included.
    const uint16_t fileCrc = disguise_.FileCrc(entry.headerIndex, dataCrc, entry.dataSize);
    WriteCrcLine(crcList_, target.name, fileCrc, int64_t{headerSize} + entry.dataSize);
    crcListTotal_ += int64_t{headerSize} + entry.dataSize;
  }
  const std::string failure = std::move(job.failure);
  // The last piece's file changes yet when the index goes into it.
  if (job.digest && !(last && in_.embedIndex)) out_.pieceDigests[static_cast<size_t>(i)] = job.digest->Final();
  if (full_ && failure.empty()) {
    if (last && in_.embedIndex) {
      // The last piece takes its name once the index is in it (Finish).
      piece_ = std::move(job.output);
    } else {
      // Each piece is flushed before it takes its name, on the commit queue's threads while the
      // next pieces are written; the folders' entries are flushed once, in SyncPieceFolders,
      // before the run reports anything done.
      pieceFolders_.insert(target.folder);
      made_.NoteFile(piecePath);  // before the commit queue renames it into place
      out_.piecePaths.push_back(piecePath);
      commits_.Add(std::move(job.output));
    }
  }
  pieceJobs_.pop_front();
  if (!full_) return true;
  if (!failure.empty()) return Fail(failure);
  if (html_.IsOpen()) AddHtmlLink(html_, target.name);
  return true;
}

void SplitRun::SyncPieceFolders() {
  for (const std::string& folder : pieceFolders_) SyncFolder(folder);
  pieceFolders_.clear();
}

bool SplitRun::Finish() {
  // The side outputs are put in place as they close; one that could not be written whole is a
  // failed split, not a success with a broken list or page.
  // Nothing is reported done, and no page lists a piece, before every piece is in place.
  if (!DrainCommits()) return Fail(Tr("%1無法寫入", commits_.FirstFailure()));
  if (html_.IsOpen() && !EndHtmlIndex(html_)) return Fail(Tr("%1無法寫入", html_.Path()));
  buffers_.clear();
  const bool indexOk = WriteSourceCrc(index_.get(), sourceCrc_) && index_.Close();
  source_.Reset();
  if (!indexOk) return Fail(Tr("%1無法寫入", indexPath_));

  const int count = header_.pieceCount;
  if (full_ && in_.embedIndex) {
    const PieceTarget& last = targets_.back();
    const std::string lastPath = last.folder + last.name;
    // Both are still temporaries: the index goes into the piece, and the piece takes its name.
    if (EmbedIndex(piece_.TempPath(), indexFile_.TempPath(), in_.chunkedWrites, ctx_.host, lastPath,
                   indexPath_) != EmbedResult::Done) {
      return false;
    }
    SyncPieceFolders();
    if (!piece_.Commit()) return Fail(Tr("%1無法寫入", lastPath));
    out_.piecePaths.push_back(lastPath);
    if (crcList_.IsOpen()) {
      const int64_t length = WriteFileCrcLine(crcList_, lastPath);
      if (!CloseCrcList(crcList_, count, crcListTotal_ + length, true))
        return Fail(Tr("%1無法寫入", crcList_.Path()));
    }
    ctx_.host.ReportResult(Tr("分割正常完成。\n分割資料是%1 裡面有外掛埋入", ShownText(last.name)),
                           Tr(kDoneCaption), IconKind::Information);
    return true;
  }
  SyncPieceFolders();
  if (!indexFile_.Commit()) return Fail(Tr("%1無法寫入", indexPath_));
  if (crcList_.IsOpen() && !CloseCrcList(crcList_, count, crcListTotal_, false)) {
    return Fail(Tr("%1無法寫入", crcList_.Path()));
  }
  ctx_.host.ReportResult(Tr("分割正常完成"), Tr(kDoneCaption), IconKind::Information);
  return true;
}

}  // namespace

bool CheckIndexName(const SplitRequest& in, JobHost& host) {
  // The index would be written over the source. Names that differ only in the case of letters are
  // refused too, as on a file system that folds case; a second name of the very file is caught
  // once the source is open.
  if (!in.sourcePath.empty() && CompareNamesIgnoringCase(in.sourcePath, in.indexPath) == 0) {
    host.ReportResult(Tr("這個KPX檔名無法使用"), Tr(kErrorCaption), IconKind::Error);
    return false;
  }
  return true;
}

namespace {

// A stopped split says what it took away, or what it could not.
void ReportStoppedSplit(const MadeFiles::Removal& removal, JobHost& host, SplitOutputs& out) {
  out.piecePaths.clear();  // none of them is left to the jobs that would follow
  std::string text = Tr("分割處理被打斷了");
  if (!removal.failed.empty()) {
    text += Tr("\n這次製作的檔案有%1個無法刪除：\n%2", std::to_string(removal.failed.size()), ShownText(removal.failed.front()));
  } else if (removal.removed > 0) {
    text += Tr("\n這次製作的%1個檔案已經刪除了", std::to_string(removal.removed));
  }
  host.ReportResult(text, Tr(kErrorCaption), IconKind::Error);
}

SplitOutcome RunSplit(SplitMode mode, bool disguised, const SplitRequest& in, SplitContext& ctx,
                      SplitOutputs& out) {
  MadeFiles made;
  bool stopped = false;
  bool done = false;
  {
    SplitRun run(mode, disguised, in, ctx, out, made);
    done = run.Run();
    stopped = run.Stopped();
  }  // its temporaries go, and every piece handed to the commit queue is in place
  if (stopped) ReportStoppedSplit(made.RemoveMade(), ctx.host, out);
  return done && !stopped ? SplitOutcome::Done : SplitOutcome::Failed;
}

}  // namespace

SplitOutcome SplitPlain(SplitMode mode, const SplitRequest& in, SplitContext& ctx, SplitOutputs& out) {
  return RunSplit(mode, false, in, ctx, out);
}

SplitOutcome SplitDisguised(SplitMode mode, const SplitRequest& in, SplitContext& ctx, SplitOutputs& out) {
  return RunSplit(mode, true, in, ctx, out);
}

}  // namespace plova
