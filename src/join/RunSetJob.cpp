#include "join/RunSetJob.h"

#include "format/KpxReader.h"
#include "job/JobHost.h"
#include "join/Acceptance.h"
#include "join/JoinSet.h"
#include "platform/Catalogue.h"
#include "join/SetDigests.h"

namespace plova {

namespace {

// Hands everything to the job's host and keeps whether the last report was an error or a warning:
// the engines end a job with the report that tells how it went.
class OutcomeHost final : public JobHost {
 public:
  explicit OutcomeHost(JobHost& inner) : inner_(inner) {}

  void ReportResult(const std::string& text, const std::string& caption, IconKind icon) override {
    failed_ = CountsAsError(icon);
    inner_.ReportResult(text, caption, icon);
  }
  void ShowProgress(const std::string& text) override { inner_.ShowProgress(text); }
  void ShowProgressAmount(int64_t done, int64_t total, ProgressUnit unit) override {
    inner_.ShowProgressAmount(done, total, unit);
  }
  bool AskYesNo(Question question, const std::string& text, const std::string& caption) override {
    return inner_.AskYesNo(question, text, caption);
  }
  bool AskPassword(const std::string& caption, const std::string& prompt, std::string& text) override {
    return inner_.AskPassword(caption, prompt, text);
  }
  bool StopRequested() override { return inner_.StopRequested(); }

  bool failed() const { return failed_; }

 private:
  JobHost& inner_;
  bool failed_ = false;
};

// false for a mode outside JoinMode.
bool RunJobOfSet(JoinMode mode, const JoinRequest& request, JoinContext& ctx, JoinOutputs& out) {
  out = JoinOutputs{};
  JoinRequest in = request;
  ctx.report.Clear();
  JoinState state;
  const std::string& path = in.indexPath;
  LoadEmbeddedIndex(path, state.embedded);
  out.deleteOffered = false;
  const std::string caption = JobCaption(mode);
  if (caption.empty()) return false;

  // The index is opened and accepted once here and handed on, open, to the engine of its set.
  KpxReader reader;
  KpxHeader header;
  const bool accepted = AcceptJobIndex(mode, in, state.embedded, ctx.host, out, reader, header);
  if (out.restoredNameCut) ShowOutputs(ctx, out);
  if (!accepted) return true;
  // Every job checks the pieces against the set's list, when it has one for this index.
  SetDigestsLoad digests = LoadJobDigests(path, state.embedded);
  state.digests = std::move(digests.digests);
  out.digestProblem = std::move(digests.problem);
  auto refuse = [&](const std::string& text) { ctx.host.ReportResult(text, caption, IconKind::Error); };
  // Negative methods are no more a known version than those above 3.
  if (header.scramble < 0 || header.scramble > 3) {
    refuse(Tr(UnsupportedVersionText));
    return true;
  }
  // Either form of each kind goes to the same engine; the reader follows the form.
  if (!IsKnownSetKind(header.setKind())) {
    refuse(Tr(UnsupportedVersionText));
  } else if (!header.disguised()) {
    if (in.extractHeaders) {
      refuse(Tr("這個分割檔案沒有使用外掛喔"));
      return true;
    }
    JoinPlainSet(mode, reader, header, in, ctx, state, out);
  } else if (in.extractHeaders) {
    ExtractDisguiseHeaders(mode, reader, header, in, ctx, state, out);
  } else {
    JoinDisguisedSet(mode, reader, header, in, ctx, state, out);
  }
  out.passwordKey = state.passwordKey;
  return true;
}

}  // namespace

SetJobOutcome RunSetJob(JoinMode mode, const JoinRequest& request, JoinContext& ctx, JoinOutputs& out) {
  // Nothing is deleted unless confirmed; a refused delete leaves everything as it was, the
  // report and what the last job left included.
  if (mode == JoinMode::Delete &&
      !ctx.host.AskYesNo(Question::DeletePieces, DeletePiecesQuestion, DeletePiecesCaption)) {
    out.deleteRefused = true;
    return SetJobOutcome::Failed;
  }
  OutcomeHost host(ctx.host);
  JoinContext run{host, ctx.setRandom, ctx.report, ctx.savePasswordHistory, ctx.checkWorkers, ctx.outputsShown};
  const bool ran = RunJobOfSet(mode, request, run, out);
  return ran && !host.failed() ? SetJobOutcome::Done : SetJobOutcome::Failed;
}

}  // namespace plova
