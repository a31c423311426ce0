#include "join/JoinSet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "format/BlockWriter.h"
#include "format/Crc16.h"
#include "format/CrcCombine.h"
#include "format/Keystream.h"
#include "format/KpxReader.h"
#include "format/PieceKeystream.h"
#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "job/JobHost.h"
#include "join/Acceptance.h"
#include "join/Passwords.h"
#include "join/PieceExamPool.h"
#include "join/PieceFiles.h"
#include "join/SetDigests.h"
#include "platform/FailureCause.h"
#include "platform/FileAttributes.h"
#include "platform/FileUtil.h"
#include "platform/OrderedJobs.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"
#include "platform/Catalogue.h"

namespace plova {

const char* PieceMarkText(PieceMark mark) {
  switch (mark) {
    case PieceMark::Normal:
      return MarkNormal;
    case PieceMark::Problem:
      return MarkProblem;
    case PieceMark::Crc:
      return MarkCrc;
    case PieceMark::Other:
      break;
  }
  return MarkOther;
}

void ReportLines::Insert(size_t position, const std::string& line) {
  if (position >= lines.size()) {
    lines.push_back(line);
  } else {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position), line);
  }
}

std::string PieceReportLine(const char* mark, const std::string& storedName) {
  return mark + ShownText(storedName);
}

std::string MergeDeleteMarker(const std::string& joinOutcome) {
  if (CurrentLanguage() != Language::Chinese) return Tr("%1＆刪除", joinOutcome);
  // After the sixth UTF-8 character, or at the end of a shorter text.
  size_t at = 0;
  for (int chars = 0; at < joinOutcome.size() && chars < 6; ++chars) {
    ++at;
    while (at < joinOutcome.size() && (static_cast<unsigned char>(joinOutcome[at]) & 0xC0) == 0x80) ++at;
  }
  return joinOutcome.substr(0, at) + "＆刪除" + joinOutcome.substr(at);
}

std::string ExtractedHeaderName(const std::string& destination, const std::string& pluginName,
                                int32_t headerIndex, const std::string& pieceFile) {
  char number[16];
  std::snprintf(number, sizeof number, "_%05d", headerIndex);
  const std::string ext = ExtensionPart(NamePart(pieceFile));
  return JoinPath(destination, "__" + NeutralisedName(DisplayText(pluginName)) + number +
                                   NeutralisedName(DisplayText(ext)));
}

namespace {

constexpr char IndexUnreadable[] = N_("KPX檔案無法開啟");

// The engine judges names by where they lead: a piece whose name would leave the folder gets its
// "×：" line, a restored name that would is refused by the join alone. A negative size is a
// piece of the wrong length, not damage to the index.
constexpr KpxReadRules ReadRules{.safeNames = false, .nonNegativeSizes = false};

// The three engines, which share everything but the texts and small behaviours of EngineTexts.
enum class SetEngine { Plain, Disguised, Headers };

struct EngineTexts {
  bool disguised;             // the disguised kinds (either form), else the plain ones
  const char* deleteCaption;  // JobCaption in delete mode, for refusals and failed reads
  const char* checkStopCaption;
  const char* countdown;  // the check's and the delete's progress text: pieces to come, of all
  // Check and delete: a failed read of a pieceName's bytes (cut short, none, or more than the
  // reading buffer holds). Every other failed read, and every one in join mode, is IndexUnreadable.
  const char* pieceNameUnreadable;
  const char* deleteSummaryOther;  // the delete summary's second line, before the count
  const char* deleteLeft;          // the delete's end when pieces remain: their count
  bool deleteMergesJoinOutcome;    // a delete after a join reports the join's outcome with its own
  const char* forceQuestion;       // the forced join's question; none: the run ends at a bad piece
  const char* forcedEnd;
  const char* joinStopped;
  bool pluginNameNeeded;  // an empty pluginName is a failed read
};

constexpr EngineTexts PlainTexts{
    .disguised = false,
    .deleteCaption = N_("刪除錯誤"),
    .checkStopCaption = N_("檢查錯誤"),
    .countdown = N_("剩下: %1 / %2 檔 案…"),
    .pieceNameUnreadable = N_("KPX檔案無法開啟 "),
    .deleteSummaryOther = N_("刪除不可 "),
    .deleteLeft = N_("%1檔案沒有砍乾淨喔"),
    .deleteMergesJoinOutcome = true,
    .forceQuestion = N_("有錯誤\n強制結合嗎？"),
    .forcedEnd = N_("復原處理結束\n無法正常復原完成"),
    .joinStopped = N_("復原處理時中斷"),
    .pluginNameNeeded = false,
};

constexpr EngineTexts DisguisedTexts{
    .disguised = true,
    .deleteCaption = N_("刪除錯誤  "),
    .checkStopCaption = N_("檢查錯誤"),
    .countdown = N_("剩下: %1 / %2 檔案 …   "),
    .pieceNameUnreadable = IndexUnreadable,
    .deleteSummaryOther = N_("不可刪除 "),
    .deleteLeft = N_("%1檔案沒有砍乾淨喔"),
    .deleteMergesJoinOutcome = true,
    .forceQuestion = N_("有錯誤\n您要強制結合嗎？"),
    .forcedEnd = N_("復原處理結束\n無法正常復原出來"),
    .joinStopped = N_("復原處理已經被中斷了"),
    .pluginNameNeeded = false,
};

constexpr EngineTexts HeadersTexts{
    .disguised = true,
    .deleteCaption = N_("刪除錯誤"),
    .checkStopCaption = N_("檢查錯誤  "),
    .countdown = N_("剩下: %1 / %2 檔案 …   "),
    .pieceNameUnreadable = IndexUnreadable,
    .deleteSummaryOther = N_("刪除不可 "),
    .deleteLeft = N_("%1檔案沒有刪除乾淨喔"),
    .deleteMergesJoinOutcome = false,
    .forceQuestion = nullptr,
    .forcedEnd = nullptr,
    .joinStopped = N_("復原處理已經被中斷了"),
    .pluginNameNeeded = true,
};

const EngineTexts& TextsOf(SetEngine engine) {
  switch (engine) {
    case SetEngine::Plain:
      break;
    case SetEngine::Disguised:
      return DisguisedTexts;
    case SetEngine::Headers:
      return HeadersTexts;
  }
  return PlainTexts;
}

std::string Printf5d(const std::string& prefix, int value) {
  char number[16];
  std::snprintf(number, sizeof number, "%5d", value);
  return prefix + number;
}

// The tag of the temporaries of the header files (see platform/SafeFile.h).
constexpr char HeaderTempTag[] = "header";

SetJobOutcome RunEngine(SetEngine engine, JoinMode mode, KpxReader& reader, const KpxHeader& header, JoinRequest& in,
                        JoinContext& ctx, JoinState& state, JoinOutputs& out);

// The pieces of a join checked ahead of their turn, and the threads that check them.
struct JoinAhead {
  struct Piece {
    PieceRecord record;
    bool recordRead = false;
    bool located = false;
    std::string path;
    size_t job = 0;  // its check's number
    PieceExam exam;
    UniqueFd file;  // open for the copy once it is checked good
  };
  explicit JoinAhead(int count) : threads(count) {
    if (count > 0) jobs = std::make_unique<OrderedJobs>(count);
  }
  const int threads;
  int read = 0;  // the records read so far
  std::deque<Piece> pieces;
  std::unique_ptr<OrderedJobs> jobs;  // last: its threads end before the pieces they check go
};

// The amounts a piece's blocks from `shown` up to `to` would have shown, read one by one here.
void ShowBlocks(const PieceReadProgress& progress, int64_t& shown, int64_t to) {
  while (shown < to) {
    shown = std::min(shown + static_cast<int64_t>(PieceBlockBytes), to);
    progress(shown);
  }
}

// A piece checked ahead, appended to the output: copied by the kernel, or, when its data is to be
// unscrambled, read and unscrambled on a thread of its own while this one writes. exam then tells how it went, as
// ExaminePiece's would have.
void AppendChecked(JoinAhead::Piece& piece, const PieceDataSink& unscramble, const OutputWriter& writer,
                   SafeOutput& output, std::vector<uint8_t>& buffer, PieceExam& exam,
                   const PieceReadProgress& progress) {
  int64_t shown = 0;
  auto wrote = [&](size_t n) {
    output.Wrote(n);
    exam.passed += static_cast<int64_t>(n);
    ShowBlocks(progress, shown, exam.passed);
  };
  const int file = piece.file.get();
  const PieceRecord& record = piece.record;
  PieceCopy copy = PieceCopy::ReadFailed;
  if (!unscramble) {
    copy = AppendPieceBytes(file, record.headerSize, record.dataSize, output.fd(), writer, buffer, wrote);
  } else if (lseek(file, record.headerSize, SEEK_SET) == record.headerSize) {
    copy = UnscramblePieceBytes(file, record.dataSize, buffer, unscramble, [&](uint8_t* data, size_t len) {
      if (!writer.Write(output.fd(), data, len)) return false;
      wrote(len);
      return true;
    });
  }
  piece.file.Reset();
  if (copy == PieceCopy::Done) return;
  exam.mark = PieceMark::Other;
  exam.provenBad = false;
  exam.writeFailed = copy == PieceCopy::WriteFailed;
}

// One run of an engine in one mode, over an index already opened and accepted.
class SetRun {
 public:
  SetRun(SetEngine engine, JoinMode mode, KpxReader& reader, const KpxHeader& header, JoinRequest& in,
         JoinContext& ctx, JoinState& state, JoinOutputs& out)
      : engine_(engine),
        texts_(TextsOf(engine)),
        mode_(mode),
        in_(in),
        ctx_(ctx),
        host_(ctx.host),
        state_(state),
        out_(out),
        caption_(mode == JoinMode::Delete ? Tr(texts_.deleteCaption) : JobCaption(mode)),
        reader_(reader),
        header_(header) {}

