#include "DirectoriesPage.h"

#include "BackupDescriptions.h"
#include "BackupDirEntries.h"
#include "BackupForm.h"
#include "BackupScan.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DestinationPanel.h"
#include "ExtSysUtils.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "TaskSettingsPage.h"
#include "ToolsPanel.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum : int {
  imgUp,
  imgDown,
  imgSort,
  imgRemove,
  imgEdit,
  imgApply,
  imgClear,
  imgUpdate,
  imgFilter,
  imgIncl,
  imgInclAll,
  imgExcl,
  imgExclAll
};

IconSpeedButton *PageButton(TSvgIconList *Images, int Image, const QString &Hint,
                            const char *Name) {
  auto *b = new IconSpeedButton;
  b->setObjectName(QLatin1String(Name));
  b->SetImages(Images);
  b->SetImageIndex(Image);
  b->setToolTip(Hint);
  b->setFixedSize(28, 28);
  return b;
}

QTreeWidget *TypeListView(const QString &Hint, const char *Name) {
  auto *v = new QTreeWidget;
  v->setObjectName(QLatin1String(Name));
  v->setToolTip(Hint);
  v->setRootIsDecorated(false);
  v->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v->setHeaderLabels({_("Type"), _("Files"), _("Size")});
  // The size column stretches to the list's width (InitTypeColumns).
  v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return v;
}

// The shown type text: a file without extension is "<none>".
QString TypeText(const QString &Type) {
  return Type == QLatin1String(NoExtType) ? _("<none>") : Type;
}

}  // namespace

