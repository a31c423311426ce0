#include "join/RunSetJob.h"

#include "format/KpxReader.h"
#include "job/JobHost.h"
#include "join/Acceptance.h"
#include "join/JoinSet.h"
#include "platform/Catalogue.h"
#include "join/SetDigests.h"

namespace plova {

namespace {

SetJobOutcome RunJobOfSet(JoinMode mode, const JoinRequest& request, JoinContext& ctx, JoinOutputs& out) {
  out = JoinOutputs{};
  JoinRequest in = request;
  ctx.report.Clear();
  JoinState state;
  const std::string& path = in.indexPath;
  LoadEmbeddedIndex(path, state.embedded);
  out.deleteOffered = false;
  const std::string caption = JobCaption(mode);
  if (caption.empty()) return SetJobOutcome::Failed;

  // The index is opened and accepted once here and handed on, open, to the engine of its set.
  KpxReader reader;
  KpxHeader header;
  const bool accepted = AcceptJobIndex(mode, in, state.embedded, ctx.host, out, reader, header);
  if (out.restoredNameCut) ShowOutputs(ctx, out);
  if (!accepted) return SetJobOutcome::Failed;
  // Every job checks the pieces against the set's list, when it has one for this index.
  SetDigestsLoad digests = LoadJobDigests(path, state.embedded);
  state.digests = std::move(digests.digests);
  out.digestProblem = std::move(digests.problem);
  auto refuse = [&](const std::string& text) {
    ctx.host.ReportResult(text, caption, IconKind::Error);
    return SetJobOutcome::Failed;
  };
  // Negative methods are no more a known version than those above 3.
  if (header.scramble < 0 || header.scramble > 3) return refuse(Tr(UnsupportedVersionText));
  // Either form of each kind goes to the same engine; the reader follows the form.
  if (!IsKnownSetKind(header.setKind())) return refuse(Tr(UnsupportedVersionText));
  if (!header.disguised() && in.extractHeaders) return refuse(Tr("這個分割檔案沒有使用外掛喔"));
  const SetJobOutcome outcome = !header.disguised() ? JoinPlainSet(mode, reader, header, in, ctx, state, out)
                                : in.extractHeaders ? ExtractDisguiseHeaders(mode, reader, header, in, ctx, state, out)
                                                    : JoinDisguisedSet(mode, reader, header, in, ctx, state, out);
  out.passwordKey = state.passwordKey;
  return outcome;
}

}  // namespace

SetJobOutcome RunSetJob(JoinMode mode, const JoinRequest& request, JoinContext& ctx, JoinOutputs& out) {
  // Nothing is deleted unless confirmed; a refused delete leaves everything as it was, the
  // report and what the last job left included.
  if (mode == JoinMode::Delete &&
      !ctx.host.AskYesNo(Question::DeletePieces, Tr(DeletePiecesQuestion), Tr(DeletePiecesCaption))) {
    out.deleteRefused = true;
    return SetJobOutcome::Failed;
  }
  const SetJobOutcome outcome = RunJobOfSet(mode, request, ctx, out);
  // The pieces were left to their CRCs: the job's report says so, as its last line.
  if (!out.digestProblem.empty()) ctx.report.Append(ListNotUsedLine(out.digestProblem));
  return outcome;
}

}  // namespace plova