  SetJobOutcome Run();

 private:
  bool ReadPrologue();
  bool ReadPasswordRecord();
  bool ReadRecord(KpxReader& reader, PieceRecord& record) {
    return reader.ReadPieceRecord(record, header_, ReadRules);
  }
  void ReportRecordFailure();
  // Every report of a run goes through End: the job's one report, and the outcome RunSetJob gives
  // back. The first report of a run stands; a later one (the join's general end after the failure
  // that caused it) is not shown.
  void End(SetJobOutcome outcome, const std::string& text, const std::string& caption, IconKind icon) {
    if (reported_) return;
    reported_ = true;
    outcome_ = outcome;
    host_.ReportResult(text, caption, icon);
  }
  void Fail(const std::string& text, const std::string& caption, IconKind icon = IconKind::Error) {
    End(SetJobOutcome::Failed, text, caption, icon);
  }
  void Succeed(const std::string& text, const std::string& caption) {
    End(SetJobOutcome::Done, text, caption, IconKind::Information);
  }
  void Refuse(const std::string& text) { Fail(text, caption_); }
  void Count(PieceMark mark);
  void Place(PieceMark mark, const std::string& storedName);
  std::string CountdownText(int toCome) const;
  template <class Ahead, class Visit>
  bool VisitPieces(const std::string& stoppedText, const std::string& stoppedCaption, ProgressUnit unit, size_t lookAhead,
                   Ahead ahead, Visit visit);
  PieceExam TakeExam(PieceExamPool* pool, const PieceRecord& record, std::string& path, bool& located,
                     bool isLast, int64_t bytesBefore);
  PieceExam ExamineHere(const std::string& path, const PieceRecord& record, bool isLast, int64_t bytesBefore);
  // The amount shown while a piece is read: the data of the pieces before it and of it so far.
  PieceReadProgress BytesProgress(int64_t bytesBefore) {
    return [this, bytesBefore](int64_t bytesRead) {
      host_.ShowProgressAmount(bytesBefore + bytesRead, header_.sourceSize);
    };
  }
  // A nested run (check → join, join → delete) opens and accepts the index again, as a job of its
  // own would: it starts after this run has closed its index.
  void RunReopened(JoinMode mode);

