#pragma once
// The set engines of the join tab: join (rebuild the source from its pieces), check (examine
// every piece and report) and delete (delete every piece), for plain sets (SetKind 0) and for
// disguised sets (SetKind 1, every piece a disguise header followed by its data), and the header
// extraction of a disguised set, which writes each piece's disguise header to a file of its own.
// They are one engine: the three entry points differ only in a few texts and small behaviours.
// The index is read once from front to back and each piece is handled as its record is read; a
// piece's data goes through memory in bounded blocks whatever its size.
#include <cstdint>
#include <string>

#include "format/Kpx.h"
#include "join/JoinTypes.h"

namespace plova {

class KpxReader;

// Each returns how the job ended: Done for a check that reached its summary (what it found is in
// the counts) and for a join, delete or extraction that did its work, Failed when it was refused,
// stopped or failed; a run that went on to another (check → join, join → delete) ends as that
// one did. Each run reports once: after its first report it shows no other.
//
// Runs one plain-set job: join, check or delete; a value outside JoinMode clears ctx.report and
// does nothing more (for the others the caller has cleared it before the acceptance). reader holds the job's
// index (state.embedded's bytes when an index was taken out of a piece, else the file in.indexPath), opened
// and accepted by AcceptIndexFile for this mode: it stands after header, which it read. Pieces are looked up
// from in.indexPath's folder. Every outcome is reported through ctx.host; one line per piece goes into
// ctx.report. The join and the check show the amount in data bytes after every block they read, the delete in
// pieces. A clean check may go on to a join (asking, or with joinAfterCleanCheck) and a good join to a delete
// (deleteAfterJoin); each of those runs closes this run's index and accepts it anew, as a job of its own
// would (a join's acceptance cuts in.restoredName to its name part). What the window shows afterwards is left
// in out.
SetJobOutcome JoinPlainSet(JoinMode mode, KpxReader& reader, const KpxHeader& header, JoinRequest& in,
                  JoinContext& ctx, JoinState& state, JoinOutputs& out);

// JoinPlainSet for a disguised set: each piece file must be headerSize + dataSize bytes long (the
// last one embeddedExtra more), and only the data after the header is checked and restored. No
// plugin is needed: the header's length comes from the index. Its texts differ in places: the
// delete's error caption "刪除錯誤  ", the progress " 檔案 …   ", the delete summary's "不可刪除",
// the forced join's question "有錯誤\n您要強制結合嗎？" and end "復原處理結束\n無法正常復原出來", the stop
// of a join "復原處理已經被中斷了".
SetJobOutcome JoinDisguisedSet(JoinMode mode, KpxReader& reader, const KpxHeader& header, JoinRequest& in,
                      JoinContext& ctx, JoinState& state, JoinOutputs& out);

// The header extraction of a disguised set. Check and delete are JoinDisguisedSet's (with the
// check's stop caption "檢查錯誤  ", the delete's own end "檔案沒有刪除乾淨喔" / "全部刪除完成", never
// merged with a join's outcome); a clean check goes on to the extraction. The join mode asks for
// the password as a join does, then copies the first headerSize bytes of every piece, in bounded
// blocks, to the file ExtractedHeaderName gives in the join's destination, replacing a file of
// that name (never one of the set's own files) once it is complete. It stops at the first bad
// piece: "沒有復原完成" ("結合錯誤"), else "復原正常完成" ("復原結束"). Nothing is checked, unscrambled,
// verified, restored or deleted; a piece's line carries the header file's path from the moment
// that file is to be written.
SetJobOutcome ExtractDisguiseHeaders(JoinMode mode, KpxReader& reader, const KpxHeader& header, JoinRequest& in,
                            JoinContext& ctx, JoinState& state, JoinOutputs& out);

// The file a piece's disguise header is written to: destination (with or without a trailing "/")
// + "__" + pluginName + "_" + headerIndex in at least five digits + the extension of the piece's
// file (dot included, none when it has none). pluginName is shown as DisplayText does; in it and
// in the extension every "/" and control character becomes "_", so the name stays one file in
// the destination.
std::string ExtractedHeaderName(const std::string& destination, const std::string& pluginName,
                                int32_t headerIndex, const std::string& pieceFile);

// The report line of a piece: its mark followed by its stored name as shown (a Big5 name
// decoded, control characters shown as "?", so that every line stays one line).
std::string PieceReportLine(const char* mark, const std::string& storedName);

// JoinOutcome with "＆刪除" put in for the report of a join followed by its delete: after the
// sixth character, where "復原正常完成" and "標準復原結合 (CRC未檢查)" both end their first words.
std::string MergeDeleteMarker(const std::string& joinOutcome);

}  // namespace plova