TDirectoriesPage::TDirectoriesPage(TBackupForm *Form) : FForm(Form) {
  setObjectName(QStringLiteral("tsDirectories"));
  imlDirs = new TSvgIconList(
      {QStringLiteral("folder-up"), QStringLiteral("b-down"), QStringLiteral("sort"),
       QStringLiteral("remove"), QStringLiteral("edit"), QStringLiteral("ok"),
       QStringLiteral("cancel"), QStringLiteral("refresh"), QStringLiteral("filter"),
       QStringLiteral("goto-prev-sect"), QStringLiteral("arrow-rev-green"),
       QStringLiteral("goto-next-sect"), QStringLiteral("goto-next-error")},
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
  listRow->addWidget(SelectedDirBox, 1);
  auto *order = new QVBoxLayout;
  UpBtn = PageButton(imlDirs, imgUp, _("Move directory one up"), "UpBtn");
  DownBtn = PageButton(imlDirs, imgDown, _("Move directory one down"), "DownBtn");
  SortBtn = PageButton(imlDirs, imgSort, _("Sort alphabetically"), "SortBtn");
  RemBtn = PageButton(imlDirs, imgRemove, _("Remove selected directory from task"), "RemBtn");
  for (IconSpeedButton *b : {UpBtn, DownBtn, SortBtn, RemBtn}) {
    order->addWidget(b);
    // Ordering and removing entries come with the directory list's tools.
    b->setEnabled(false);
  }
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

  // Subdirectories
  tsSubDirs = new QWidget;
  tsSubDirs->setObjectName(QStringLiteral("tsSubDirs"));
  auto *sub = new QGridLayout(tsSubDirs);
  lblDirTotal = new QLabel;
  lblDirTotal->setObjectName(QStringLiteral("lblDirTotal"));
  rbExcludeDirs = new QRadioButton(_("All except tagged"));
  rbExcludeDirs->setObjectName(QStringLiteral("rbExcludeDirs"));
  rbIncludeDirs = new QRadioButton(_("Tagged only"));
  rbIncludeDirs->setObjectName(QStringLiteral("rbIncludeDirs"));
  rbExcludeDirs->setChecked(true);
  DirTree = new QTreeWidget;
  DirTree->setObjectName(QStringLiteral("DirTree"));
  DirTree->setHeaderHidden(true);
  EditDirFilterBtn = PageButton(imlDirs, imgEdit, _("Edit"), "EditDirFilterBtn");
  ApplyDirFilterBtn = PageButton(imlDirs, imgApply, _("Apply"), "ApplyDirFilterBtn");
  RemDirFilterBtn = PageButton(imlDirs, imgClear, _("Remove"), "RemDirFilterBtn");
  btnUpdate = PageButton(imlDirs, imgUpdate, _("Update view"), "btnUpdate");
  // The tree of subdirectories and its directory filters come with their
  // own page.
  for (IconSpeedButton *b : {EditDirFilterBtn, ApplyDirFilterBtn, RemDirFilterBtn})
    b->setEnabled(false);
  auto *modes = new QHBoxLayout;
  modes->addWidget(rbExcludeDirs);
  modes->addWidget(rbIncludeDirs);
  modes->addStretch(1);
  modes->addWidget(lblDirTotal);
  modes->addWidget(btnUpdate);
  sub->addLayout(modes, 0, 0, 1, 2);
  sub->addWidget(DirTree, 1, 0);
  auto *filterButtons = new QVBoxLayout;
  for (IconSpeedButton *b : {EditDirFilterBtn, ApplyDirFilterBtn, RemDirFilterBtn})
    filterButtons->addWidget(b);
  filterButtons->addStretch(1);
  sub->addLayout(filterButtons, 1, 1);
  pcSelections->addTab(tsSubDirs, _("Subdirectories"));

  // Files
  tsFiles = new QWidget;
  tsFiles->setObjectName(QStringLiteral("tsFiles"));
  auto *files = new QGridLayout(tsFiles);
  lblFilesTotal = new QLabel;
  lblFilesTotal->setObjectName(QStringLiteral("lblFilesTotal"));
  lblFilesTotal->setToolTip(_("Number of files selected for backup"));
  btnFilesUpdate = PageButton(imlDirs, imgUpdate, _("Update view"), "btnFilesUpdate");
  paFilterMask = new QLabel;
  paFilterMask->setObjectName(QStringLiteral("paFilterMask"));
  paFilterMask->setFrameShape(QFrame::StyledPanel);
  FilterBtn = PageButton(imlDirs, imgFilter, _("Edit filename filter"), "FilterBtn");
  FilterBtn->setEnabled(false);
  files->addWidget(new QLabel(_("Filter")), 0, 0);
  files->addWidget(paFilterMask, 0, 1);
  files->addWidget(FilterBtn, 0, 2);
  files->addWidget(lblFilesTotal, 1, 0, 1, 2);
  files->addWidget(btnFilesUpdate, 1, 2);
  files->setRowStretch(2, 1);
  files->setColumnStretch(1, 1);
  pcSelections->addTab(tsFiles, _("Files"));

  // Types
  tsTypes = new QWidget;
  tsTypes->setObjectName(QStringLiteral("tsTypes"));
  auto *types = new QGridLayout(tsTypes);
  lvInclude = TypeListView(_("Back up only these file types"), "lvInclude");
  lvExclude = TypeListView(_("Never back up these file types"), "lvExclude");
  IncludeSumme = new QLabel;
  IncludeSumme->setObjectName(QStringLiteral("IncludeSumme"));
  ExcludeSumme = new QLabel;
  ExcludeSumme->setObjectName(QStringLiteral("ExcludeSumme"));
  IncludeRB = new QRadioButton(_("Only these"));
  IncludeRB->setObjectName(QStringLiteral("IncludeRB"));
  IncludeRB->setToolTip(_("Back up only file types shown in window on left"));
  ExcludeRB = new QRadioButton(_("All except"));
  ExcludeRB->setObjectName(QStringLiteral("ExcludeRB"));
  ExcludeRB->setToolTip(_("Back up all except file types shown on right"));
  ExcludeRB->setChecked(true);
  AnBtn = PageButton(imlDirs, imgIncl, _("Include selected file types"), "AnBtn");
  AlleAnBtn = PageButton(imlDirs, imgInclAll, _("Include all file types"), "AlleAnBtn");
  AusBtn = PageButton(imlDirs, imgExcl, _("Exclude selected file types"), "AusBtn");
  AlleAusBtn = PageButton(imlDirs, imgExclAll, _("Exclude all file types"), "AlleAusBtn");
  ExtFilterBtn =
      PageButton(imlDirs, imgFilter, _("Apply a filter for file type selection"), "ExtFilterBtn");
  btnTypesUpdate = PageButton(imlDirs, imgUpdate, _("Update view"), "btnTypesUpdate");
  // Moving types between the lists and the type filter come with the page
  // of file types.
  for (IconSpeedButton *b : {AnBtn, AlleAnBtn, AusBtn, AlleAusBtn, ExtFilterBtn})
    b->setEnabled(false);
  types->addWidget(IncludeRB, 0, 0);
  types->addWidget(ExcludeRB, 0, 2);
  types->addWidget(lvInclude, 1, 0);
  auto *moves = new QVBoxLayout;
  for (IconSpeedButton *b : {AusBtn, AlleAusBtn, AnBtn, AlleAnBtn, ExtFilterBtn, btnTypesUpdate})
    moves->addWidget(b);
  moves->addStretch(1);
  types->addLayout(moves, 1, 1);
  types->addWidget(lvExclude, 1, 2);
  types->addWidget(IncludeSumme, 2, 0);
  types->addWidget(ExcludeSumme, 2, 2);
  pcSelections->addTab(tsTypes, _("Types"));

  connect(SelectedDirBox, &QListWidget::currentRowChanged, this, [this] {
    if (!FForm->UpdateBusy) SelectedDirBoxClick();
  });
  connect(SelectedDirBox, &QListWidget::itemChanged, this,
          [this](QListWidgetItem *Item) { SelectedDirBoxClickCheck(Item); });
  connect(rbExcludeDirs, &QRadioButton::clicked, this, [this] { IncludeDirsClick(); });
  connect(rbIncludeDirs, &QRadioButton::clicked, this, [this] { IncludeDirsClick(); });
  connect(IncludeRB, &QRadioButton::clicked, this, [this] { InclModeClick(); });
  connect(ExcludeRB, &QRadioButton::clicked, this, [this] { InclModeClick(); });
  for (IconSpeedButton *b : {btnUpdate, btnFilesUpdate, btnTypesUpdate})
    connect(b, &IconSpeedButton::clicked, this, [this] { btnUpdateClick(); });
  connect(pcSelections, &QTabWidget::currentChanged, this, [this](int Page) {
    if (FForm->UpdateBusy) return;
    if (Page == spTypes && FForm->ExDirChanged) ShowCurrentEntry(true, true, false);
    FForm->ShowToolsPage(Page == spTypes ? tlFileTypes : tlDirs);
  });
  pcSelections->tabBar()->setEnabled(false);
}

// ---- The list ----------------------------------------------------------------------------

TExtensionList *TDirectoriesPage::ShownEntry() {
  TBackupTaskModel &task = FForm->Task();
  return FShown >= 0 && size_t(FShown) < task.DirList.size() ? &task.DirList[size_t(FShown)]
                                                             : nullptr;
}

int TDirectoriesPage::SelectedRow() const {
  const int row = SelectedDirBox->currentRow();
  return row >= 0 && size_t(row) < FForm->Task().DirList.size() ? row : -1;
}

void TDirectoriesPage::SelectRow(int Row) {
  const bool busy = FForm->UpdateBusy;
  FForm->UpdateBusy = true;
  SelectedDirBox->setCurrentRow(Row);
  FForm->UpdateBusy = busy;
  pcSelections->tabBar()->setEnabled(SelectedRow() >= 0);
  pcSelections->setTabVisible(spTypes, TypesTabVisible());
}

void TDirectoriesPage::ClearDirList() {
  const bool busy = FForm->UpdateBusy;
  FForm->UpdateBusy = true;
  SelectedDirBox->clear();
  FForm->UpdateBusy = busy;
  FShown = -1;
  FForm->LastIndex = -1;
  DirTree->clear();
  lvInclude->clear();
  lvExclude->clear();
  pcSelections->tabBar()->setEnabled(false);
}

void TDirectoriesPage::FillDirList() {
  const bool busy = FForm->UpdateBusy;
  FForm->UpdateBusy = true;
  const int selected = SelectedDirBox->currentRow();
  SelectedDirBox->clear();
  for (size_t i = 0; i < FForm->Task().DirList.size(); ++i) {
    auto *item = new QListWidgetItem(SelectedDirBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    UpdateRow(int(i));
  }
  FForm->UpdateBusy = busy;
  const int count = SelectedDirBox->count();
  SelectRow(count == 0 ? -1 : qBound(0, selected, count - 1));
}

QString TDirectoriesPage::GetDirEntryText(const TExtensionList &Entry, bool Fit,
                                          bool WithCounts) const {
  const TBackupTaskModel &task = FForm->Task();
  if (!Fit) return ::GetDirEntryText(task, Entry, false, WithCounts);
  const QString s = Entry.IsAvailable
                        ? GetFilterDescription(Entry, true)
                        : QStringLiteral(" (") + _("not available") + QStringLiteral(")");
  QString p = task.NoVolCheck ? Entry.VPath : MakeVolumePath(Entry.VPath, Entry.VName);
  const QFontMetrics fm(SelectedDirBox->font());
  const int room = SelectedDirBox->viewport()->width() - fm.height() - 24;
  // The path gives way, not the description.
  while (fm.horizontalAdvance(p + s) > room) {
    const QString shorter = ShortenPath(p, int(p.size()) - 2);
    if (shorter.size() >= p.size()) break;
    p = shorter;
  }
  QString text = p + s;
  if (WithCounts) text += QStringLiteral("\n   ") + DirCountText(Entry.ICount, Entry.IBytes);
  return text;
}

void TDirectoriesPage::UpdateRow(int Row) {
  QListWidgetItem *item = SelectedDirBox->item(Row);
  if (!item || size_t(Row) >= FForm->Task().DirList.size()) return;
  const TExtensionList &entry = FForm->Task().DirList[size_t(Row)];
  const bool busy = FForm->UpdateBusy;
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
  UpdateRowTexts();
}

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
  return row < 0 || FForm->Task().DirList[size_t(row)].SubDirMode == sdmNormal;
}

void TDirectoriesPage::ShowSelectionPage(int Page) {
  pcSelections->setTabVisible(spTypes, TypesTabVisible());
  if (Page == spTypes && !TypesTabVisible()) return;
  pcSelections->setCurrentIndex(Page);
}

// ---- Showing an entry ------------------------------------------------------------------

void TDirectoriesPage::ShowDirEntry(int Index, bool ShowStatus, bool Rescan, bool BuildTree,
                                    bool KeepSelection) {
  Q_UNUSED(ShowStatus);
  TBackupTaskModel &task = FForm->Task();
  if (Index < 0 || size_t(Index) >= task.DirList.size()) {
    DirTree->clear();
    FShown = -1;
    return;
  }
  TExtensionList &entry = task.DirList[size_t(Index)];
  if (!entry.IsAvailable) {
    BuildTree = false;
    KeepSelection = false;
  }
  Q_UNUSED(BuildTree);
  FShown = Index;
  const bool busy = FForm->UpdateBusy;
  FForm->UpdateBusy = true;
  const TEditStatus status = task.EditStatus;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if ((Rescan || entry.DoUpdate) && entry.Selected && ScanDirEntry(task, entry, nullptr))
    entry.DoUpdate = false;
  rbIncludeDirs->setChecked(entry.IncludeDirs);
  rbExcludeDirs->setChecked(!entry.IncludeDirs);
  paFilterMask->setText(entry.FFilter.Mode() == fmOff ? QString() : FilterText(entry.FFilter));
  SetHint(paFilterMask, paFilterMask->text());
  const bool typeFilter = entry.EFilter.Mode() != fmOff;
  IncludeRB->setEnabled(!typeFilter);
  ExcludeRB->setEnabled(!typeFilter);
  if (typeFilter)
    IncludeRB->setChecked(entry.EFilter.Mode() == fmInclude);
  else
    IncludeRB->setChecked(entry.InclMode == buInclude);
  ExcludeRB->setChecked(!IncludeRB->isChecked());
  FillTypeList(lvInclude, entry.Include);
  FillTypeList(lvExclude, entry.Exclude);
  UpdateRow(Index);
  ShowFileCounts();
  if (!KeepSelection) SelectRow(-1);
  task.EditStatus = status;
  QApplication::restoreOverrideCursor();
  FForm->UpdateBusy = busy;
}

void TDirectoriesPage::ShowCurrentEntry(bool ShowStatus, bool Rescan, bool BuildTree) {
  if (SelectedDirBox->count() == 0) return;
  if (SelectedRow() < 0) SelectFirstEnabledEntry();
  ShowDirEntry(SelectedRow(), ShowStatus, Rescan, BuildTree, true);
}

void TDirectoriesPage::FillTypeList(QTreeWidget *View, const TTypeList &Types) {
  View->clear();
  for (const TTypeList::Row &row : Types) {
    auto *item = new QTreeWidgetItem(View);
    item->setText(0, TypeText(row.Type));
    item->setText(1, QString::number(row.Data.FileCount));
    item->setText(2, FormatSize(row.Data.SizeCount));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
}

void TDirectoriesPage::ShowFileCounts() {
  const TBackupTaskModel &task = FForm->Task();
  qint32 count = 0;
  qint64 bytes = 0;
  for (const TExtensionList &entry : task.DirList)
    if (entry.Selected && entry.ICount > 0) {
      count += entry.ICount;
      bytes += std::max<qint64>(entry.IBytes, 0);
    }
  FForm->Dest->lblSum->setText(task.DirList.empty() ? QString() : DirCountText(count, bytes));
  const int row = SelectedRow();
  if (row < 0) return;
  const TExtensionList &entry = task.DirList[size_t(row)];
  const QString selected = DirCountText(entry.ICount, entry.IBytes);
  IncludeSumme->setText(selected);
  lblDirTotal->setText(selected);
  lblFilesTotal->setText(selected);
  ExcludeSumme->setText(DirCountText(entry.ECount, entry.EBytes));
  FForm->NoAutoUpdate = entry.TCount > 5000;
  for (IconSpeedButton *b : {btnUpdate, btnFilesUpdate, btnTypesUpdate})
    b->setEnabled(FForm->NoAutoUpdate);
}

void TDirectoriesPage::UpdateDirAvailability() {
  const QList<int> changed = ::UpdateDirAvailability(FForm->Task());
  UpdateRowTexts();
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
  const bool exists = DirectoryExistsXL(entry.SPath);
  if (exists != entry.IsAvailable) {
    entry.IsAvailable = exists;
    UpdateRow(row);
  }
  if (row == FForm->LastIndex) {
    FForm->Tools->SyncShellTree();
    return;
  }
  if (entry.IsAvailable) {
    ShowDirEntry(row, true, true, true, true);
    ShowSelectionPage(spSubDirs);
    FForm->ShowToolsPage(tlDirs);
    FForm->LastIndex = row;
  } else {
    // A missing folder cannot be shown: back to the row shown before.
    SelectRow(FForm->LastIndex);
  }
}

void TDirectoriesPage::SelectedDirBoxClickCheck(QListWidgetItem *Item) {
  if (FForm->UpdateBusy) return;
  const int row = SelectedDirBox->row(Item);
  if (row < 0 || size_t(row) >= FForm->Task().DirList.size()) return;
  FForm->Task().DirList[size_t(row)].Selected = Item->checkState() == Qt::Checked;
  FForm->SetChanged();
  ShowFileCounts();
}

void TDirectoriesPage::IncludeDirsClick() {
  TExtensionList *entry = ShownEntry();
  if (FForm->UpdateBusy || !entry) return;
  entry->IncludeDirs = rbIncludeDirs->isChecked();
  UpdateRow(FShown);
  FForm->SetChanged();
  if (!FForm->NoAutoUpdate) ShowCurrentEntry(false, true, true);
}

void TDirectoriesPage::InclModeClick() {
  TExtensionList *entry = ShownEntry();
  if (FForm->UpdateBusy || !entry) return;
  entry->InclMode = IncludeRB->isChecked() ? buInclude : buExclude;
  UpdateRow(FShown);
  FForm->SetChanged();
  if (!FForm->NoAutoUpdate) ShowCurrentEntry(false, true, true);
}

// ---- Adding entries ----------------------------------------------------------------------

int TDirectoriesPage::AddDirectory(const QString &Path, bool FilesMode) {
  TBackupTaskModel &task = FForm->Task();
  FilterBtn->setEnabled(true);
  TExtensionList entry = NewDirEntry(task, Path, FilesMode);
  if (!FForm->CheckSourceForMethod(entry.SPath, entry.VName, -1)) return -1;
  const int overlap = FForm->FindOverlappingEntry(entry.SPath, !FilesMode, -1);
  if (overlap >= 0 &&
      !ConfirmMsg(SafeFormat(_("Overlapping directories:\r\n%s\r\noverlaps existing entry "
                               "%u:\r\n%s\r\n=> Add directory anyway?"),
                             {entry.SPath, overlap + 1, task.DirList[size_t(overlap)].SPath})))
    return -1;
  const int selected = SelectedRow();
  const int row = selected < 0 ? 0 : selected + 1;
  if (FForm->Interactive() && entry.IsAvailable) {
    if (!ScanDirEntry(task, entry, nullptr)) {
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
  task.DirList.insert(task.DirList.begin() + row, entry);
  FillDirList();
  SelectRow(row);
  if (entry.IsAvailable) FForm->LastIndex = row;
  if (FForm->Interactive()) ShowDirEntry(row, true, false, true, true);
  FForm->Settings->BackupMethodChanged();
  FForm->SetChanged();
  return row;
}

bool TDirectoriesPage::AddFiles(const QStringList &FileNames) {
  if (FileNames.isEmpty()) return false;
  const QString dir = QFileInfo(FileNames.constFirst()).absolutePath();
  const int row = AddDirectory(dir, true);
  if (row < 0 || SelectedRow() < 0) return false;
  QStringList names;
  for (const QString &name : FileNames) names << QFileInfo(name).fileName();
  TBackupTaskModel &task = FForm->Task();
  MakeFilesEntry(task, task.DirList[size_t(row)], names);
  UpdateRow(row);
  ShowCurrentEntry(FForm->NoAutoUpdate, true, true);
  ShowSelectionPage(spSubDirs);
  return true;
}
