#include "app/ReSplitJob.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <algorithm>

#include "app/ControlValues.h"
#include "app/Controls.h"
#include "app/EngineThread.h"
#include "app/MainWindow.h"
#include "app/ReSplitPage.h"
#include "app/SettingsPage.h"
#include "app/SplitPage.h"
#include "format/SetRandom.h"
#include "split/ReSplitJob.h"

namespace plova {

ReSplitRequest ReSplitJob::Request() const {
  const ReSplitPage& tab = *form_.tab2;
  const SplitPage& split = *form_.tab1;
  ReSplitRequest in;
  in.indexPath = Bytes(tab.editKPX2->text());
  in.sourcePath = Bytes(tab.editSrc2->text());
  for (int i = 0; i < tab.list2->count(); ++i)
    in.ticked.push_back(tab.list2->item(i)->checkState() == Qt::Checked);
  // No choice at all goes beside the source, like the third button.
  in.destination = IndexAs(tab.saveLocation2Group->checkedId(), ReSplitDestination::BesideSource);
  in.destFolder = Bytes(tab.editDest2->text());
  in.bySubfolders = tab.checkDir2->isChecked();
  in.splitSubfolders = split.checkDir1->isChecked();
  in.folderLimit = ItemAs(*split.modeDirKind1, FolderLimit::Size);
  in.folderLimitText = Bytes(split.sizeD1->text());
  in.folderLimitCaption = split.folderLimitCaption();
  in.subfolderNaming = SubfolderNamingAt(split.modeSubDir1->itemIndex());
  in.chunkedWrites = form_.tab4->checkSepWrite1->isChecked();
  in.pluginName = form_.CurrentPluginName();
  return in;
}

void ReSplitJob::Run(JobHost& host) {
  ReSplitJobRequest job;
  job.split = Request();  // the pieces ticked in list2
  QListWidget* list2 = form_.tab2->list2;
  RunOnEngineThread(host, &form_, form_.stopFlag(), [&](EngineHost& engine) {
    SetRandom setRandom;
    // The plugin stays as it is while the job runs: the settings tab is disabled meanwhile.
    ReSplitContext ctx{engine, setRandom, &form_.loadedPlugin(), {}};
    ctx.pieceWritten = [&engine, list2](int i) {
      engine.Post([list2, i] {
        // Not a click on a check box: list2ClickCheck must not see it.
        const QSignalBlocker quiet(list2);
        if (QListWidgetItem* item = list2->item(i)) item->setCheckState(Qt::Unchecked);
      });
    };
    RunReSplitJob(job, ctx, outputs_);
  });
}

}  // namespace plova
