/*
 * Manages the task's list of source directories and shows the selected one on the three selection
 * pages. Row n of the list box stands for DirList[n], so code that inserts, removes or reorders
 * entries must refresh the rows and correct FShown and the form's LastIndex. Selecting a row
 * starts a timer that leads to ShowDirEntry, which counts the files on a copy if needed and then
 * fills the tree, the filter and the type lists. The form's UpdateBusy flag, saved and restored
 * around changes made by code, keeps the widgets' signals from being taken for user actions.
 */
#include "DirectoriesPage.h"

#include "BackgroundWork.h"
#include "BackupDescriptions.h"
#include "BackupDirEntries.h"
#include "BackupForm.h"
#include "BackupScan.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DestinationPanel.h"
#include "EditorWidgets.h"
#include "ExtSysUtils.h"
#include "FilesPage.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "PlaceholderDirDlg.h"
#include "SelectListItems.h"
#include "ShowMessageDlg.h"
#include "SubDirsPage.h"
#include "SvgIconList.h"
#include "TaskSettingsPage.h"
#include "ToolsPanel.h"
#include "Translation.h"
#include "TypesPage.h"
#include "WinDevUtils.h"
#include "WinUtils.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

// Positions in the icon list below. The first four count up from 0, while imgSortOn is the
// fifteenth name, "list", so new names belong at the end.
enum : int { imgUp, imgDown, imgSort, imgRemove, imgSortOn = 14 };

}  // namespace

