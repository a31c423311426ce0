#include "split/ReSplit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "format/EmbeddedIndex.h"
#include "format/Keystream.h"
#include "format/KpxReader.h"
#include "format/Password.h"
#include "format/PieceKeystream.h"
#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "job/JobHost.h"
#include "platform/FailureCause.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"
#include "plugin/KpgFile.h"
#include "split/PieceDisguise.h"
#include "split/PieceWriting.h"
#include "platform/Catalogue.h"

namespace plova {

namespace {

constexpr char kIndexCaption[] = N_("A分割錯誤");
constexpr char kSplitCaption[] = N_("分割錯誤");
constexpr char kPasswordCaption[] = N_("密碼輸入");
constexpr char kPasswordPrompt[] = N_("請輸入密碼");
constexpr char kIndexBroken[] = N_("KPX檔案不正常");
constexpr char kPictureMismatch[] = N_("外掛檔案有問題 ----");

// Where one piece of the set goes, ticked or not: the walk over subfolders passes every piece.
struct ReSplitTarget {
  std::string folder;  // with a trailing "/"
  bool opensSubDir = false;
  std::string name;  // made under this name (ReSplitPieceName); ticked pieces only
};

class ReSplitRun {
 public:
  ReSplitRun(const ReSplitRequest& in, ReSplitContext& ctx, ReSplitOutputs& out)
      : in_(in), ctx_(ctx), out_(out) {}

  ReSplitOutcome Run();

 private:
  // Reports a failure of the run; always returns false so that callers can `return Fail(...)`.
  bool Fail(const std::string& text, const char* caption = ReSplitErrorCaption) {
    ctx_.host.ReportResult(text, Tr(caption), IconKind::Error);
    return false;
  }
  bool disguised() const { return header_.disguised(); }
  bool ticked(size_t i) const { return in_.ticked[i]; }

  bool CheckRequest();
  bool OpenFiles();
  bool ReadPrologue();
  bool CheckPassword(const KpxPasswordRecord& record, uint16_t& key);
  bool ReadRecords();
  bool PlanTargets();
  bool CheckTargets();
  bool MakePieces();
  bool MakePiece(size_t i);
  bool EmbedInto(const std::string& path);

  const ReSplitRequest& in_;
  ReSplitContext& ctx_;
  ReSplitOutputs& out_;