  void Check();
  void Delete();
  void Join();
  void ExtractHeaders();
  bool Destination(std::string& destination);
  void FailJoin() { Fail(Tr("沒有復原完成"), Tr("結合錯誤")); }
  void ShowJoinProgress(int64_t bytesSoFar);
  FileId IndexFileId() const;
  // Finds the file of a record's piece, but never the index it is read from: a check with
  // deleteBadPieces or a delete would otherwise destroy the set's own index.
  static bool LocateOwnPiece(PieceLocator& locator, const FileId& indexId, const std::string& name,
                             std::string& path) {
    FileId found;
    return locator.Locate(name, path, &found) && !(found == indexId);
  }
  bool IsFileOfSet(const FileId& id);
  // The list's digest of the piece file at path, or null (no list, or not named by it).
  const Sha256Digest* ListedDigest(const std::string& path) const {
    return state_.digests ? state_.digests->Piece(path) : nullptr;
  }
  bool MayDeleteBad();
  PieceMark ExtractHeader(const std::string& piecePath, const PieceRecord& record, bool isLast,
                          const std::string& destination, std::string& lineName);

  const SetEngine engine_;
  const EngineTexts& texts_;
  const JoinMode mode_;
  JoinRequest& in_;
  JoinContext& ctx_;
  JobHost& host_;
  JoinState& state_;
  JoinOutputs& out_;
  const std::string caption_;