// Builds the list, the order buttons, the selection pages and the menu, then connects them. The
// selection pages are created with the shared icon list, so that list has to come first.
TDirectoriesPage::TDirectoriesPage(TBackupForm *Form) : FForm(Form) {
  setObjectName(QStringLiteral("tsDirectories"));
  // The pictures of the page and of its selection pages, in this order.
  imlDirs = new TSvgIconList(
      {QStringLiteral("folder-up"), QStringLiteral("b-down"), QStringLiteral("sort"),
       QStringLiteral("remove"), QStringLiteral("edit"), QStringLiteral("ok"),
       QStringLiteral("cancel"), QStringLiteral("refresh"), QStringLiteral("filter"),
       QStringLiteral("goto-prev-sect"), QStringLiteral("arrow-rev-green"),
       QStringLiteral("goto-next-sect"), QStringLiteral("goto-next-error"), QStringLiteral("copy"),
       QStringLiteral("list")},
      20, this);
  LoadDefaultSvgIcons({imlDirs});

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  spDirectories = new QSplitter(Qt::Vertical);
  spDirectories->setObjectName(QStringLiteral("spDirectories"));
  spDirectories->setChildrenCollapsible(false);
  layout->addWidget(spDirectories);

  auto *listPanel = new QWidget;
  auto *listRow = new QHBoxLayout(listPanel);
  listRow->setContentsMargins(0, 0, 0, 0);
  SelectedDirBox = new QListWidget;
  SelectedDirBox->setObjectName(QStringLiteral("SelectedDirBox"));
  SelectedDirBox->setMouseTracking(true);
  SelectedDirBox->setContextMenuPolicy(Qt::CustomContextMenu);
  // A row dragged onto the folder tree leaves the task.
  SelectedDirBox->setDragEnabled(true);
  // The list accepts no drops, so dragging cannot reorder rows behind DirList's back; order
  // changes go through the buttons.
  SelectedDirBox->setDragDropMode(QAbstractItemView::DragOnly);
  listRow->addWidget(SelectedDirBox, 1);
  auto *order = new QVBoxLayout;
  UpBtn = PageButton(imlDirs, imgUp, _("Move directory one up"), "UpBtn");
  DownBtn = PageButton(imlDirs, imgDown, _("Move directory one down"), "DownBtn");
  SortBtn = PageButton(imlDirs, imgSort, _("Sort alphabetically"), "SortBtn");
  RemBtn = PageButton(imlDirs, imgRemove, _("Remove selected directory from task"), "RemBtn");
  for (IconSpeedButton *b : {UpBtn, DownBtn, SortBtn, RemBtn}) order->addWidget(b);
  order->addStretch(1);
  listRow->addLayout(order);
  spDirectories->addWidget(listPanel);

  pnSelections = new QWidget;
  pnSelections->setObjectName(QStringLiteral("pnSelections"));
  auto *selections = new QVBoxLayout(pnSelections);
  selections->setContentsMargins(0, 0, 0, 0);
  pcSelections = new QTabWidget;
  pcSelections->setObjectName(QStringLiteral("pcSelections"));
  selections->addWidget(pcSelections);
  spDirectories->addWidget(pnSelections);
  tsSubDirs = new TSubDirsPage(Form, imlDirs);
  tsFiles = new TFilesPage(Form, imlDirs);
  tsTypes = new TTypesPage(Form, imlDirs);
  // The tab order has to agree with spSubDirs, spFiles and spTypes, which are used as tab indexes.
  pcSelections->addTab(tsSubDirs, _("Subdirectories"));
  pcSelections->addTab(tsFiles, _("Files"));
  pcSelections->addTab(tsTypes, _("Types"));

  pmFolder = new QMenu(this);
  pmFolder->setObjectName(QStringLiteral("pmFolder"));
  const auto item = [this](const QString &Caption, const char *Name) {
    QAction *a = pmFolder->addAction(Caption);
    a->setObjectName(QLatin1String(Name));
    return a;
  };
  pmiRescan = item(_("Rescan selected directory ..."), "pmiRescan");
  pmFolder->addSeparator();
  pmiReplace = item(_("Replace selected directory ..."), "pmiReplace");
  pmiReplDir = item(_("Replace directories no longer available ..."), "pmiReplDir");
  pmiRemove = item(_("Remove all directories no longer available"), "pmiRemove");
  pmiDisable = item(_("Disable all directories no longer available"), "pmiDisable");
  connect(pmiRescan, &QAction::triggered, this, [this] { btnUpdateClick(); });
  connect(pmiReplace, &QAction::triggered, this, [this] { pmiReplaceClick(); });
  connect(pmiReplDir, &QAction::triggered, this, [this] { pmiReplDirClick(); });
  connect(pmiRemove, &QAction::triggered, this, [this] { pmiRemoveClick(); });
  connect(pmiDisable, &QAction::triggered, this, [this] { pmiDisableClick(); });
  connect(SelectedDirBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
    // Brought up to date before the menu opens, so that its entries fit the present availability.
    UpdateDirMenuItems();
    pmFolder->popup(SelectedDirBox->viewport()->mapToGlobal(At));
  });

  FShowTimer = new QTimer(this);
  FShowTimer->setSingleShot(true);
  // With a zero interval the timer fires as soon as control is back in the event loop, after the
  // click has been handled.
  FShowTimer->setInterval(0);
  connect(FShowTimer, &QTimer::timeout, this, [this] {
    // The selection may have moved between start and timeout; a row that is no longer selected is
    // not shown.
    if (FShowRow >= 0 && FShowRow == SelectedRow()) ShowDirEntry(FShowRow, true, true, true, true);
  });

  // Also sent when code changes the row, for example in SelectRow, so such changes are made under
  // UpdateBusy.
  connect(SelectedDirBox, &QListWidget::currentRowChanged, this, [this] {
    if (!FForm->UpdateBusy) SelectedDirBoxClick();
  });
  // Sent for any change of an item, its text or colour included, not just for the check box;
  // UpdateRow therefore sets UpdateBusy.
  connect(SelectedDirBox, &QListWidget::itemChanged, this,
          [this](QListWidgetItem *Item) { SelectedDirBoxClickCheck(Item); });
  connect(UpBtn, &IconSpeedButton::clicked, this, [this] { UpBtnClick(); });
  connect(DownBtn, &IconSpeedButton::clicked, this, [this] { DownBtnClick(); });
  connect(SortBtn, &IconSpeedButton::clicked, this, [this] { SortBtnClick(); });
  connect(RemBtn, &IconSpeedButton::clicked, this, [this] { RemBtnClick(); });
  for (IconSpeedButton *b :
       {tsSubDirs->btnUpdate, tsFiles->btnFilesUpdate, tsTypes->btnTypesUpdate})
    connect(b, &IconSpeedButton::clicked, this, [this] { btnUpdateClick(); });
  connect(pcSelections, &QTabWidget::currentChanged, this, [this](int Page) {
    if (FForm->UpdateBusy) return;
    // The type lists rest on the last count, so they are counted anew if ExDirChanged is set. The
    // folder tree is not rebuilt for this.
    if (Page == spTypes && FForm->ExDirChanged) ShowCurrentEntry(true, true, false);
    FForm->ShowToolsPage(Page == spTypes ? tlFileTypes : tlDirs);
    if (Page == spFiles) tsFiles->ShowFilesPage();
  });
  pcSelections->tabBar()->installEventFilter(this);
  // Stays off until a row is selected; SelectRow turns it on.
  pcSelections->tabBar()->setEnabled(false);
}

bool TDirectoriesPage::eventFilter(QObject *Watched, QEvent *Event) {
  // A click on the tab "Types" while it is shown brings its tools.
  if (Watched == pcSelections->tabBar() && Event->type() == QEvent::MouseButtonPress &&
      pcSelections->currentIndex() == spTypes)
    FForm->ShowToolsPage(tlFileTypes);
  // The click is not used up: the tab bar still handles it. The filter is needed because
  // currentChanged is not sent for a tab that is already current.
  return QWidget::eventFilter(Watched, Event);
}

// ---- The list ----------------------------------------------------------------------------

TExtensionList *TDirectoriesPage::ShownEntry() {
  TBackupTaskModel &task = FForm->Task();
  // The pointer leads into the vector and is void after an insert, erase or sort, so it should be
  // fetched again and not kept. It is null if no entry is shown.
  return FShown >= 0 && size_t(FShown) < task.DirList.size() ? &task.DirList[size_t(FShown)]
                                                             : nullptr;
}

