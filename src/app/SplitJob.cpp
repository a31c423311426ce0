#include "app/SplitJob.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "app/ControlValues.h"
#include "app/Controls.h"
#include "app/EngineThread.h"
#include "app/HistoryBinding.h"
#include "app/MainWindow.h"
#include "app/RadioGroup.h"
#include "app/SettingsPage.h"
#include "app/SplitPage.h"
#include "format/SetRandom.h"
#include "job/JobHost.h"
#include "platform/Secrets.h"
#include "split/SetExtras.h"

namespace plova {

SplitJob::SplitJob(TformMain& form, std::string dataFolder, SecretStore* secrets)
    : form_(form), dataFolder_(std::move(dataFolder)), secrets_(secrets) {}

SplitRequest SplitJob::Request() const {
  const SplitPage& tab = *form_.tab1;
  const SettingsPage& settings = *form_.tab4;
  SplitRequest in;
  in.sourcePath = Bytes(tab.editSrc1->text());
  in.indexPath = Bytes(tab.editKPX1->text());
  in.splitBy = ItemAs(*tab.modeSplitPtn1, SplitBy::Size);
  in.smallestSizeText = Bytes(tab.sizeF1->text());
  in.largestSizeText = Bytes(tab.sizeT1->text());
  in.unit = IndexAs(tab.sepUnit1->currentIndex(), SizeUnit::KByte);
  in.pieceCountText = Bytes(tab.splitNum1->text());
  in.naming = ItemAs(*tab.modeSplit1, PieceNaming::Digits3);
  in.namePrefix = Bytes(tab.fileF1->text());
  in.extensionPattern = Bytes(tab.fileExt1->currentText());
  in.extensionList = ComboItems(*tab.fileExt1);
  in.randomExtension = tab.checkExtRnd1->isChecked();
  in.foundExtIndex = foundExtIndex_;
  in.scramble = tab.modeKind1->itemIndex() == 1;
  in.password = Bytes(tab.password1->currentText());
  in.comment = Bytes(tab.editComment1->currentText());
  in.useSubfolders = tab.checkDir1->isChecked();
  in.folderLimit = ItemAs(*tab.modeDirKind1, FolderLimit::Size);
  in.folderLimitText = Bytes(tab.sizeD1->text());
  in.folderLimitCaption = tab.folderLimitCaption();
  in.subfolderNaming = SubfolderNamingAt(tab.modeSubDir1->itemIndex());
  in.writeCrcList = tab.checkCRC1->isChecked();
  in.writeHtmlPages = tab.checkHTML1->isChecked();
  in.embedIndex = settings.checkEmbed1->isChecked();
  in.chunkedWrites = settings.checkSepWrite1->isChecked();
  in.pluginName = form_.CurrentPluginName();
  in.randomPictures = settings.checkPluginSelect1->isChecked();
  in.fixedExtension = tab.checkExt1->isChecked();
  return in;
}

void SplitJob::RunStart(JobHost& host) {
  SplitPage& tab = *form_.tab1;
  foundExtIndex_ = FindExtInList(Bytes(tab.fileExt1->currentText()), ComboItems(*tab.fileExt1));
  // The boxes show their lists at once; the files are written with the job, off the window's
  // thread, since a flush to the disk can take a while.
  Run(SplitMode::Full, host,
      {{SplitPasswordListFile, PromoteHistoryList(tab.password1)},
       {CommentListFile, PromoteHistoryList(tab.editComment1)},
       {ExtensionListFile, PromoteHistoryList(tab.fileExt1)}});
}

void SplitJob::RunIndexOnly(JobHost& host) { Run(SplitMode::IndexOnly, host, {}); }

void SplitJob::Run(SplitMode mode, JobHost& host, const std::vector<HistorySave>& saves) {
  // A list that cannot be written does not keep the split from running.
  const HistoryContext history{dataFolder_, form_.tab4->checkHistory->isChecked(), secrets_};
  auto storeHistory = [&] {
    for (const HistorySave& save : saves) StoreHistoryEntries(history, save.fileName, save.entries);
  };
  const SplitRequest in = Request();
  const SettingsPage& settings = *form_.tab4;
  const bool disguised = settings.checkPlugin1->isChecked();
  SetExtrasRequest extras;
  if (settings.checkRecovery1->isChecked()) extras.recoveryPercent = settings.recoveryPercent1->value();
  extras.sha256List = settings.checkSha256List1->isChecked();
  RunOnEngineThread(host, &form_, form_.stopFlag(), [&](EngineHost& engine) {
    storeHistory();
    SetRandom setRandom;
    SplitContext ctx{engine, runtimeRandom_, setRandom, dataFolder_, HtmlReseed::FromClock, {}};
    ctx.exchangeSizes = [this, &engine] {
      engine.OnWindowThread([this] {
        QLineEdit* from = form_.tab1->sizeF1;
        QLineEdit* to = form_.tab1->sizeT1;
        const QString fromText = from->text();
        from->setText(to->text());
        to->setText(fromText);
      });
    };
    // The plugin stays as it is while the job runs: the settings tab is disabled meanwhile.
    if (disguised) ctx.plugin = &form_.loadedPlugin();
    RunSplitJob(mode, in, extras, ctx, outputs_);
  });
  // Plugins are chosen on the settings tab, whose showing refreshes their list.
  if (outputs_.pluginMissing) form_.ShowTab(3);
}

}  // namespace plova
