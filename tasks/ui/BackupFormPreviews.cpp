// The task editor's previews: what a directory entry selects or leaves
// out, what the next backup would copy or leave out, and what all checked
// entries would copy; and the pop-up menu of the destination panel.

#include "BackupForm.h"

#include "BackgroundWork.h"
#include "BackupDescriptions.h"
#include "DestinationPanel.h"
#include "DirectoriesPage.h"
#include "FilesPage.h"
#include "IconButtons.h"
#include "OtherOptionsPage.h"
#include "PreviewDlg.h"
#include "SubDirsPage.h"
#include "TaskPreview.h"
#include "Translation.h"

#include <QMenu>

namespace {

// The caption arrives translated while the object name is a fixed Latin-1 string, so an action can
// be looked up by name in whatever language the program runs.
QAction *AddItem(QMenu *Menu, const QString &Caption, const char *Name) {
  QAction *a = Menu->addAction(Caption);
  a->setObjectName(QLatin1String(Name));
  return a;
}

// The task's settings without its entries (a worker reads them while the
// window keeps the task).
TBackupTaskModel SettingsOnly(TBackupTaskModel &Task) {
  // Swapping with an empty vector takes the entries out without copying one of them. The task is
  // then copied with an empty DirList, and the second swap puts the entries back. Between the two
  // swaps the task has no entries, so nothing that reads DirList may run there.
  std::vector<TExtensionList> entries;
  entries.swap(Task.DirList);
  TBackupTaskModel copy = Task;
  entries.swap(Task.DirList);
  return copy;
}

}  // namespace

// Adds to menus that the directories page has already built, so Dirs, its sub-pages and Dest must
// exist before this call.
void TBackupForm::BuildPreviewMenus() {
  QMenu *folder = Dirs->pmFolder;
  folder->addSeparator();
  pmiPreview = AddItem(folder, _("Show all selected files ..."), "pmiPreview");
  pmiExludePreview = AddItem(folder, _("Show all excluded files ..."), "pmiExludePreview");
  pmiBackupPreview = AddItem(folder, _("Show all files to be backed up ..."), "pmiBackupPreview");
  pmiNoBackupPreview =
      AddItem(folder, _("Show all files not to be backed up ..."), "pmiNoBackupPreview");
  QMenu *tree = Dirs->tsSubDirs->pmTree;
  tree->addSeparator();
  itmPreview2 = AddItem(tree, _("Show all selected files ..."), "itmPreview2");
  itmExcludePreview2 = AddItem(tree, _("Show all excluded files ..."), "itmExcludePreview2");

  pmTask = new QMenu(this);
  pmTask->setObjectName(QStringLiteral("pmTask"));
  pmiDesktop = AddItem(pmTask, _("Create Desktop shortcut ..."), "pmiDesktop");
  pmiLogfileItem = AddItem(pmTask, _("Log settings"), "pmiLogfileItem");
  pmiTaskDesc = AddItem(pmTask, _("Task description"), "pmiTaskDesc");
  pmiBackupInfo = AddItem(pmTask, _("Show all files to be backed up ..."), "pmiBackupInfo");
  Dest->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Dest, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &At) { pmTask->popup(Dest->mapToGlobal(At)); });

  // The backup views only where the archive bit or the method decides what
  // a backup copies.
  const auto offer = [this] {
    // Asked afresh each time one of the two menus is about to open, because the method can change
    // while the editor is open.
    const bool backup = BackupViewsOffered(FTask);
    pmiBackupPreview->setVisible(backup);
    pmiNoBackupPreview->setVisible(backup);
    pmiBackupInfo->setVisible(backup);
  };
  connect(folder, &QMenu::aboutToShow, this, offer);
  connect(pmTask, &QMenu::aboutToShow, this, offer);

  Dirs->tsFiles->PreviewBtn->setEnabled(true);
  connect(Dirs->tsFiles->PreviewBtn, &QAbstractButton::clicked, this,
          [this] { PreviewBtnClick(); });
  // The folder list's menu and the tree's menu have separate actions but share one handler, which
  // works on the selected row in either case.
  for (QAction *a : {pmiPreview, itmPreview2})
    connect(a, &QAction::triggered, this, [this] { PreviewBtnClick(); });
  for (QAction *a : {pmiExludePreview, itmExcludePreview2})
    connect(a, &QAction::triggered, this, [this] { pmiExludePreviewClick(); });
  connect(pmiBackupPreview, &QAction::triggered, this, [this] { pmiBackupPreviewClick(); });
  connect(pmiNoBackupPreview, &QAction::triggered, this, [this] { pmiNoBackupPreviewClick(); });
  connect(pmiBackupInfo, &QAction::triggered, this, [this] { pmiBackupInfoClick(); });
  connect(pmiDesktop, &QAction::triggered, this, [this] { DesktopItemClick(); });
  connect(pmiLogfileItem, &QAction::triggered, this, [this] { pmiLogfileItemClick(); });
  connect(pmiTaskDesc, &QAction::triggered, this, [this] { pmiTaskDescClick(); });
}