// Returns -1 also for a row that has no entry in DirList, so a result of 0 or more can be used as
// an index while the list is unchanged.
int TDirectoriesPage::SelectedRow() const {
  const int row = SelectedDirBox->currentRow();
  return row >= 0 && size_t(row) < FForm->Task().DirList.size() ? row : -1;
}

// Selects by code: the row changes without the click handler, so the entry is not shown. Callers
// that want it shown call ShowDirEntry themselves.
void TDirectoriesPage::SelectRow(int Row) {
  const bool busy = FForm->UpdateBusy;
  FForm->UpdateBusy = true;
  SelectedDirBox->setCurrentRow(Row);
  FForm->UpdateBusy = busy;
  pcSelections->tabBar()->setEnabled(SelectedRow() >= 0);
  pcSelections->setTabVisible(spTypes, TypesTabVisible());
}

// Empties the display and forgets the row numbers; the entries in the task are not touched.
void TDirectoriesPage::ClearDirList() {
  const bool busy = FForm->UpdateBusy;
  FForm->UpdateBusy = true;
  SelectedDirBox->clear();
  FForm->UpdateBusy = busy;
  FShown = -1;
  FForm->LastIndex = -1;
  tsSubDirs->ClearDirTree();
  tsTypes->lvInclude->clear();
  tsTypes->lvExclude->clear();
  pcSelections->tabBar()->setEnabled(false);
}

// Rebuilds the rows from the task. Row numbers in FShown and LastIndex are not adjusted, which is
// left to the callers.
void TDirectoriesPage::FillDirList() {
  const bool busy = FForm->UpdateBusy;
  FForm->UpdateBusy = true;
  const int selected = SelectedDirBox->currentRow();
  SelectedDirBox->clear();
  for (size_t i = 0; i < FForm->Task().DirList.size(); ++i) {
    // Passing the list box as parent appends the item at once, so row i exists when UpdateRow(i)
    // is called.
    auto *item = new QListWidgetItem(SelectedDirBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    UpdateRow(int(i));
  }
  FForm->UpdateBusy = busy;
  const int count = SelectedDirBox->count();
  // The old row number is kept as far as it still exists. With 3 rows left, an old row 5 becomes
  // 2, and -1 becomes 0, so a filled list ends up with a selection.
  SelectRow(count == 0 ? -1 : qBound(0, selected, count - 1));
  UpdateDirMenuItems();
}

QString TDirectoriesPage::GetDirEntryText(const TExtensionList &Entry, bool Fit,
                                          bool WithCounts) const {
  const TBackupTaskModel &task = FForm->Task();
  // Full text comes from the global function of the same name; the rest of this method makes the
  // version that fits the row.
  if (!Fit) return ::GetDirEntryText(task, Entry, false, WithCounts);
  const QString s = Entry.IsAvailable
                        ? GetFilterDescription(Entry, true)
                        : QStringLiteral(" (") + _("not available") + QStringLiteral(")");
  QString p = task.NoVolCheck ? Entry.VPath : MakeVolumePath(Entry.VPath, Entry.VName);
  const QFontMetrics fm(SelectedDirBox->font());
  const int room = SelectedDirBox->viewport()->width() - fm.height() - 24;
  // The path gives way, not the description.
  while (fm.horizontalAdvance(p + s) > room) {
    // Asks for two characters less each time, for example 38 after 40, until path and description
    // fit together.
    const QString shorter = ShortenPath(p, int(p.size()) - 2);
    // Ends the loop when the path cannot get any shorter; otherwise a narrow list would keep it
    // running forever.
    if (shorter.size() >= p.size()) break;
    p = shorter;
  }
  QString text = p + s;
  if (WithCounts) text += QStringLiteral("\n   ") + DirCountText(Entry.ICount, Entry.IBytes);
  return text;
}

// Redraws one row from its entry and ignores rows that have no item or no entry.
void TDirectoriesPage::UpdateRow(int Row) {
  QListWidgetItem *item = SelectedDirBox->item(Row);
  if (!item || size_t(Row) >= FForm->Task().DirList.size()) return;
  const TExtensionList &entry = FForm->Task().DirList[size_t(Row)];
  const bool busy = FForm->UpdateBusy;
  // Each setter below can send itemChanged, which would otherwise be read as a click on the check
  // box and mark the task as changed.
  FForm->UpdateBusy = true;
  item->setText(GetDirEntryText(entry, true, false));
  item->setToolTip(entry.IsAvailable ? GetDirEntryText(entry, false, true) : _("not available"));
  item->setCheckState(entry.Selected ? Qt::Checked : Qt::Unchecked);
  // An entry whose folder is missing is drawn grey; it can still be chosen.
  item->setForeground(SelectedDirBox->palette().brush(
      entry.IsAvailable ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  FForm->UpdateBusy = busy;
}

void TDirectoriesPage::UpdateRowTexts() {
  for (int i = 0; i < SelectedDirBox->count(); ++i) UpdateRow(i);
}

void TDirectoriesPage::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  // The shortened paths depend on the width of the list, so they are worked out again.
  UpdateRowTexts();
}

// Goes by IsAvailable, not by the check box: an unchecked entry qualifies if its folder is there.
// If none is, the selection is cleared.
void TDirectoriesPage::SelectFirstEnabledEntry() {
  const auto &list = FForm->Task().DirList;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].IsAvailable) {
      SelectRow(int(i));
      return;
    }
  SelectRow(-1);
}

