#include "app/SplitJob.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/ControlValues.h"
#include "app/Controls.h"
#include "app/EngineThread.h"
#include "app/HistoryBinding.h"
#include "app/MainWindow.h"
#include "format/SetRandom.h"
#include "job/JobHost.h"
#include "platform/Secrets.h"

namespace plova {

namespace {

constexpr char kErrorCaption[] = "分割錯誤";

}  // namespace

SplitJob::SplitJob(TformMain& form, std::string dataFolder, SecretStore* secrets, QObject* parent)
    : QObject(parent), form_(form), dataFolder_(std::move(dataFolder)), secrets_(secrets) {
  setObjectName(QStringLiteral("splitJob"));
}

SplitJob::~SplitJob() = default;

SplitJob& SplitJob::For(TformMain& form) {
  if (SplitJob* job = form.findChild<SplitJob*>(QString(), Qt::FindDirectChildrenOnly)) return *job;
  return *new SplitJob(form, form.dataFolder(), &form.secrets(), &form);
}

SplitInputs SplitJob::ReadInputs() const {
  const TformMain& f = form_;
  SplitInputs in;
  in.editSrc1 = LineText(f, "editSrc1");
  in.editKPX1 = LineText(f, "editKPX1");
  in.sizeF1 = LineText(f, "sizeF1");
  in.sizeT1 = LineText(f, "sizeT1");
  in.splitNum1 = LineText(f, "splitNum1");
  in.fileF1 = LineText(f, "fileF1");
  in.fileExt1 = ComboText(f, "fileExt1");
  if (const QComboBox* ext = Control<QComboBox>(f, "fileExt1")) in.fileExt1Items = ComboItems(*ext);
  in.password1 = ComboText(f, "password1");
  in.editComment1 = ComboText(f, "editComment1");
  if (const QLabel* label = Control<QLabel>(f, "Label4")) in.label4Caption = Bytes(label->text());
  in.sizeD1 = LineText(f, "sizeD1");
  in.modeSplitPtn1 = ItemIndex(f, "modeSplitPtn1");
  in.modeSplit1 = ItemIndex(f, "modeSplit1");
  in.modeKind1 = ItemIndex(f, "modeKind1");
  in.modeDirKind1 = ItemIndex(f, "modeDirKind1");
  in.modeSubDir1 = ItemIndex(f, "modeSubDir1");
  if (const QComboBox* unit = Control<QComboBox>(f, "sepUnit1")) in.sepUnit1 = unit->currentIndex();
  in.checkDir1 = Checked(f, "checkDir1");
  in.checkExtRnd1 = Checked(f, "checkExtRnd1");
  in.checkCRC1 = Checked(f, "checkCRC1");
  in.checkHTML1 = Checked(f, "checkHTML1");
  in.checkEmbed1 = Checked(f, "checkEmbed1");
  in.checkSepWrite1 = Checked(f, "checkSepWrite1");
  in.foundExtIndex = foundExtIndex_;
  return in;
}

void SplitJob::RunStart(JobHost& host) {
  const TformMain& f = form_;
  QComboBox* ext = Control<QComboBox>(f, "fileExt1");
  if (ext) foundExtIndex_ = FindExtInList(Bytes(ext->currentText()), ComboItems(*ext));
  // A list that cannot be written does not keep the split from running.
  const HistoryContext history{dataFolder_, Checked(f, "checkHistory"), secrets_};
  if (QComboBox* box = Control<QComboBox>(f, "password1"))
    SaveHistoryList(box, SplitPasswordListFile, history);
  if (QComboBox* box = Control<QComboBox>(f, "editComment1")) SaveHistoryList(box, CommentListFile, history);
  if (ext) SaveHistoryList(ext, ExtensionListFile, history);
  Run(SplitMode::Full, host);
}

void SplitJob::RunIndexOnly(JobHost& host) { Run(SplitMode::IndexOnly, host); }

void SplitJob::Run(SplitMode mode, JobHost& host) {
  const QString source = EditText(form_, "editSrc1");
  if (!source.isEmpty() && source.compare(EditText(form_, "editKPX1"), Qt::CaseInsensitive) == 0) {
    host.ReportResult("這個KPX檔名無法使用", kErrorCaption, IconKind::Error);
    return;
  }
  // Disguised pieces need a loaded plugin; none can be loaded yet, so such a split is refused as
  // with no plugin chosen, and the settings tab, where plugins are chosen, is shown.
  if (Checked(form_, "checkPlugin1")) {
    host.ReportResult("請指定要使用的外掛", kErrorCaption, IconKind::Error);
    form_.ShowTab(3);
    return;
  }

  const SplitInputs in = ReadInputs();
  RunOnEngineThread(host, &form_, form_.stopFlag(), [&](EngineHost& engine) {
    SetRandom setRandom;
    SplitContext ctx{engine, runtimeRandom_, setRandom, dataFolder_, HtmlReseed::FromClock, {}};
    ctx.exchangeSizes = [this, &engine] {
      engine.OnWindowThread([this] {
        QLineEdit* from = Control<QLineEdit>(form_, "sizeF1");
        QLineEdit* to = Control<QLineEdit>(form_, "sizeT1");
        if (from && to) {
          const QString fromText = from->text();
          from->setText(to->text());
          to->setText(fromText);
        }
      });
    };
    SplitPlain(mode, in, ctx, outputs_);
  });
}

}  // namespace plova