// Common path of the four entry previews. It copies the selected entry and the settings, lets
// RunWithStatus fill the result, then turns the entry's properties into display options. Inverse
// asks for what is left out instead of what is taken.
void TBackupForm::ShowEntryPreview(const QString &Title, bool Inverse, bool UseArchiveBit,
                                   bool BackupView) {
  const int row = Dirs->SelectedRow();
  if (row < 0 || size_t(row) >= FTask.DirList.size()) return;
  const TExtensionList entry = FTask.DirList[size_t(row)];
  const TBackupTaskModel settings = SettingsOnly(FTask);
  TPreviewResult result;
  // The work writes to a local through a reference and the result is used right below, so
  // RunWithStatus must not return before the work has ended.
  RunWithStatus(this, true, _("Scanning directories"), QString(), false, [&](TProgressSink &) {
    result = ListEntryPreview(settings, entry, Inverse, UseArchiveBit);
  });
  TPreviewOptions options;
  // The exclude view needs both conditions: an inverse preview of an entry without IncludeDirs is
  // shown without poExclude.
  if (Inverse && entry.IncludeDirs) options.Include(poExclude);
  if (entry.TmPeriod.TmRef == trCreate) options.Include(poShowCrTm);
  if (BackupView) options.Include(poNotEmpty);
  PreviewBackupFiles(Title, entry.SPath, DirCountText(result.Count, result.Bytes), options,
                     result.Lines);
}

void TBackupForm::PreviewBtnClick() {
  ShowEntryPreview(_("Preview of backup selection"), false, false, false);
}

void TBackupForm::pmiExludePreviewClick() {
  ShowEntryPreview(_("Preview of excluded files"), true, false, false);
}

// Whether the archive bit counts is asked of the task here, whereas the two selection previews
// pass false and so list files regardless of it.
void TBackupForm::pmiBackupPreviewClick() {
  ShowEntryPreview(_("Preview of files to be backed up"), false, BackupViewUsesArchiveBit(FTask),
                   true);
}

void TBackupForm::pmiNoBackupPreviewClick() {
  ShowEntryPreview(_("Preview of files not to be backed up"), true, BackupViewUsesArchiveBit(FTask),
                   true);
}

void TBackupForm::pmiBackupInfoClick() {
  if (FTask.DirList.empty()) return;
  // Here the entries are needed as well, so the whole task is copied rather than its settings
  // alone. No row has to be selected.
  const TBackupTaskModel task = FTask;
  TPreviewResult result;
  RunWithStatus(this, true, _("Scanning directories"), QString(), false,
                [&](TProgressSink &) { result = ListTaskBackupPreview(task); });
  TPreviewOptions options;
  options.Include(poNotEmpty);
  options.Include(poNoDirSel);
  PreviewBackupFiles(_("Preview of files to be backed up"), _("All selected directories"),
                     DirCountText(result.Count, result.Bytes), options, result.Lines);
}

void TBackupForm::pmiLogfileItemClick() {
  // The options page is brought to the front first, then its sub-page is chosen.
  ShowMainPage(mpOptions);
  Options->ShowOptionPage(opLogSettings);
}

void TBackupForm::pmiTaskDescClick() {
  ShowMainPage(mpOptions);
  Options->ShowOptionPage(opDescription);
}