bool TDirectoriesPage::TypesTabVisible() const {
  const int row = SelectedRow();
  // Entries in another mode than sdmNormal have no type selection. With no row selected the tab
  // remains visible.
  return row < 0 || FForm->Task().DirList[size_t(row)].SubDirMode == sdmNormal;
}

void TDirectoriesPage::ShowSelectionPage(int Page) {
  // Set first, so that the tab's visibility fits the selected entry before the page is changed; a
  // request for the hidden types tab is dropped.
  pcSelections->setTabVisible(spTypes, TypesTabVisible());
  if (Page == spTypes && !TypesTabVisible()) return;
  pcSelections->setCurrentIndex(Page);
}

void TDirectoriesPage::UpdateDirMenuItems() {
  // One pass notes whether the list holds available entries, missing ones or both; an empty list
  // leaves both false and the three actions off.
  bool enabled = false, disabled = false;
  for (const TExtensionList &entry : FForm->Task().DirList)
    (entry.IsAvailable ? enabled : disabled) = true;
  pmiReplace->setEnabled(enabled);
  pmiReplDir->setEnabled(disabled);
  pmiRemove->setEnabled(disabled);
}

// ---- Showing an entry ------------------------------------------------------------------

bool TDirectoriesPage::ScanDirEntry(TExtensionList &Entry, bool ShowStatus) {
  TBackupTaskModel &task = FForm->Task();
  // The worker counts a copy: the task stays the GUI thread's.
  TBackupTaskModel settings;
  {
    // The entries are taken out while the settings are copied, so a long list is not duplicated
    // just to count one entry.
    std::vector<TExtensionList> entries;
    entries.swap(task.DirList);
    settings = task;
    entries.swap(task.DirList);
  }
  // Counting works on this copy, which replaces the entry on success. If the folder is not found,
  // the entry keeps its old counts.
  TExtensionList work = Entry;
  bool found = false;
  RunWithStatus(
      FForm, ShowStatus && FForm->Interactive(), _("Corvane - ") + _("Scanning directories"),
      QString(), true,
      [&](TProgressSink &Progress) { found = ::ScanDirEntry(settings, work, &Progress); });
  // Counting can set this field in the copied settings, so it is carried back to the task.
  task.Heute = settings.Heute;
  if (found) Entry = work;
  FForm->ExDirChanged = false;
  return found;
}

// Shows one entry on the selection pages, counting it first if asked to or if DoUpdate is set.
// Without KeepSelection the row and tree are cleared at the end. An index outside the list just
// empties the tree.
void TDirectoriesPage::ShowDirEntry(int Index, bool ShowStatus, bool Rescan, bool BuildTree,
                                    bool KeepSelection) {
  TBackupTaskModel &task = FForm->Task();
  if (Index < 0 || size_t(Index) >= task.DirList.size()) {
    tsSubDirs->ClearDirTree();
    FShown = -1;
    return;
  }
  // A missing folder has no tree to build, and its row does not stay selected.
  if (!task.DirList[size_t(Index)].IsAvailable) {
    BuildTree = false;
    KeepSelection = false;
  }
  FShown = Index;
  const bool busy = FForm->UpdateBusy;
  FForm->UpdateBusy = true;
  // Showing an entry is no edit: the status is put back at the end, whatever the pages set while
  // they are filled.
  const TEditStatus status = task.EditStatus;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  {
    TExtensionList &entry = task.DirList[size_t(Index)];
    // An unchecked entry is not counted, even with Rescan. DoUpdate is cleared after a successful
    // count, so a failed one is tried again next time.
    if ((Rescan || entry.DoUpdate) && entry.Selected && ScanDirEntry(entry, ShowStatus))
      entry.DoUpdate = false;
  }
  // Events ran while the entry was counted; the entry is looked up again.
  if (size_t(Index) < task.DirList.size()) {
    TExtensionList &entry = task.DirList[size_t(Index)];
    tsSubDirs->ShowSubDirSelection(entry, BuildTree);
    tsFiles->ShowNameFilter(entry.FFilter);
    tsFiles->FilterBtn->setEnabled(true);
    tsTypes->ShowTypeMode(entry);
    tsTypes->FillTypeLists(entry);
    UpdateRow(Index);
  }
  ShowFileCounts();
  if (!KeepSelection) {
    SelectRow(-1);
    tsSubDirs->ClearDirTree();
  }
  task.EditStatus = status;
  QApplication::restoreOverrideCursor();
  FForm->UpdateBusy = busy;
}

