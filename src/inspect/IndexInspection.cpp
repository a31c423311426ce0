#include "inspect/IndexInspection.h"

#include <algorithm>
#include <limits>

#include "format/EmbeddedIndex.h"
#include "format/KpxReader.h"
#include "job/HeldReports.h"
#include "job/JobHost.h"
#include "platform/TextCodec.h"
#include "platform/Catalogue.h"

namespace plova {

namespace {

// Texts are read whole (a 16-bit length, bounded by the file): showing a long one costs nothing,
// and the jobs refuse it with their own messages. A legacy password of any length is passed over.
constexpr size_t AnyTextLength = std::numeric_limits<uint16_t>::max();
constexpr KpxReadRules PasswordRules{.maxPasswordBytes = AnyTextLength};

// The reader's faults reported with other words than "KPX檔案很奇怪喔": a file that ends before
// the length of the plugin name or of the legacy password could be read. Every other fault is
// InspectStrangeText with InspectCaption.
struct FaultText {
  const char* field;
  const char* text;
  const char* caption;
};
constexpr FaultText CannotOpenFaults[] = {
    {"pluginName length", InspectCannotOpenText, InspectPluginCaption},
    {"maskedLength", InspectCannotOpenText, InspectCaption},
    {"maskStart", InspectCannotOpenText, InspectCaption},
};

void Fail(InspectionResult& result, JobHost& host, const char* text, const char* caption) {
  result.failed = true;
  result.errorText = Tr(text);
  result.errorCaption = Tr(caption);
  host.ReportResult(result.errorText, result.errorCaption, IconKind::Error);
}

void FailAtFault(InspectionResult& result, JobHost& host, const KpxFault& fault) {
  for (const FaultText& f : CannotOpenFaults) {
    if (fault.error == KpxError::Truncated && fault.field == f.field)
      return Fail(result, host, f.text, f.caption);
  }
  Fail(result, host, InspectStrangeText, InspectCaption);
}

// What lies between the texts and the piece records: the plugin name of a disguised set, kept to be
// shown, and the password record, passed over. False after a reported failure.
bool SkipToPieceRecords(KpxReader& reader, const KpxHeader& header, InspectionResult& result, JobHost& host) {
  if (header.disguised()) {
    if (!reader.ReadText(result.pluginName, AnyTextLength, "pluginName")) {
      FailAtFault(result, host, reader.fault());
      return false;
    }
    result.pluginNameRead = true;
  }
  KpxPasswordRecord password;
  if (!reader.ReadPasswordRecord(header, password, PasswordRules)) {
    FailAtFault(result, host, reader.fault());
    return false;
  }
  return true;
}

// The piece records, each kept as it is read so a failure leaves the earlier ones.
void ReadPieces(KpxReader& reader, const KpxHeader& header, InspectionResult& result, JobHost& host) {
  if (!reader.CheckPieceCount(header)) {
    FailAtFault(result, host, reader.fault());
    return;
  }
  const bool disguised = header.disguised();
  // Reserve no more than the bytes left could hold, whatever the count claims.
  const int64_t fit = reader.Remaining() / SmallestPieceRecord(header);
  const size_t reserve = static_cast<size_t>(std::min<int64_t>(header.pieceCount, fit));
  result.pieces.reserve(reserve);
  result.table.entries.reserve(reserve);
  result.table.largestDataSize = 0;
  for (int i = 0; i < header.pieceCount; ++i) {
    PieceRecord record;
    // The reader's own rules refuse a name that is empty, too long or not a plain file name, and
    // a negative size: the re-split would make files from these records.
    if (!reader.ReadPieceRecord(record, header)) {
      FailAtFault(result, host, reader.fault());
      return;
    }
    PieceEntry entry;
    entry.dataSize = record.dataSize;
    entry.headerIndex = disguised ? record.headerIndex : 0;
    entry.headerSize = disguised ? record.headerSize : 0;
    result.table.entries.push_back(entry);
    result.table.largestDataSize = std::max(result.table.largestDataSize, record.dataSize);

    InspectedPiece piece;
    piece.displayName = ShownText(record.pieceName);
    piece.pieceName = std::move(record.pieceName);
    piece.dataSize = record.dataSize;
    piece.dataCrc = record.dataCrc;
    piece.headerIndex = entry.headerIndex;
    piece.headerSize = entry.headerSize;
    result.pieces.push_back(std::move(piece));
  }
}

}  // namespace

const std::array<std::string, InfoGridRows>& InfoGridLabels() {
  static const std::array<std::string, InfoGridRows> labels = {Tr("檔名"), Tr("大小"), Tr("分割數目"), Tr("附註")};
  return labels;
}

std::string InfoGridHint(const std::array<std::string, InfoGridRows>& values) {
  std::string text;
  for (const std::string& value : values) {
    if (value.empty()) continue;
    if (!text.empty()) text += '\n';
    text += value;
  }
  return text;
}

std::string SourceSizeText(int64_t sourceSize) { return WithThousands(sourceSize) + " Byte"; }

std::string PieceCountText(int64_t pieceCount) { return Tr("%1 個", WithThousands(pieceCount)); }

InspectionResult InspectIndex(const InspectionRequest& request, JobHost& host) {
  InspectionResult result;
  const std::string& path = request.path;
  EmbeddedState state;
  LoadEmbeddedIndex(path, state);
  result.embedded = state.present();
  result.embeddedExtra = state.EmbeddedExtra;

  // Until the header and both texts are read this is not an index yet (the user may be typing
  // its name), so every failure is silent.
  if (path.empty()) return result;
  KpxReader reader;
  if (!OpenJobIndex(reader, path, state)) return result;
  KpxHeader header;
  if (!reader.ReadHeader(header)) {
    // A large-form header whose sizes no writer produces is an index, and a damaged one.
    if (reader.error() == KpxError::Damaged) Fail(result, host, InspectStrangeText, InspectCaption);
    return result;
  }
  KpxText commentText;
  KpxText sourceName;
  if (!reader.ReadText(commentText, AnyTextLength, "commentText") ||
      !reader.ReadText(sourceName, AnyTextLength, "sourceName")) {
    return result;
  }

  result.filled = true;
  result.header = header;
  result.values[RowSourceName] = ShownText(sourceName);
  result.values[RowSourceSize] = SourceSizeText(header.sourceSize);
  result.values[RowPieceCount] = PieceCountText(header.pieceCount);
  result.values[RowComment] = ShownText(commentText);
  result.hint = InfoGridHint(result.values);

  if (header.pieceCount > MaxPieces) {
    Fail(result, host, InspectStrangeText, InspectCaption);
    return result;
  }
  if (request.tab != InspectionTab::ReSplit) return result;
  if (!SkipToPieceRecords(reader, header, result, host)) return result;
  ReadPieces(reader, header, result, host);
  return result;
}

IndexInfo InspectIndexInfo(const std::string& path, JobHost& host) {
  IndexInfo info;
  LoadEmbeddedIndex(path, info.embedded);
  KpxReader reader;
  if (OpenJobIndex(reader, path, info.embedded)) {
    info.index = ReadKpxIndex(reader);
  } else {
    info.index.fault = reader.fault();
  }
  // The inspection's message waits for the fault's description.
  HeldReports quiet;
  info.shown = InspectIndex({path, InspectionTab::ReSplit}, quiet);
  const KpxFault& fault = info.index.fault;
  const std::string detail = DescribeKpxFault(fault);
  if (info.shown.failed) {
    host.ReportResult(info.shown.errorText + "\n" + path + (detail.empty() ? "" : ": " + detail),
                      info.shown.errorCaption, IconKind::Error);
    return info;
  }
  if (info.index.reached == KpxStage::Pieces && fault.error == KpxError::Truncated && fault.available == 0) {
    info.noSourceCrc = true;
    info.ok = true;
    return info;
  }
  switch (fault.error) {
    case KpxError::None:
      info.ok = true;
      break;
    case KpxError::CannotOpen:
      host.ReportResult(Tr("%1無法開啟\n%2", path, detail), Tr(InspectCaption), IconKind::Error);
      break;
    case KpxError::NotIndex:
      host.ReportResult(path + ": " + detail, Tr(InspectCaption), IconKind::Error);
      break;
    case KpxError::Truncated:
    case KpxError::Damaged:
      host.ReportResult(Tr("KPX檔案很奇怪喔\n%1: %2", path, detail), Tr(InspectCaption), IconKind::Error);
      break;
  }
  return info;
}

}  // namespace plova
