#pragma once
// The engine of the join tab for plain sets (SetKind 0): join (rebuild the source from its
// pieces), check (examine every piece and report), delete (delete every piece). The index is
// read once from front to back and each piece is handled as its record is read; a piece's data
// goes through memory in bounded blocks whatever its size.
#include <string>

#include "format/Kpx.h"
#include "join/JoinTypes.h"

namespace plova {

class KpxReader;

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
void JoinPlainSet(JoinMode mode, KpxReader& reader, const KpxHeader& header, JoinRequest& in,
                  JoinContext& ctx, JoinState& state, JoinOutputs& out);

// The report line of a piece: its mark followed by its stored name as shown (a Big5 name
// decoded, control characters shown as "?", so that every line stays one line).
std::string PieceReportLine(const char* mark, const std::string& storedName);

// JoinOutcome with "＆刪除" put in for the report of a join followed by its delete: after the
// sixth character, where "復原正常完成" and "標準復原結合 (CRC未檢查)" both end their first words.
std::string MergeDeleteMarker(const std::string& joinOutcome);

}  // namespace plova