// Falls back to the first available entry when no row is selected. If there is none, the index
// stays -1 and ShowDirEntry clears the tree.
void TDirectoriesPage::ShowCurrentEntry(bool ShowStatus, bool Rescan, bool BuildTree) {
  if (SelectedDirBox->count() == 0) return;
  if (SelectedRow() < 0) SelectFirstEnabledEntry();
  ShowDirEntry(SelectedRow(), ShowStatus, Rescan, BuildTree, true);
}

void TDirectoriesPage::AutoRefreshEntry() {
  // Entries above the limit set in ShowFileCounts are not recounted by themselves; the user starts
  // that with the update button.
  if (!FForm->NoAutoUpdate) ShowCurrentEntry(false, true, true);
}

// Writes the total of the checked entries to the destination panel and the selected entry's own
// counts to the pages. It adds up stored counts and reads nothing from disk.
void TDirectoriesPage::ShowFileCounts() {
  const TBackupTaskModel &task = FForm->Task();
  qint32 count = 0;
  qint64 bytes = 0;
  for (const TExtensionList &entry : task.DirList)
    if (entry.Selected && entry.ICount > 0) {
      count += entry.ICount;
      // A negative size counts as 0, so an entry with 10 files and -1 bytes adds 10 files and no
      // bytes.
      bytes += std::max<qint64>(entry.IBytes, 0);
    }
  FForm->Dest->lblSum->setText(task.DirList.empty() ? QString() : DirCountText(count, bytes));
  const int row = SelectedRow();
  if (row < 0) return;
  const TExtensionList &entry = task.DirList[size_t(row)];
  const QString selected = DirCountText(entry.ICount, entry.IBytes);
  tsTypes->IncludeSumme->setText(selected);
  tsSubDirs->lblDirTotal->setText(selected);
  tsFiles->lblFilesTotal->setText(selected);
  tsTypes->ExcludeSumme->setText(DirCountText(entry.ECount, entry.EBytes));
  // Recounting at every change would be slow for big folders. At 5000 it still runs by itself;
  // from 5001 on it stops and the update buttons are enabled instead.
  FForm->NoAutoUpdate = entry.TCount > 5000;
  for (IconSpeedButton *b :
       {tsSubDirs->btnUpdate, tsFiles->btnFilesUpdate, tsTypes->btnTypesUpdate})
    b->setEnabled(FForm->NoAutoUpdate);
}

void TDirectoriesPage::UpdateDirAvailability() {
  // Returns the rows whose state has changed. The texts are redrawn for the whole list, but a
  // changed entry is counted and shown again just if it is the only one.
  const QList<int> changed = ::UpdateDirAvailability(FForm->Task());
  UpdateRowTexts();
  UpdateDirMenuItems();
  if (SelectedDirBox->count() == 1 && !changed.isEmpty()) ShowCurrentEntry(true, true, true);
}

void TDirectoriesPage::btnUpdateClick() {
  ShowCurrentEntry(true, true, true);
  UpdateDirAvailability();
}

// ---- Handlers ----------------------------------------------------------------------------

void TDirectoriesPage::SelectedDirBoxClick() {
  const int row = SelectedRow();
  pcSelections->tabBar()->setEnabled(row >= 0);
  if (row < 0) return;
  TExtensionList &entry = FForm->Task().DirList[size_t(row)];
  // The disk is asked at each click, since a drive may have come or gone since the last check.
  const bool exists = DirectoryExistsXL(entry.SPath);
  if (exists != entry.IsAvailable) {
    entry.IsAvailable = exists;
    UpdateRow(row);
  }
  // The entry is already on display, so a repeated click brings just the shell tree back to it and
  // counts nothing.
  if (row == FForm->LastIndex) {
    FForm->Tools->SyncShellTree();
  } else if (entry.IsAvailable) {
    // The entry is shown once the click is over, so that the list shows
    // the new row at once; a later click replaces an earlier one.
    FShowRow = row;
    // Starting a running timer restarts it, so several quick clicks lead to one display, that of
    // the last row.
    FShowTimer->start();
    ShowSelectionPage(spSubDirs);
    pcSelections->setTabVisible(spTypes, entry.SubDirMode == sdmNormal);
    FForm->ShowToolsPage(tlDirs);
    // Set before the timer fires, so a second event for this row takes the short way above.
    FForm->LastIndex = row;
  } else {
    // A missing folder cannot be shown: back to the row shown before.
    SelectRow(FForm->LastIndex >= 0 ? FForm->LastIndex : FShown);
  }
  UpdateDirMenuItems();
}

void TDirectoriesPage::SelectedDirBoxClickCheck(QListWidgetItem *Item) {
  // UpdateRow sets the check mark too, and that must not flow back into the task.
  if (FForm->UpdateBusy) return;
  const int row = SelectedDirBox->row(Item);
  if (row < 0 || size_t(row) >= FForm->Task().DirList.size()) return;
  FForm->Task().DirList[size_t(row)].Selected = Item->checkState() == Qt::Checked;
  FForm->SetChanged();
  // The totals are formed from the stored counts; checking a box does not scan the folder.
  ShowFileCounts();
}