  bool useSubfolders_ = false;  // the split's subfolder rule applies (checkDir2 and checkDir1)
  std::string dest_;            // with a trailing "/"
  std::optional<PieceDisguise> disguise_;  // once the index's prologue is read
  EmbeddedState embedded_;
  KpxReader reader_;
  FileId indexId_;
  UniqueFd source_;  // read only: its close cannot lose anything
  FileId sourceId_;
  int64_t sourceSize_ = 0;
  KpxHeader header_;
  std::string sourceName_;
  std::vector<PieceRecord> records_;
  int64_t largestDataSize_ = 0;
  std::vector<ReSplitTarget> targets_;
  PieceBuffer buffer_;
  SafeOutput piece_;
  int64_t done_ = 0;
};

ReSplitOutcome ReSplitRun::Run() {
  out_.writtenPieces.clear();
  if (!CheckRequest() || !OpenFiles() || !ReadPrologue() || !ReadRecords() || !PlanTargets() ||
      !CheckTargets() || !MakePieces()) {
    return ReSplitOutcome::Failed;  // Fail reported it
  }
  buffer_.Release();
  source_.Reset();
  ctx_.host.ReportResult(TrN("%1檔案制式標準再分割好了", "%1檔案制式標準再分割好了",
                             static_cast<int64_t>(out_.writtenPieces.size()), out_.writtenPieces.size()),
                         Tr(ReSplitDoneCaption), IconKind::Information);
  return ReSplitOutcome::Done;
}

bool ReSplitRun::CheckRequest() {
  if (in_.ticked.empty()) return Fail(Tr("請輸入指定KPX檔名"));
  useSubfolders_ = in_.bySubfolders && in_.splitSubfolders;
  // A limit of none or less cannot hold a piece.
  int64_t folderLimit = 0;
  if (useSubfolders_ && (!ParseBoxNumber(in_.folderLimitText, folderLimit) || folderLimit <= 0)) {
    return Fail(FolderLimitMissingText(in_.folderLimitCaption));
  }
  if (std::none_of(in_.ticked.begin(), in_.ticked.end(), [](bool t) { return t; })) {
    return Fail(Tr("請指定再分割原始檔案"));
  }
  if (in_.sourcePath.empty()) return Fail(Tr("請指定要分割的原始檔案"));
  if (in_.indexPath.empty()) return Fail(Tr("請指定KPX檔案的位置"));
  switch (in_.destination) {
    case ReSplitDestination::Folder:
      if (in_.destFolder.empty()) return Fail(Tr("請指定再分割位置"));
      dest_ = in_.destFolder;
      break;
    case ReSplitDestination::BesideIndex:
      dest_ = FolderPart(in_.indexPath);
      break;
    case ReSplitDestination::BesideSource:
      dest_ = FolderPart(in_.sourcePath);
      break;
  }
  // A bare file name lives in the current folder.
  if (dest_.empty()) dest_ = "./";
  if (dest_.back() != '/') dest_ += '/';
  if (!IsDirectory(dest_)) return Fail(Tr("%1沒有看到", dest_));
  return true;
}

bool ReSplitRun::OpenFiles() {
  // The index is taken out of the piece into memory and read from there: the piece it came from
  // may then be made again like any other.
  LoadEmbeddedIndex(in_.indexPath, embedded_);
  if (!OpenJobIndex(reader_, in_.indexPath, embedded_)) {
    NoteFailureCause(reader_.fault().systemError);
    return Fail(Tr("%1無法開啟", in_.indexPath));
  }
  if (!embedded_.present()) indexId_ = FileIdOfPath(in_.indexPath);

  source_.Reset(::open(in_.sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!source_.IsOpen()) {
    NoteFailureCause(errno);
    return Fail(Tr("%1無法開啟", in_.sourcePath));
  }
  struct stat st;
  // Only a regular file has the set's bytes; a folder, pipe or device is none.
  if (::fstat(source_.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(Tr("%1無法開啟", in_.sourcePath));
  ::fcntl(source_.get(), F_SETFL, ::fcntl(source_.get(), F_GETFL) & ~O_NONBLOCK);
  sourceId_ = FileIdOfStat(st);
  sourceSize_ = st.st_size;
  return true;
}

bool ReSplitRun::ReadPrologue() {
  if (reader_.Size() < static_cast<int64_t>(KpxHeaderSize) || !reader_.ReadHeader(header_)) {
    if (reader_.error() == KpxError::NotIndex && reader_.Size() >= static_cast<int64_t>(KpxHeaderSize)) {
      return Fail(Tr("KPX檔案不正確"));
    }
    // A large-form header whose size fields no writer produces.
    if (reader_.error() == KpxError::Damaged) return Fail(Tr(kIndexBroken));
    if (reader_.error() == KpxError::CannotOpen) NoteFailureCause(reader_.fault().systemError);
    return Fail(Tr("%1無法讀取", in_.indexPath));
  }
  if (header_.sourceSize != sourceSize_) return Fail(Tr("分割來源檔案有問題"));
  if (!IsKnownSetKind(header_.setKind())) return Fail(Tr("很抱歉 我沒辦法對應這個版本喔"));
  // The ticks belong to the list of the index as it was read for the tab; an index changed since
  // would make other pieces than the ticked ones.
  if (header_.pieceCount >= 0 && header_.pieceCount <= MaxPieces &&
      in_.ticked.size() != static_cast<size_t>(header_.pieceCount)) {
    return Fail(Tr("%1跟清單不一樣，請重新指定KPX檔案", in_.indexPath));
  }

  // The comment is only skipped, so it may be as long as its length field allows.
  KpxText comment;
  if (!reader_.ReadText(comment, 0xFFFF, "commentText")) {
    return reader_.fault().field == "commentText length" ? Fail(Tr(kIndexBroken))
                                                         : Fail(Tr(kIndexBroken), kIndexCaption);
  }
  if (!reader_.ReadSourceName(sourceName_)) return Fail(Tr(kIndexBroken));
  // The source may have gained characters at the end of its name, never lost any. A name stored
  // in Big5, or with bytes kept as characters (StoredName), is also found as the name such a file
  // has here.
  const std::string fileName = NamePart(in_.sourcePath);
  const auto beginsWith = [&fileName](const std::string& prefix) { return fileName.starts_with(prefix); };
  if (!beginsWith(sourceName_) && !beginsWith(NativeName(sourceName_))) {
    return Fail(Tr("KPX檔案不正確 - 0"));
  }

  if (disguised()) {
    KpxText pluginName;
    if (!reader_.ReadPluginName(pluginName)) return Fail(Tr("無法讀取KPX檔案"), kIndexCaption);
    if (ctx_.plugin == nullptr || !ctx_.plugin->IsLoaded())
      return Fail(Tr("請指定您想要使用的外掛程式"), kIndexCaption);
    if (!SamePluginName(pluginName, in_.pluginName)) return Fail(Tr("這個外掛檔案有問題"));
  }
  disguise_.emplace(disguised(), ctx_.plugin);

  KpxPasswordRecord record;
  if (!reader_.ReadPasswordRecord(header_, record)) return Fail(Tr("KPX檔案無法開啟"));
  uint16_t key = 0;
  if (!CheckPassword(record, key)) return false;
  // Seeded with the name the index stores, as the split was: a source that only gained
  // characters at the end of its name still gives the set's stream.
  SeedSetStream(ctx_.setRandom, header_, sourceName_, key);
  return true;
}

bool ReSplitRun::CheckPassword(const KpxPasswordRecord& record, uint16_t& key) {
  if (record.kind == PasswordRecordKind::None) return true;
  std::string typed = in_.password;
  if (typed.empty() && !ctx_.host.AskPassword(Tr(kPasswordCaption), Tr(kPasswordPrompt), typed)) {
    return Fail(record.kind == PasswordRecordKind::Legacy ? Tr("被停下來了") : Tr("已中斷"));
  }
  if (record.kind == PasswordRecordKind::Legacy) {
    const std::string stored = UnmaskLegacyPassword(record.legacy.maskedPassword, record.legacy.maskStart);
    // A legacy record leaves the key at 0.
    return LegacyPasswordMatches(typed, stored) || Fail(Tr("密碼錯誤"));
  }
  return VerifyPasswordDigest(DecodeHexPassword(typed), record.digest.passwordDigest, header_.keyed(),
                              record.digest.passwordCrc, key) == PasswordMatch::Match ||
         Fail(Tr("密碼錯誤"));
}

bool ReSplitRun::ReadRecords() {
  if (!reader_.CheckPieceCount(header_)) return Fail(Tr(kIndexBroken));
  records_.resize(static_cast<size_t>(header_.pieceCount));
  int64_t total = 0;
  for (PieceRecord& record : records_) {
    if (!reader_.ReadPieceRecord(record, header_)) return Fail(Tr(kIndexBroken));
    total += record.dataSize;
    largestDataSize_ = std::max(largestDataSize_, record.dataSize);
  }
  reader_.Close();
  // The pieces must cut exactly the source: the boundaries of every piece depend on it.
  if (total != sourceSize_) return Fail(Tr(kIndexBroken));
  return true;
}

bool ReSplitRun::PlanTargets() {
  if (!buffer_.Allocate(largestDataSize_)) return Fail(Tr("記憶體不足"));
  int64_t limit = 0;
  if (!ParseBoxNumber(in_.folderLimitText, limit)) limit = 0;
  limit = std::min(limit, FolderLimitCap);
  const bool bySize = in_.folderLimit == FolderLimit::Size;
  if (bySize) limit *= 1048576;
  // Judged on the split's own setting, as the split would judge it.
  if (in_.splitSubfolders && bySize && limit < largestDataSize_) {
    return Fail(Tr("不好意思 子目錄的容量太小了"), kSplitCaption);
  }
  SubfolderWalk walk(limit, in_.subfolderNaming);
  targets_.resize(records_.size());
  for (size_t i = 0; i < records_.size(); ++i) {
    const PieceRecord& r = records_[i];
    ReSplitTarget& t = targets_[i];
    t.folder = dest_;
    if (useSubfolders_) {
      // The split counted each piece with its picture, as the index records it.
      const SubfolderWalk::Step step = walk.Next(bySize ? r.dataSize + disguise_->FrontBytes(r.headerSize) : 1);
      t.folder = dest_ + step.name + "/";
      t.opensSubDir = step.opens;
    }
  }
  return true;
}

// Everything that would stop the run part-way is judged before the first piece is written.
bool ReSplitRun::CheckTargets() {
  for (size_t i = 0; i < records_.size(); ++i) {
    const PieceRecord& r = records_[i];
    // A picture of another size than the index records cannot give the piece's bytes; with
    // subfolders every picture's size also places the pieces after it.
    if ((ticked(i) || useSubfolders_) && !disguise_->PictureMatches(r.headerIndex, r.headerSize)) {
      return Fail(Tr(kPictureMismatch));
    }
    if (!ticked(i)) continue;
    ReSplitTarget& t = targets_[i];
    t.name = ReSplitPieceName(r.pieceName);
    if (t.name.empty()) return Fail(Tr("%1的檔名無法使用", ShownText(r.pieceName)));
    const std::string path = t.folder + t.name;
    // A piece replaces whatever has its name (the entry itself, not what a link points to).
    const FileId there = FileIdOfPath(path, false);
    if (there == sourceId_) return Fail(Tr("%1與原始檔案相同，無法寫入", path));
    if (there == indexId_) return Fail(Tr("%1與KPX檔案相同，無法寫入", path));
  }
  return true;
}

bool ReSplitRun::MakePieces() {
  // Pieces appear under their names only when complete; a killed run of before may have left
  // its temporaries here.
  RemoveStaleTemporaries(dest_, ReSplitTempTag);
  for (size_t i = 0; i < records_.size(); ++i) {
    const ReSplitTarget& t = targets_[i];
    const PieceRecord& r = records_[i];
    if (t.opensSubDir) {
      // Made as the walk reaches it, also when none of its pieces is ticked.
      const std::string folder = t.folder.substr(0, t.folder.size() - 1);
      if (!IsDirectory(folder) && !MakeFolders(folder, 0777))
        return Fail(Tr("目錄%1 是無法製作的", t.folder));
      RemoveStaleTemporaries(folder, ReSplitTempTag);
    }
    ctx_.host.ShowProgress(Tr("%1在處理中…", ShownText(r.pieceName)));
    ctx_.host.ShowProgressAmount(done_, sourceSize_);
    if (ticked(i)) {
      if (!MakePiece(i)) return false;
    } else if (header_.scramble == 3) {
      // Not read at all: only the set's stream moves on.
      ctx_.setRandom.SkipRandom(r.dataSize);
    }
    done_ += r.dataSize;
    if (ctx_.host.StopRequested()) return Fail(Tr("再分割處理被中斷了"));
  }
  return true;
}

bool ReSplitRun::MakePiece(size_t i) {
  const PieceRecord& r = records_[i];
  const ReSplitTarget& t = targets_[i];
  const std::string path = t.folder + t.name;
  // The piece replaces a file or link of its name only once it is complete (the rename).
  if (!piece_.Create(path, ReSplitTempTag)) return Fail(Tr("%1無法開啟", path));
  const OutputWriter writer(in_.chunkedWrites);
  if (!disguise_->WritePicture(piece_, r.headerIndex, writer)) {
    piece_.Abandon();
    return Fail(Tr("%1無法寫入", path), kSplitCaption);
  }
  const uint8_t startByte = static_cast<uint8_t>(header_.pieceCount & 0xFF);
  PieceKeystream keystream(header_.scramble - 1, startByte, r.dataSize, ctx_.setRandom);
  const PieceDataResult data =
      StreamPieceData(source_.get(), done_, buffer_, r.dataSize, keystream, piece_, writer, {}, [this](int64_t pieceDone) {
        ctx_.host.ShowProgressAmount(done_ + pieceDone, sourceSize_);
        return true;
      });
  if (!data.readOk) {
    piece_.Abandon();
    return Fail(Tr("%1無法讀取", in_.sourcePath));
  }
  if (data.writeFailed) return Fail(Tr("%1無法寫入", path));
  // A source changed since the split (same name, same size) would give another piece than the
  // set's: such a piece is not made, rather than reported as made again.
  if (data.dataCrc != r.dataCrc) {
    piece_.Abandon();
    return Fail(Tr("%1的CRC不符合，分割來源檔案有問題", ShownText(r.pieceName)));
  }
  if (embedded_.present() && i + 1 == records_.size() && !EmbedInto(path)) {
    piece_.Abandon();
    return false;
  }
  if (!piece_.Commit()) return Fail(Tr("%1無法寫入", path));
  out_.writtenPieces.push_back(static_cast<int>(i));
  if (ctx_.pieceWritten) ctx_.pieceWritten(static_cast<int>(i));
  return true;
}

// The last piece of a set whose index rode in it carries the index again, appended as the split
// appends it: from a copy of the index beside the piece, which the embedding removes.
bool ReSplitRun::EmbedInto(const std::string& path) {
  SafeOutput copy;
  if (!copy.Create(path, ReSplitTempTag) ||
      !WriteAll(copy.fd(), embedded_.index.data(), embedded_.index.size())) {
    return Fail(Tr("%1無法寫入", path), EmbedCaption);
  }
  return EmbedIndex(piece_.TempPath(), copy.TempPath(), in_.chunkedWrites, ctx_.host, path, in_.indexPath) ==
         EmbedResult::Done;
}

}  // namespace

std::string ReSplitPieceName(const std::string& storedName) {
  const std::string name = IsValidUtf8(storedName) ? storedName : Big5ToUtf8(storedName);
  return IsSafeComponent(name) ? name : std::string();
}

ReSplitOutcome ReSplit(const ReSplitRequest& in, ReSplitContext& ctx, ReSplitOutputs& out) {
  return ReSplitRun(in, ctx, out).Run();
}

}  // namespace plova
