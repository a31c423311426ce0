#pragma once
// The engine of the join tab for plain sets (SetKind 0): join (rebuild the source from its
// pieces), check (examine every piece and report), delete (delete every piece). The index is
// read once from front to back and each piece is handled as its record is read; a piece's data
// goes through memory in bounded blocks whatever its size.
#include <string>

#include "join/JoinTypes.h"

namespace plova {

// Runs one plain-set job: mode 0 join, 1 check, 2 delete; any other mode clears list3 and does
// nothing more. Reads the index at state.embedded.EmbeddedIndexPath when that is set, else at
// in.editKPX3; pieces are looked up from in.editKPX3's folder. Every outcome is reported through
// ctx.host; one line per piece goes into ctx.list3. A clean check may go on to a join (asking,
// or with checkAutoCombo) and a good join to a delete (checkAutoDelete1). In join mode
// in.changeFileName is cut to its name part (AcceptIndexFile). What the window shows afterwards
// is left in out.
void JoinPlainSet(int mode, JoinInputs& in, JoinContext& ctx, JoinState& state, JoinOutputs& out);

// The report line of a piece: its mark followed by its stored name as shown (a Big5 name
// decoded, control characters shown as "?", so that every line stays one line).
std::string PieceReportLine(const char* mark, const std::string& storedName);

// JoinOutcome with "＆刪除" put in for the report of a join followed by its delete: after the
// sixth character, where "復原正常完成" and "標準復原結合 (CRC未檢查)" both end their first words.
std::string MergeDeleteMarker(const std::string& joinOutcome);

}  // namespace plova