// ---- Order ----------------------------------------------------------------------------------

bool TDirectoriesPage::SetSortDirs(bool Value) {
  // Sets the mode and the button's look without sorting. The value is returned so that
  // SortBtnClick can switch and test in one step.
  FSortDirs = Value;
  SortBtn->SetImageIndex(Value ? imgSortOn : imgSort);
  SortBtn->SetDown(Value);
  return Value;
}

// Exchanges two entries and lets the remembered row numbers move along. For rows 2 and 1, a
// LastIndex of 2 becomes 1 and an FShown of 1 becomes 2; other values stay.
void TDirectoriesPage::SwapRows(int A, int B) {
  auto &list = FForm->Task().DirList;
  std::swap(list[size_t(A)], list[size_t(B)]);
  const auto follow = [A, B](int &Row) {
    if (Row == A)
      Row = B;
    else if (Row == B)
      Row = A;
  };
  follow(FForm->LastIndex);
  follow(FShown);
  UpdateRow(A);
  UpdateRow(B);
}

void TDirectoriesPage::UpBtnClick() {
  if (SelectedDirBox->count() < 2) return;
  // Moving by hand and automatic sorting exclude each other: left on, the next added directory
  // would sort the list and undo the move.
  SetSortDirs(false);
  const int row = SelectedRow();
  if (row < 1) return;
  SwapRows(row, row - 1);
  // The selection follows the moved entry, so repeated clicks carry it further up.
  SelectRow(row - 1);
  FForm->SetChanged();
}

void TDirectoriesPage::DownBtnClick() {
  if (SelectedDirBox->count() < 2) return;
  SetSortDirs(false);
  const int row = SelectedRow();
  if (row < 0 || row >= SelectedDirBox->count() - 1) return;
  SwapRows(row, row + 1);
  SelectRow(row + 1);
  FForm->SetChanged();
}

// Sorts the entries by their text, ignoring case, and returns the new row of the entry that was at
// Keep, or -1 for a negative Keep.
int TDirectoriesPage::SortEntries(int Keep) {
  auto &list = FForm->Task().DirList;
  // Row numbers are sorted instead of entries: order[n] ends up as the old row of the entry now at
  // n.
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::vector<QString> keys;
  for (const TExtensionList &e : list)
    keys.push_back(::GetDirEntryText(FForm->Task(), e, false, false));
  // Being stable, the sort leaves entries with equal texts in their previous order.
  std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
    return QString::compare(keys[a], keys[b], Qt::CaseInsensitive) < 0;
  });
  std::vector<TExtensionList> sorted;
  sorted.reserve(list.size());
  int kept = -1;
  // Looks up where an old row went. With order 2, 0, 1, old row 0 is found at position 1, its new
  // row.
  const auto newRow = [&order](int Old) {
    if (Old < 0) return -1;
    return int(std::find(order.begin(), order.end(), size_t(Old)) - order.begin());
  };
  // The entries are moved out of the list, so the sort keys had to be made before this.
  for (size_t i : order) sorted.push_back(std::move(list[i]));
  list = std::move(sorted);
  kept = newRow(Keep);
  FForm->LastIndex = newRow(FForm->LastIndex);
  FShown = newRow(FShown);
  // Selects by the old row number, which now belongs to another entry; SelectRow below corrects
  // that.
  FillDirList();
  SelectRow(kept);
  return kept;
}

// Switching on sorts at once and also keeps later additions in order, because AddDirectory sorts
// while FSortDirs is set.
void TDirectoriesPage::SortBtnClick() {
  if (SelectedDirBox->count() < 1) return;
  // Sorting off keeps the sorted order.
  if (SetSortDirs(!FSortDirs)) SortEntries(SelectedRow());
  FForm->SetChanged();
}

// ---- Adding and replacing ----------------------------------------------------------------

