#pragma once
// The join tab's single entry for its three jobs: takes an index out of a piece when the named
// file carries one, opens the index and reads its header, refuses what it cannot handle, and
// hands the job, with the open index, to the engine that fits the set.
#include "join/JoinTypes.h"

namespace plova {

// Runs the join tab's job of the given mode on in.indexPath. Clears ctx.report first; a value
// outside JoinMode ends there. Refusals ("很抱歉 我沒辦法對應這個版本喔" for a scramble method above
// 3 or an unknown set kind, "這個分割檔案沒有使用外掛喔" for extractHeaders on a plain set, and those
// of AcceptIndexFile) are reported once with JobCaption(mode). A plain set, of either form, goes to
// JoinPlainSet, a disguised one to ExtractDisguiseHeaders with extractHeaders, else to
// JoinDisguisedSet. A temporary
// index taken out of a piece is removed on every way out. out is reset at the start and filled by
// the engine, whose outcome (see JoinSet.h) is the job's. When the set's SHA-256 list was not
// used, or not all of it (out.digestProblem), the report's lines end with ListNotUsedLine.
SetJobOutcome RunSetJob(JoinMode mode, const JoinRequest& in, JoinContext& ctx, JoinOutputs& out);

}  // namespace plova