  KpxReader& reader_;
  const KpxHeader header_;
  std::string commentText_;
  std::string sourceName_;
  std::string pluginName_;
  std::string pieceFolder_;
  int64_t recordsStart_ = 0;  // where the first PieceRecord begins
  int normal_ = 0, problem_ = 0, crc_ = 0, other_ = 0, shownProblem_ = 0;
  std::vector<uint8_t> buffer_;
  int locatedPieces_ = 0;  // the check's pieces whose file opened
  int listedPieces_ = 0;   // ... and of them those the list gives a digest for
  enum class DeleteConsent { NotAsked, Given, Refused } deleteConsent_ = DeleteConsent::NotAsked;
  // The files of the set (index and pieces, by device and inode), once a writer needs them.
  bool setFilesKnown_ = false;
  std::set<std::pair<uint64_t, uint64_t>> setFiles_;
  // The header files this extraction has written: replacing one of them again is no danger to the set.
  std::set<std::pair<uint64_t, uint64_t>> headersWritten_;
  std::set<std::pair<uint64_t, uint64_t>> deletedFiles_;  // the check's deleted pieces
  std::optional<PieceLocator> relocator_;                 // finds pieces read ahead before a delete
  bool reported_ = false;
  SetJobOutcome outcome_ = SetJobOutcome::Failed;  // until the run says otherwise
};

SetJobOutcome SetRun::Run() {
  if (!ReadPrologue()) return SetJobOutcome::Failed;
  switch (mode_) {
    case JoinMode::Join:
      if (engine_ == SetEngine::Headers) {
        ExtractHeaders();
      } else {
        Join();
      }
      break;
    case JoinMode::Check:
      Check();
      break;
    default:
      Delete();
      break;
  }
  return outcome_;
}

void SetRun::RunReopened(JoinMode mode) {
  reader_.Close();
  ctx_.report.Clear();
  KpxReader reader;
  KpxHeader header;
  const std::string caption = mode == JoinMode::Delete ? Tr(texts_.deleteCaption) : JobCaption(mode);
  // The extraction names no restored file: it leaves the restored name's rule out.
  const bool cutRestoredName = engine_ != SetEngine::Headers;
  const bool accepted =
      AcceptJobIndex(mode, in_, state_.embedded, host_, out_, reader, header, caption, cutRestoredName);
  if (out_.restoredNameCut) ShowOutputs(ctx_, out_);
  // The nested run is the job's end: its outcome is the job's.
  outcome_ = accepted ? RunEngine(engine_, mode, reader, header, in_, ctx_, state_, out_) : SetJobOutcome::Failed;
  reported_ = true;
}

void SetRun::ReportRecordFailure() {
  // The faults that are a failed read of a pieceName's bytes: cut short, none (reading zero bytes
  // counts as a failure) or more than the reading buffer holds.
  struct Fault {
    const char* field;
    KpxError error;
  };
  static constexpr Fault PieceNameFaults[] = {
      {"pieceName length", KpxError::Damaged},
      {"pieceName", KpxError::Truncated},
      {"pieceName", KpxError::Damaged},
  };
  const KpxFault& fault = reader_.fault();
  const bool nameBytes =
      std::any_of(std::begin(PieceNameFaults), std::end(PieceNameFaults),
                  [&](const Fault& f) { return fault.error == f.error && fault.field == f.field; });
  Refuse(mode_ != JoinMode::Join && nameBytes ? Tr(texts_.pieceNameUnreadable) : Tr(IndexUnreadable));
}

// What every mode reads before the records: the texts, the password record, then the seed.
bool SetRun::ReadPrologue() {
  if (!IsKnownSetKind(header_.setKind()) || header_.disguised() != texts_.disguised) {
    Refuse(Tr(UnsupportedVersionText));
    return false;
  }
  // A negative count describes no set; a count larger than the records present ends at the
  // first missing record.
  if (!reader_.ReadCommentText(commentText_) || !reader_.ReadSourceName(sourceName_, ReadRules) ||
      sourceName_.empty() || header_.pieceCount < 0) {
    Refuse(Tr(IndexUnreadable));
    return false;
  }
  out_.indexTextsRead = true;
  out_.indexValues = {ShownText(sourceName_), WithThousands(header_.sourceSize) + " Byte",
                      Tr("%1 個", WithThousands(header_.pieceCount)), ShownText(commentText_)};
  ShowOutputs(ctx_, out_);
  // The plugin name goes into file names only through ExtractedHeaderName, which keeps it one name:
  // any bytes are taken, within the reading buffer. A job that makes no header file only passes
  // over it, whatever its length.
  const size_t pluginNameLimit = texts_.pluginNameNeeded ? MaxNameBytes : size_t{UINT16_MAX};
  if (texts_.disguised && (!reader_.ReadText(pluginName_, pluginNameLimit, "pluginName") ||
                           (texts_.pluginNameNeeded && pluginName_.empty()))) {
    Refuse(Tr(IndexUnreadable));
    return false;
  }
  state_.passwordKey = 0;
  if (!ReadPasswordRecord()) return false;
  out_.passwordKey = state_.passwordKey;
  SeedSetStream(ctx_.setRandom, header_, sourceName_, state_.passwordKey);
  pieceFolder_ = FolderPart(in_.indexPath);
  relocator_.reset();
  recordsStart_ = reader_.Position();
  return true;
}

// Reads the record PasswordForm announces; a join checks the password against it. False when the
// run ends here (a failed read, reported, or a refused password, reported by the prompt).
bool SetRun::ReadPasswordRecord() {
  KpxPasswordRecord record;
  // An empty legacy password reads zero bytes, which counts as a failed read; one longer than the
  // reading buffer marks the index as damaged.
  if (!reader_.ReadPasswordRecord(header_, record, ReadRules) ||
      (record.kind == PasswordRecordKind::Legacy && record.legacy.maskedPassword.empty())) {
    Refuse(Tr(IndexUnreadable));
    return false;
  }
  if (mode_ != JoinMode::Join || record.kind == PasswordRecordKind::None) return true;
  PasswordEntry entry;
  const PasswordCheck check =
      record.kind == PasswordRecordKind::Legacy
          ? CheckLegacyPassword(UnmaskLegacyPassword(record.legacy.maskedPassword, record.legacy.maskStart),
                                caption_, in_.password, host_, entry)
          : CheckDigestPassword(caption_, record.digest, header_.keyed(), in_.password, host_,
                                state_.passwordKey, entry);
  if (check != PasswordCheck::Accepted) return false;
  out_.passwordFromBox = entry.fromBox;
  out_.boxPassword = entry.text;
  return true;
}

void SetRun::Count(PieceMark mark) {
  switch (mark) {
    case PieceMark::Normal:
      ++normal_;
      break;
    case PieceMark::Problem:
      ++problem_;
      if (!in_.hideSizeErrors) ++shownProblem_;
      break;
    case PieceMark::Crc:
      ++crc_;
      break;
    case PieceMark::Other:
      ++other_;
      break;
  }
}

// After Count: the line goes to the end, or with groupByMark to the end of its mark's group,
// so that the groups stand in the order "○：", "△：", "▲：", "×：", each in piece order.
void SetRun::Place(PieceMark mark, const std::string& storedName) {
  if (in_.listOnlyBad && mark == PieceMark::Normal) return;
  if (in_.hideSizeErrors && mark == PieceMark::Problem) return;
  const std::string line = PieceReportLine(PieceMarkText(mark), storedName);
  if (!in_.groupByMark) {
    ctx_.report.Append(line);
    return;
  }
  const int base = in_.listOnlyBad ? 0 : normal_;
  int offset = 0;
  switch (mark) {
    case PieceMark::Normal:
      offset = 0;
      break;
    case PieceMark::Problem:
      offset = shownProblem_;
      break;
    case PieceMark::Crc:
      offset = shownProblem_ + crc_;
      break;
    case PieceMark::Other:
      offset = shownProblem_ + crc_ + other_;
      break;
  }
  const int p = base + offset;
  ctx_.report.Insert(p > 0 ? static_cast<size_t>(p - 1) : 0, line);
}

std::string SetRun::CountdownText(int toCome) const {
  return Tr(texts_.countdown, toCome, header_.pieceCount);
}

// The walk of the check and the delete over the records, in order: for each piece the countdown
// and the amount (pieces, or the data bytes of the pieces before it), its record and its path, then
// visit(record, located, path, isLast, bytesBefore); located is false when the name could lead out
// of the folder or names the index itself. The records are read up to lookAhead pieces before the
// one visited, each located one handed to ahead(record, path, isLast) as it is read; a record that
// cannot be read is reported only when its turn comes. False when a record could not be read or
// the user stopped the job (stoppedText, stoppedCaption); either is reported.
template <class Ahead, class Visit>
bool SetRun::VisitPieces(const std::string& stoppedText, const std::string& stoppedCaption, ProgressUnit unit,
                         size_t lookAhead, Ahead ahead, Visit visit) {
  struct Pending {
    PieceRecord record;
    bool read = false;
    bool located = false;
    std::string path;
  };
  PieceLocator locator(pieceFolder_, in_.pieceSearch);
  const FileId indexId = IndexFileId();
  const int count = header_.pieceCount;
  std::deque<Pending> pending;
  int readSoFar = 0;
  bool readFailed = false;
  int64_t bytesBefore = 0;
  for (int i = 0; i < count; ++i) {
    while (!readFailed && readSoFar < count && pending.size() <= lookAhead) {
      Pending& piece = pending.emplace_back();
      readFailed = !ReadRecord(reader_, piece.record);
      if (readFailed) break;
      piece.located = LocateOwnPiece(locator, indexId, piece.record.pieceName, piece.path);
      piece.read = true;
      if (piece.located) ahead(piece.record, piece.path, readSoFar == count - 1);
      ++readSoFar;
    }
    host_.ShowProgress(CountdownText(count - i));
    if (unit == ProgressUnit::Pieces) {
      host_.ShowProgressAmount(i, count, ProgressUnit::Pieces);
    } else {
      host_.ShowProgressAmount(bytesBefore, header_.sourceSize);
    }
    Pending piece = std::move(pending.front());
    pending.pop_front();
    if (!piece.read) {
      ReportRecordFailure();
      return false;
    }
    visit(piece.record, piece.located, piece.path, i == count - 1, bytesBefore);
    bytesBefore += std::max<int64_t>(piece.record.dataSize, 0);
    if (host_.StopRequested()) {
      Fail(stoppedText, stoppedCaption);
      return false;
    }
  }
  return true;
}

// The check's exam of a piece on this thread: by its digest alone when the list belongs to the index.
PieceExam SetRun::ExamineHere(const std::string& path, const PieceRecord& record, bool isLast, int64_t bytesBefore) {
  const int64_t extra = state_.embedded.EmbeddedExtra;
  const Sha256Digest* const listed = ListedDigest(path);
  if (listed != nullptr && state_.digests->BelongsToIndex())
    return ExamineByDigest(path, record, isLast, extra, buffer_, *listed, nullptr, BytesProgress(bytesBefore));
  return ExaminePiece(path, record, isLast, extra, buffer_, {}, {}, BytesProgress(bytesBefore), false, {}, listed);
}

// The exam of the check's next piece: read ahead by pool, or here when there is none. A piece
// whose file a delete of this run may have removed since it was read ahead is located and
// examined again, as it would be had it been read in its turn.
PieceExam SetRun::TakeExam(PieceExamPool* pool, const PieceRecord& record, std::string& path, bool& located,
                           bool isLast, int64_t bytesBefore) {
  if (pool == nullptr) return ExamineHere(path, record, isLast, bytesBefore);
  PieceExam exam = pool->TakeNext();
  // One it could not open may since have another place: the deleted file was found first.
  const bool stale =
      exam.file.valid ? deletedFiles_.count({exam.file.dev, exam.file.ino}) != 0 : !deletedFiles_.empty();
  if (stale) {
    // One locator for the run's pieces found again: its folder listings serve them all.
    if (!relocator_) relocator_.emplace(pieceFolder_, in_.pieceSearch);
    located = LocateOwnPiece(*relocator_, IndexFileId(), record.pieceName, path);
    if (!located) return PieceExam{};
    return ExamineHere(path, record, isLast, bytesBefore);
  }
  // The amounts the piece's blocks would have shown, had it been read here.
  const PieceReadProgress progress = BytesProgress(bytesBefore);
  for (int64_t shown = 0; shown < exam.read;) {
    shown = std::min<int64_t>(shown + static_cast<int64_t>(PieceBlockBytes), exam.read);
    progress(shown);
  }
  return exam;
}

void SetRun::Check() {
  // Hashing makes the check the CPU's work more than the disk's: with a list, every core helps.
  const int workers = ctx_.checkWorkers > 0 ? ctx_.checkWorkers
                      : state_.digests      ? std::min(UsableCores(), 16)
                                            : DefaultCheckWorkers();
  std::optional<PieceExamPool> pool;
  if (workers > 1) pool.emplace(workers, state_.embedded.EmbeddedExtra, state_.digests && state_.digests->BelongsToIndex());
  PieceExamPool* const ahead = pool ? &*pool : nullptr;
  auto readAhead = [this, ahead](const PieceRecord& record, const std::string& path, bool isLast) {
    if (ahead != nullptr) ahead->Submit(path, record, isLast, ListedDigest(path));
  };
  auto examine = [this, ahead](const PieceRecord& record, bool located, std::string& path, bool isLast,
                               int64_t bytesBefore) {
    PieceExam exam;  // "×：" untouched when the name could lead out of the folder
    if (located) {
      exam = TakeExam(ahead, record, path, located, isLast, bytesBefore);
      if (exam.opened) ++locatedPieces_;
      if (exam.opened && exam.listed) ++listedPieces_;
    }
    // Only a piece shown to be bad goes; one that could not be read may be good.
    if (in_.deleteBadPieces && exam.provenBad && MayDeleteBad() &&
        DeletePiece(path, in_.useTrash) == DeleteResult::Deleted && exam.file.valid) {
      deletedFiles_.insert({exam.file.dev, exam.file.ino});
    }
    Count(exam.mark);
    Place(exam.mark, record.pieceName);
  };
  const size_t lookAhead = ahead != nullptr ? ahead->Capacity() : 0;
  const bool walked = VisitPieces(Tr("檢查處理已經被中斷了"), Tr(texts_.checkStopCaption), ProgressUnit::Bytes,
                                  lookAhead, readAhead, examine);
  pool.reset();  // no worker outlives the walk, whichever way it ended
  if (!walked) return;
  // Only when every piece was there: one that was not may be what a line names.
  if (state_.digests && locatedPieces_ == header_.pieceCount &&
      static_cast<size_t>(listedPieces_) < state_.digests->PieceLines()) {
    // Lines of another set, or made up: never read, but worth a word.
    const size_t unknown = state_.digests->PieceLines() - static_cast<size_t>(listedPieces_);
    const std::string lines = TrN("清單裡有%1行的名稱不是這組的分割檔案", "清單裡有%1行的名稱不是這組的分割檔案",
                                  static_cast<int64_t>(unknown), unknown);
    out_.digestProblem = out_.digestProblem.empty() ? lines : Tr("%1；%2", out_.digestProblem, lines);
  }
  buffer_ = {};
  ctx_.report.Append("====================");
  ctx_.report.Append(Printf5d(Tr("○：正常   "), normal_));
  ctx_.report.Append(Printf5d(Tr("△：問題 "), problem_));
  ctx_.report.Append(Printf5d(Tr("▲：CRC    "), crc_));
  ctx_.report.Append(Printf5d(Tr("×：其他 "), other_));
  host_.ShowProgress(Tr("檢查結束"));
  ++out_.checkRuns;
  out_.checkNormal = normal_;
  out_.checkProblem = problem_;
  out_.checkCrc = crc_;
  out_.checkOther = other_;
  // The check did its work: what it found is in the counts, not in the outcome.
  outcome_ = SetJobOutcome::Done;
  if (normal_ == 0 || problem_ != 0 || crc_ != 0 || other_ != 0) return;
  // The extraction's check offers the extraction with the same question.
  if (!in_.joinAfterCleanCheck &&
      !host_.AskYesNo(Question::JoinAfterCleanCheck, Tr("恭喜您 沒有發現錯誤喔\n要現在立刻結合嗎?"), Tr("結合檢查")))
    return;
  reader_.Close();
  if (ctx_.savePasswordHistory) ctx_.savePasswordHistory();
  RunReopened(JoinMode::Join);
}

// Whether the check may delete its bad pieces: the consent is asked once, before the first one.
bool SetRun::MayDeleteBad() {
  if (deleteConsent_ == DeleteConsent::NotAsked) {
    const bool given = host_.AskYesNo(Question::DeleteBadPieces, Tr(DeletePiecesQuestion), Tr(DeletePiecesCaption));
    deleteConsent_ = given ? DeleteConsent::Given : DeleteConsent::Refused;
    out_.deleteBadRefused = !given;
  }
  return deleteConsent_ == DeleteConsent::Given;
}

void SetRun::Delete() {
  auto removePiece = [this](const PieceRecord& record, bool located, const std::string& path, bool /*isLast*/,
                            int64_t /*bytesBefore*/) {
    const DeleteResult result = located ? DeletePiece(path, in_.useTrash) : DeleteResult::Failed;
    if (result != DeleteResult::Deleted) {
      ctx_.report.Append(PieceReportLine(MarkOther, record.pieceName));
      ++other_;
    } else {
      ++normal_;
    }
  };
  auto noReadAhead = [](const PieceRecord&, const std::string&, bool) {};
  if (!VisitPieces(Tr("刪除處理已經被中斷了"), Tr("刪除錯誤"), ProgressUnit::Pieces, 0, noReadAhead, removePiece))
    return;
  ctx_.report.Append("====================");
  ctx_.report.Append(Printf5d(Tr("正常結束 "), normal_));
  ctx_.report.Append(Printf5d(Tr(texts_.deleteSummaryOther), other_));
  out_.deleteRan = true;
  out_.deleteNormal = normal_;
  out_.deleteOther = other_;
  std::string& outcome = state_.joinOutcome;
  const bool merged = texts_.deleteMergesJoinOutcome && !outcome.empty();
  if (other_ != 0) {
    const std::string left = Tr(texts_.deleteLeft, other_);
    if (merged) {
      Fail(outcome + " ※" + left, Tr("復原結束"), IconKind::Warning);
    } else {
      Fail(left, Tr("刪除結束"), IconKind::Warning);
    }
  } else if (merged) {
    Succeed(MergeDeleteMarker(outcome), Tr("復原結束"));
  } else {
    Succeed(Tr("全部刪除完成"), Tr("刪除結束"));
  }
  if (merged) outcome.clear();
}

// An index taken out of a piece has no file of its own: that piece is one of the set's.
FileId SetRun::IndexFileId() const {
  return state_.embedded.present() ? FileId{} : FileIdOfPath(in_.indexPath);
}

// True when id is the index being read, the file the request names or one of the set's pieces:
// writing over it would destroy the set while it is read. The pieces are looked up once, with a
// second reader over the records, so that the main reading stays in order.
bool SetRun::IsFileOfSet(const FileId& id) {
  if (!id.valid) return false;
  if (!setFilesKnown_) {
    setFilesKnown_ = true;
    const FileId named = FileIdOfPath(in_.indexPath);
    if (named.valid) setFiles_.insert({named.dev, named.ino});
    KpxReader scan;
    if (OpenJobIndex(scan, in_.indexPath, state_.embedded) && scan.Skip(recordsStart_, "records")) {
      PieceLocator locator(pieceFolder_, in_.pieceSearch);
      for (int i = 0; i < header_.pieceCount; ++i) {
        PieceRecord record;
        if (!ReadRecord(scan, record)) break;  // the run reports it when it gets there
        std::string path;
        if (!locator.Locate(record.pieceName, path)) continue;
        const FileId piece = FileIdOfPath(path);
        if (piece.valid) setFiles_.insert({piece.dev, piece.ino});
      }
    }
  }
  return setFiles_.count({id.dev, id.ino}) != 0;
}

// The folder a join restores into and an extraction writes its headers into: restoreFolder with
// restoreIntoFolder, else the piece folder. False after the refusal, the job's one report.
bool SetRun::Destination(std::string& destination) {
  destination = pieceFolder_;
  if (!in_.restoreIntoFolder) return true;
  if (in_.restoreFolder.empty()) {
    Fail(Tr("請指定復原的位置"), Tr("結合錯誤"));
    return false;
  }
  destination = in_.restoreFolder.back() == '/' ? in_.restoreFolder : in_.restoreFolder + "/";
  if (!IsDirectory(destination)) {
    Fail(Tr("%1沒有看到", destination), Tr("結合錯誤"));
    return false;
  }
  return true;
}

// Before each piece of a join or an extraction: the data bytes of the pieces before it.
void SetRun::ShowJoinProgress(int64_t bytesSoFar) {
  host_.ShowProgress(Tr("%1 / %2 Byte  處理中…", WithThousands(bytesSoFar), WithThousands(header_.sourceSize)));
  host_.ShowProgressAmount(bytesSoFar, header_.sourceSize);
}

void SetRun::Join() {
  std::string destination;
  if (!Destination(destination)) return;
  // The restored name comes from the index or the user: it must stay one name in the destination.
  const std::string name = in_.renameRestored ? in_.restoredName : NativeName(sourceName_);
  if (!IsSafeComponent(name)) {
    return Fail(Tr("%1不是可以使用的復原檔名", PieceReportLine("", name)), Tr("結合錯誤"));
  }
  const std::string outputPath = destination + name;
  struct stat existing;
  if (lstat(outputPath.c_str(), &existing) == 0) {
    if (IsFileOfSet(FileIdOfPath(outputPath))) {
      return Fail(Tr("%1是這組分割的檔案 不能當作復原檔案", MaskControls(outputPath)), Tr("結合錯誤"));
    }
    if (!host_.AskYesNo(Question::OverwriteRestoredFile,
                        Tr("有跟復原檔案相同檔名的檔案\n讓它寫入進去 你真的有確定嗎"), Tr("復原檢查"))) {
      return Fail(Tr("復原處理已經被中斷了"), Tr("復原錯誤"));
    }
  }
  // The restored file is written under a temporary name and takes its own name only when it is
  // complete, so an old file of that name stays as it was until then (and after any failure).
  // A folder, device or pipe of that name is never replaced (Create refuses it).
  SafeOutput output;
  RemoveStaleTemporaries(destination, JoinTempTag);
  if (!output.Create(outputPath, JoinTempTag)) {
    NoteFailureCause(errno);
    return Fail(Tr("%1沒有讀取出來", ShownText(sourceName_)), Tr("結合錯誤"));
  }
  const int fd = output.fd();
  ReserveRoomAhead(fd, header_.sourceSize);
  // One thread writes the whole file: it should not also wait for the disk's queue.
  output.WriteBackAside();
  out_.joinRan = true;
  const FileId outputId = FileIdOfFd(fd);
  const OutputWriter writer(in_.chunkedWrites);
  PieceLocator locator(pieceFolder_, in_.pieceSearch);
  const int count = header_.pieceCount;
  const int scramble = header_.scramble;
  const auto startByte = static_cast<uint8_t>(header_.pieceCount);
  int64_t bytesSoFar = 0;
  int64_t outputLength = 0;  // the good pieces written so far
  // The restored file as written, for the whole-file check without reading it back.
  WrittenFile written;
  written.id = outputId;
  // ... and against the list, read back as it is written.
  RestoredCheck restoredCheck(state_.digests.get(), fd, header_.sourceSize, out_.digestProblem);
  bool anyBad = false;
  bool forcedJoin = false;
  // Pieces are checked ahead, on threads of their own, where they lie in the page cache; this
  // thread only writes them, copied by the kernel, or read and unscrambled on the way.
  const int workers = ctx_.checkWorkers > 0 ? ctx_.checkWorkers : DefaultCheckWorkers();
  JoinAhead ahead(workers > 1 ? std::min(workers - 1, 4) : 0);
  for (int i = 0; i < count && (!anyBad || forcedJoin); ++i) {
    ShowJoinProgress(bytesSoFar);
    while (ahead.threads > 0 && ahead.pieces.size() < 2 * static_cast<size_t>(ahead.threads) && ahead.read < count) {
      JoinAhead::Piece& piece = ahead.pieces.emplace_back();
      const bool isLast = ahead.read++ == count - 1;
      if (!ReadRecord(reader_, piece.record)) {
        ahead.read = count;  // reported when its turn comes
        break;
      }
      piece.recordRead = true;
      if (!locator.Locate(piece.record.pieceName, piece.path)) continue;
      piece.located = true;
      const int64_t extra = state_.embedded.EmbeddedExtra;
      const Sha256Digest* listed = ListedDigest(piece.path);
      ahead.jobs->Give([&piece, isLast, extra, outputId, listed](const std::atomic<bool>& stop) {
        piece.exam = VerifyPieceInPlace(piece.path, piece.record, isLast, extra, outputId, piece.file, stop, listed);
      });
      piece.job = ahead.jobs->Given() - 1;
    }
    PieceRecord record;
    std::optional<JoinAhead::Piece> checked;
    if (ahead.threads > 0) {
      JoinAhead::Piece& front = ahead.pieces.front();
      if (front.located) ahead.jobs->WaitFor(front.job);
      checked.emplace(std::move(front));
      ahead.pieces.pop_front();
      if (!checked->recordRead) return ReportRecordFailure();
      record = checked->record;
    } else if (!ReadRecord(reader_, record)) {
      return ReportRecordFailure();
    }
    const int64_t bytesBefore = bytesSoFar;
    bytesSoFar += record.dataSize;
    PieceKeystream keystream(scramble - 1, startByte, record.dataSize, ctx_.setRandom);
    const uint16_t crcBeforePiece = written.crc;
    auto sink = [&](uint8_t* data, size_t len) {
      if (scramble != 0) {
        keystream.Apply(data, len);
        written.crc = Crc16Update(written.crc, data, len);
      }
      return true;
    };
    // On a thread of its own for a large piece: nothing else touches the output meanwhile.
    auto write = [&](uint8_t* data, size_t len) {
      if (!writer.Write(fd, data, len)) return false;
      output.Wrote(len);
      return true;
    };
    std::string path;
    PieceExam exam;
    if (checked) {
      exam = checked->exam;
      if (exam.mark == PieceMark::Normal) {
        AppendChecked(*checked, scramble != 0 ? PieceDataSink(sink) : PieceDataSink(), writer, output, buffer_, exam,
                      BytesProgress(bytesBefore));
      } else {
        int64_t shown = 0;
        ShowBlocks(BytesProgress(bytesBefore), shown, exam.read);
      }
    } else if (locator.Locate(record.pieceName, path)) {
      // Read ahead and written behind: the next blocks come in, and those before go out, while
      // this one is unscrambled.
      exam = ExaminePiece(path, record, i == count - 1, state_.embedded.EmbeddedExtra, buffer_, sink,
                          outputId, BytesProgress(bytesBefore), true, write, ListedDigest(path));
    }
    bool writeReported = false;
    if (exam.writeFailed) {
      Fail(Tr("復原的檔案沒法寫入"), Tr("結合錯誤"));
      writeReported = true;
    }
    if (exam.mark == PieceMark::Normal) {
      outputLength += record.dataSize;
      restoredCheck.Written(outputLength);
      // Unscrambled data is what the piece stores: its CRC, just checked, carries on the file's.
      if (scramble == 0) written.crc = Crc16Combine(written.crc, record.dataCrc, record.dataSize);
    } else {
      written.crc = crcBeforePiece;
      // A bad piece never stays in the output: whatever of it was written is cut off again.
      if ((exam.passed > 0 || exam.writeFailed) &&
          (ftruncate(fd, outputLength) != 0 || lseek(fd, outputLength, SEEK_SET) != outputLength)) {
        if (!writeReported) Fail(Tr("復原的檔案沒法寫入"), Tr("結合錯誤"));
        exam.mark = PieceMark::Other;
      }
      // The random stream runs on over the pieces: draw what this piece's data did not.
      if (scramble == 3 && record.dataSize > keystream.Position()) {
        ctx_.setRandom.SkipRandom(record.dataSize - keystream.Position());
      }
    }
    Count(exam.mark);
    if (exam.mark != PieceMark::Normal) {
      anyBad = true;
      // Asked at the first bad piece that still has pieces after it; no further question after.
      if (!forcedJoin && texts_.forceQuestion != nullptr && i + 1 < count &&
          host_.AskYesNo(Question::ForceJoin, Tr(texts_.forceQuestion), Tr("強制結合確認")))
        forcedJoin = true;
    }
    Place(exam.mark, record.pieceName);
    if (host_.StopRequested()) return Fail(Tr(texts_.joinStopped), Tr("復原錯誤"));
  }
  buffer_ = {};
  // Only a forced join puts an incomplete file in place: the user asked for what could be saved.
  if (anyBad && !forcedJoin) return FailJoin();
  // The room reserved past what was written is let go again.
  if (anyBad && ftruncate(fd, outputLength) != 0) {
    Fail(Tr("復原的檔案沒法寫入"), Tr("結合錯誤"));
    return FailJoin();
  }
  // A file other than the one the list describes never takes the restored name.
  if (!anyBad && !restoredCheck.Matches()) {
    out_.restoredDigestMismatch = true;
    Fail(restoredCheck.Unreadable() ? Tr("復原的檔案無法讀取，沒辦法和SHA-256清單比對") : Tr("復原的檔案和SHA-256清單不符"),
         Tr("結合錯誤"));
    return FailJoin();
  }
  if (!anyBad && in_.restoreAttributes) {
    RestoreSourceAttr(output.TempPath(), header_.sourceAttr);
    RestoreDosTime(output.TempPath(), header_.sourceTime);
  }
  if (!output.Commit()) return Fail(Tr("復原的檔案沒法寫入"), Tr("結合錯誤"));
  if (anyBad) return Succeed(Tr(texts_.forcedEnd), Tr("復原結束"));
  const std::optional<SourceCrc> stored = ReadSourceCrc(reader_, in_.skipWholeFileCheck);
  written.length = outputLength;
  const VerifyResult result = VerifyRestoredFile(stored, outputPath, written, host_, state_.joinOutcome);
  out_.verifyResult = result;
  if (result == VerifyResult::Mismatch) {
    reported_ = true;  // VerifyRestoredFile told the user
    outcome_ = SetJobOutcome::Failed;
  }
  if (in_.deleteAfterJoin && result != VerifyResult::Mismatch) return RunReopened(JoinMode::Delete);
  if (result != VerifyResult::Mismatch)
    Succeed(state_.joinOutcome, Tr("復原結束"));
  state_.joinOutcome.clear();
  out_.deleteOffered = true;
}

// One piece of the extraction: the first headerSize bytes of its file copied, in bounded blocks,
// to its ExtractedHeaderName. lineName is what the piece's report line shows after the mark: its
// stored name until the header file is to be written, that file's path from then on.
PieceMark SetRun::ExtractHeader(const std::string& piecePath, const PieceRecord& record, bool isLast,
                                const std::string& destination, std::string& lineName) {
  PieceExam exam;
  const UniqueFd piece = OpenPiece(piecePath, record, isLast, state_.embedded.EmbeddedExtra, {}, exam);
  if (!piece.IsOpen()) return exam.mark;
  const std::string headerPath = ExtractedHeaderName(destination, pluginName_, record.headerIndex, piecePath);
  // A file of that name is replaced without asking, unless it is one of the set's own (a piece
  // or the index): a header written there would destroy it. One this run wrote is no such file.
  const FileId existing = FileIdOfPath(headerPath);
  if (existing.valid && headersWritten_.count({existing.dev, existing.ino}) == 0 && IsFileOfSet(existing)) {
    lineName = headerPath;
    return PieceMark::Other;
  }
  // Written under a temporary name, so a failure leaves the old file of that name as it was.
  SafeOutput output;
  if (!output.Create(headerPath, HeaderTempTag)) {
    lineName = headerPath;
    return PieceMark::Other;
  }
  const OutputWriter writer(in_.chunkedWrites);
  const PieceCopy copy =
      CopyPieceBytes(piece.get(), record.headerSize, buffer_, [&](uint8_t* data, size_t len) {
        if (!writer.Write(output.fd(), data, len)) return false;
        output.Wrote(len);
        return true;
      });
  // A header that could not be had from the piece is the piece's failure; its line keeps its name.
  if (copy == PieceCopy::NoBuffer || copy == PieceCopy::ReadFailed) return PieceMark::Other;
  lineName = headerPath;
  const FileId written = FileIdOfFd(output.fd());
  // The folder is flushed once, at the end of the run.
  if (copy != PieceCopy::Done || !output.Commit(false)) return PieceMark::Other;
  headersWritten_.insert({written.dev, written.ino});
  return PieceMark::Normal;
}

void SetRun::ExtractHeaders() {
  std::string destination;
  if (!Destination(destination)) return;
  RemoveStaleTemporaries(destination, HeaderTempTag);
  // The renames of the header files reach the disk before the run reports, whichever way it ends.
  struct FolderFlush {
    const std::string& folder;
    ~FolderFlush() { SyncFolder(folder); }
  } flush{destination};
  PieceLocator locator(pieceFolder_, in_.pieceSearch);
  const FileId indexId = IndexFileId();
  const int count = header_.pieceCount;
  int64_t bytesSoFar = 0;
  bool anyBad = false;
  // There is no forced extraction: the first bad piece ends it.
  for (int i = 0; i < count && !anyBad; ++i) {
    ShowJoinProgress(bytesSoFar);
    PieceRecord record;
    if (!ReadRecord(reader_, record)) return ReportRecordFailure();
    bytesSoFar += record.dataSize;
    std::string path;
    std::string lineName = record.pieceName;
    PieceMark mark = PieceMark::Other;
    if (LocateOwnPiece(locator, indexId, record.pieceName, path)) {
      mark = ExtractHeader(path, record, i == count - 1, destination, lineName);
    }
    Count(mark);
    anyBad = mark != PieceMark::Normal;
    Place(mark, lineName);
    if (host_.StopRequested()) {
      return Fail(Tr(texts_.joinStopped), Tr("復原錯誤"));
    }
  }
  buffer_ = {};
  if (anyBad) return FailJoin();
  out_.headersExtracted = true;
  Succeed(Tr("復原正常完成"), Tr("復原結束"));
}

SetJobOutcome RunEngine(SetEngine engine, JoinMode mode, KpxReader& reader, const KpxHeader& header, JoinRequest& in,
                        JoinContext& ctx, JoinState& state, JoinOutputs& out) {
  // The callers cleared the report before they accepted the index.
  if (mode < JoinMode::Join || mode > JoinMode::Delete) {
    ctx.report.Clear();
    return SetJobOutcome::Failed;
  }
  return SetRun(engine, mode, reader, header, in, ctx, state, out).Run();
}

}  // namespace

SetJobOutcome JoinPlainSet(JoinMode mode, KpxReader& reader, const KpxHeader& header, JoinRequest& in,
                  JoinContext& ctx, JoinState& state, JoinOutputs& out) {
  return RunEngine(SetEngine::Plain, mode, reader, header, in, ctx, state, out);
}

SetJobOutcome JoinDisguisedSet(JoinMode mode, KpxReader& reader, const KpxHeader& header, JoinRequest& in,
                      JoinContext& ctx, JoinState& state, JoinOutputs& out) {
  return RunEngine(SetEngine::Disguised, mode, reader, header, in, ctx, state, out);
}

SetJobOutcome ExtractDisguiseHeaders(JoinMode mode, KpxReader& reader, const KpxHeader& header, JoinRequest& in,
                            JoinContext& ctx, JoinState& state, JoinOutputs& out) {
  return RunEngine(SetEngine::Headers, mode, reader, header, in, ctx, state, out);
}

}  // namespace plova