int TDirectoriesPage::AddDirectory(const QString &Path, bool FilesMode) {
  // Returns the new row, or -1 if the method does not allow the source, the user declines an
  // overlap or the folder is not found. Nothing is inserted before these checks are through.
  TBackupTaskModel &task = FForm->Task();
  tsFiles->FilterBtn->setEnabled(true);
  TExtensionList entry = NewDirEntry(task, Path, FilesMode);
  if (!FForm->CheckSourceForMethod(entry.SPath, entry.VName, -1)) return -1;
  // The -1 says that no existing row is being replaced; ReplaceDirectory passes its own row in its
  // place.
  const int overlap = FForm->FindOverlappingEntry(entry.SPath, !FilesMode, -1);
  if (overlap >= 0 &&
      !ConfirmMsg(SafeFormat(_("Overlapping directories:\r\n%s\r\noverlaps existing entry "
                               "%u:\r\n%s\r\n=> Add directory anyway?"),
                             {entry.SPath, overlap + 1, task.DirList[size_t(overlap)].SPath})))
    return -1;
  if (FForm->Interactive() && entry.IsAvailable) {
    if (!ScanDirEntry(entry, true)) {
      ShowErrorMsg(SafeFormat(_("Directory \"%s\" not found!"), {entry.SPath}));
      return -1;
    }
    entry.DoUpdate = false;
  } else {
    // Not shown to the user, or the drive is missing: added unscanned and
    // counted as missing until it is found.
    entry.IsAvailable = false;
    entry.Selected = true;
  }
  const int selected = SelectedRow();
  // The new entry goes right behind the selected one, or to the top without a selection.
  int row = selected < 0 ? 0 : selected + 1;
  task.DirList.insert(task.DirList.begin() + row, entry);
  // Entries from this row on have moved down by one. With an insert at 2, an FShown of 3 becomes 4
  // and one of 1 stays.
  if (FShown >= row) ++FShown;
  if (FForm->LastIndex >= row) ++FForm->LastIndex;
  FillDirList();
  SelectRow(row);
  // Sorting may move the new entry again, so row is taken over from the result and used from here
  // on.
  if (FSortDirs) row = SortEntries(row);
  if (entry.IsAvailable) FForm->LastIndex = row;
  FForm->IncludeItem = -1;
  FForm->ExcludeItem = -1;
  UpdateDirMenuItems();
  // No rescan is asked for, as the entry was counted above before it was inserted.
  if (FForm->Interactive()) ShowDirEntry(row, true, false, true, true);
  FForm->Settings->BackupMethodChanged();
  FForm->SetChanged();
  return row;
}

bool TDirectoriesPage::AddFiles(const QStringList &FileNames) {
  if (FileNames.isEmpty()) return false;
  // The folder of the first file is used for the whole selection, and the names are stored without
  // paths, so the files are expected to come from one folder.
  const QString dir = QFileInfo(FileNames.constFirst()).absolutePath();
  const int row = AddDirectory(dir, true);
  if (row < 0 || SelectedRow() < 0) return false;
  QStringList names;
  for (const QString &name : FileNames) names << QFileInfo(name).fileName();
  TBackupTaskModel &task = FForm->Task();
  // Needs the entry in the list already: AddDirectory creates it, and here it is narrowed down to
  // the named files.
  MakeFilesEntry(task, task.DirList[size_t(row)], names);
  tsSubDirs->FillDirFilterList();
  UpdateRow(row);
  // Counts again, now with the file names in force; the status display is asked for just when
  // NoAutoUpdate is set.
  ShowCurrentEntry(FForm->NoAutoUpdate, true, true);
  ShowSelectionPage(spSubDirs);
  return true;
}

// Puts another folder in the place of an entry. The same checks as for adding come first, but the
// entry's own row is exempt from them. True is returned once the new folder has been counted and
// shown.
bool TDirectoriesPage::ReplaceDirectory(const QString &Caption, int Index) {
  TBackupTaskModel &task = FForm->Task();
  ShowSelectionPage(spSubDirs);
  if (Index < 0) Index = 0;
  if (size_t(Index) >= task.DirList.size()) return false;
  TExtensionList &old = task.DirList[size_t(Index)];
  // Kept as copies, because Clear wipes the entry and the old path is needed again if the new
  // folder cannot be read.
  const QString oldS = old.SPath, oldV = old.VPath, oldName = old.VName;
  const bool oldAvailable = old.IsAvailable;
  QString v = oldV;
  if (!ShowPhDirDialog(QCursor::pos(),
                       Caption.isEmpty() ? SafeFormat(_("Replacement for %s"), {oldV}) : Caption,
                       v))
    return false;
  const TExtensionList fresh = NewDirEntry(task, v, old.SubDirMode == sdmFiles);
  if (!FForm->CheckSourceForMethod(fresh.SPath, fresh.VName, Index)) return false;
  const int overlap = FForm->FindOverlappingEntry(fresh.SPath, true, Index);
  if (overlap >= 0 &&
      !ConfirmMsg(SafeFormat(_("Overlapping directories:\r\n%s\r\noverlaps existing entry "
                               "%u:\r\n%s\r\n=> Add directory anyway?"),
                             {fresh.SPath, overlap + 1, task.DirList[size_t(overlap)].SPath})))
    return false;
  TExtensionList &entry = task.DirList[size_t(Index)];
  // The selections were made for the old folder and do not carry over; path, volume and
  // availability are then filled in from the new one.
  entry.Clear();
  entry.VPath = fresh.VPath;
  entry.SPath = fresh.SPath;
  entry.VName = fresh.VName;
  entry.IsAvailable = fresh.IsAvailable;
  if (entry.IsAvailable && ScanDirEntry(entry, true)) {
    // Looked up again, as events can run during the count.
    TExtensionList &scanned = task.DirList[size_t(Index)];
    scanned.Selected = true;
    scanned.DoUpdate = true;
    UpdateRow(Index);
    UpdateDirMenuItems();
    ShowDirEntry(Index, true, true, true, true);
    FForm->SetChanged();
    return true;
  }
  // The cleared type lists stay cleared; the path comes back.
  entry.SPath = oldS;
  entry.VPath = oldV;
  entry.VName = oldName;
  entry.IsAvailable = oldAvailable;
  UpdateRow(Index);
  ShowErrorMsg(SafeFormat(_("Directory \"%s\" not found!"), {fresh.SPath}));
  return false;
}

void TDirectoriesPage::pmiReplaceClick() {
  // With an empty list there is nothing to replace, so the command adds a directory instead.
  if (SelectedDirBox->count() == 0) {
    FForm->Tools->AddDirBtnClick();
    return;
  }
  if (SelectedRow() >= 0) ReplaceDirectory(QString(), SelectedRow());
}

void TDirectoriesPage::pmiReplDirClick() {
  const int selected = SelectedRow();
  QList<int> rows;
  // Filled in step with rows: items[i] describes the entry at rows[i].
  TCheckStringList items;
  const auto &list = FForm->Task().DirList;
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i].IsAvailable) {
      rows << int(i);
      items.append({list[i].SPath, 0});
    }
  const auto replace = [this](int Row) {
    ReplaceDirectory(
        SafeFormat(_("Replacement for %s"), {FForm->Task().DirList[size_t(Row)].SPath}), Row);
  };
  // A single missing folder is replaced without asking which; the choice list appears from two on.
  if (rows.size() == 1) {
    replace(rows.constFirst());
  } else if (rows.size() > 1) {
    if (!CheckListItems(QCursor::pos(), _("Replace selected directories"),
                        _("Select which directories no longer available you want to replace"),
                        _("Directories:"), items))
      return;
    // Replacing keeps the number and order of entries, so the row numbers collected above stay
    // right through the loop. Bit 0 of the second value marks a chosen item.
    for (int i = 0; i < rows.size(); ++i)
      if (items.at(i).second & 1) replace(rows.at(i));
  }
  SelectRow(selected);
}

// ---- Removing -----------------------------------------------------------------------------

void TDirectoriesPage::EntryRemoved(int Row) {
  // Closing steps after entries were removed. The caller has already erased them, reset FShown and
  // LastIndex and refilled the list; here a neighbour is selected and shown.
  const int count = SelectedDirBox->count();
  if (count == 0) {
    FShown = -1;
    tsSubDirs->ClearDirTree();
  } else {
    // The entry that moved up takes over the selection. After removing row 3 of 4 (counted from
    // 0), 3 rows remain and row 2 is chosen.
    SelectRow(std::min(Row, count - 1));
    // If no folder is available the selection ends at -1, and ShowDirEntry then just clears the
    // tree.
    if (!FForm->Task().DirList[size_t(SelectedRow())].IsAvailable) SelectFirstEnabledEntry();
    FForm->LastIndex = SelectedRow();
    ShowDirEntry(SelectedRow(), true, true, true, true);
    FForm->Tools->SyncShellTree();
    tsFiles->ShowFilesPage();
  }
  UpdateDirMenuItems();
  FForm->Settings->BackupMethodChanged();
  FForm->SetChanged();
}

void TDirectoriesPage::pmiRemoveClick() {
  auto &list = FForm->Task().DirList;
  const int selected = SelectedRow();
  bool removed = false;
  // Runs backwards so that an erase moves just rows that have already been looked at.
  for (int i = int(list.size()) - 1; i >= 0; --i) {
    if (list[size_t(i)].IsAvailable) continue;
    list.erase(list.begin() + i);
    removed = true;
  }
  if (!removed) return;
  // Several rows may be gone, so the remembered numbers no longer fit and are dropped rather than
  // shifted.
  FShown = -1;
  FForm->LastIndex = -1;
  FillDirList();
  EntryRemoved(std::max(selected, 0));
}

// Unchecks the missing entries but keeps them in the task with their settings, unlike
// pmiRemoveClick. If nothing had to be unchecked, the task is not marked as changed.
void TDirectoriesPage::pmiDisableClick() {
  bool changed = false;
  for (TExtensionList &entry : FForm->Task().DirList)
    if (!entry.IsAvailable && entry.Selected) {
      entry.Selected = false;
      changed = true;
    }
  if (!changed) return;
  // Redraws the rows, which brings the cleared check marks into view.
  UpdateDirAvailability();
  FForm->SetChanged();
}

void TDirectoriesPage::RemBtnClick() {
  const int row = SelectedRow();
  if (row < 0) return;
  // Has to come before the erase, since it is given the row number; a refusal leaves the entry in
  // place.
  if (!ConfirmAndDeleteBackup(row)) return;
  auto &list = FForm->Task().DirList;
  list.erase(list.begin() + row);
  FShown = -1;
  FForm->LastIndex = -1;
  FillDirList();
  EntryRemoved(row);
}
