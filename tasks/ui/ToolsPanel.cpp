#include "ToolsPanel.h"

#include "BackupForm.h"
#include "DirectoriesPage.h"
#include "ExtSysUtils.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "KnownFolders.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "ShellDirDlg.h"
#include "SvgIconList.h"
#include "Translation.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

enum : int { imgAdd, imgFolder, imgFiles };

}  // namespace

TToolsPanel::TToolsPanel(TBackupForm *Form) : FForm(Form) {
  setObjectName(QStringLiteral("pcTools"));
  auto *images = new TSvgIconList(
      {QStringLiteral("add"), QStringLiteral("folder-open"), QStringLiteral("doc")}, 22, this);
  LoadDefaultSvgIcons({images});

  tsDirs = new QWidget;
  tsDirs->setObjectName(QStringLiteral("tsDirs"));
  auto *dirs = new QGridLayout(tsDirs);
  Label10 = new QLabel(_("Select directory to be backed up"));
  ShellModel = new QFileSystemModel(this);
  ShellModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  ShellModel->setRootPath(QStringLiteral("/"));
  ShellTreeView = new QTreeView;
  ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
  ShellTreeView->setModel(ShellModel);
  for (int c = 1; c < ShellModel->columnCount(); ++c) ShellTreeView->hideColumn(c);
  ShellTreeView->setHeaderHidden(true);
  ShellTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ShellTreeView->setDragEnabled(true);
  edFolder = new QLineEdit;
  edFolder->setObjectName(QStringLiteral("edFolder"));
  AddBtn = new IconButton(_("Add directory\nto task"));
  AddBtn->setObjectName(QStringLiteral("AddBtn"));
  AddBtn->setToolTip(_("Add selected directories to task"));
  AddBtn->SetImages(images);
  AddBtn->SetImageIndex(imgAdd);
  AddBtn->SetLayout(blGlyphLeft);
  btFolder = new IconSpeedButton;
  btFolder->setObjectName(QStringLiteral("btFolder"));
  btFolder->SetImages(images);
  btFolder->SetImageIndex(imgFolder);
  btFolder->setToolTip(_("Select and add directory to task"));
  btFolder->setFixedSize(28, 28);
  btAddFile = new IconSpeedButton;
  btAddFile->setObjectName(QStringLiteral("btAddFile"));
  btAddFile->SetImages(images);
  btAddFile->SetImageIndex(imgFiles);
  btAddFile->setToolTip(_("Select and add files to task"));
  btAddFile->setFixedSize(28, 28);
  dirs->addWidget(Label10, 0, 0, 1, 3);
  dirs->addWidget(ShellTreeView, 1, 0, 1, 3);
  dirs->addWidget(edFolder, 2, 0, 1, 3);
  dirs->addWidget(AddBtn, 3, 0);
  dirs->addWidget(btFolder, 3, 1);
  dirs->addWidget(btAddFile, 3, 2);
  dirs->setColumnStretch(0, 1);
  addTab(tsDirs, _("Directories"));

  tsFTypes = new QWidget;
  tsFTypes->setObjectName(QStringLiteral("tsFTypes"));
  auto *types = new QVBoxLayout(tsFTypes);
  FilterListe = new QComboBox;
  FilterListe->setObjectName(QStringLiteral("FilterListe"));
  types->addWidget(new QLabel(_("Preconfigured file type lists")));
  types->addWidget(FilterListe);
  types->addStretch(1);
  addTab(tsFTypes, _("File types"));

  connect(ShellTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList rows = ShellTreeView->selectionModel()->selectedRows();
    if (rows.size() > 1)
      edFolder->setText(SafeFormat(_("%u directories selected!"), {int(rows.size())}));
    else if (rows.size() == 1)
      edFolder->setText(ShellModel->filePath(rows.constFirst()));
  });
  connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(btFolder, &IconSpeedButton::clicked, this, [this] { AddDirBtnClick(); });
  connect(btAddFile, &IconSpeedButton::clicked, this, [this] { btAddFileClick(); });
}

void TToolsPanel::SyncShellTree() {
  if (currentWidget() != tsDirs) return;
  const int row = FForm->Dirs->SelectedRow();
  const QString path = row >= 0 ? FForm->Task().DirList[size_t(row)].SPath : QString();
  const QModelIndex index =
      !path.isEmpty() && QFileInfo(path).isDir() ? ShellModel->index(path) : QModelIndex();
  if (index.isValid()) {
    ShellTreeView->setCurrentIndex(index);
    ShellTreeView->scrollTo(index);
    edFolder->setText(path);
  } else {
    ShellTreeView->clearSelection();
    ShellTreeView->collapseAll();
  }
}

void TToolsPanel::ShowFilterLists() {
  const QString current = FilterListe->currentText();
  FilterListe->clear();
  for (const TPresetTypeList &list : FForm->FilterLists) FilterListe->addItem(list.Name);
  const int index = FilterListe->findText(current);
  FilterListe->setCurrentIndex(index >= 0 ? index : (FilterListe->count() > 0 ? 0 : -1));
}

void TToolsPanel::AddBtnClick() {
  const QModelIndexList rows = ShellTreeView->selectionModel()->selectedRows();
  if (rows.size() > 1) {
    for (const QModelIndex &row : rows) FForm->Dirs->AddDirectory(ShellModel->filePath(row), false);
    ShellTreeView->clearSelection();
  } else if (!edFolder->text().isEmpty()) {
    FForm->Dirs->AddDirectory(edFolder->text(), false);
  }
  FForm->ShowSelectionPage(spSubDirs);
  ShellTreeView->setFocus();
}

void TToolsPanel::AddDirBtnClick() {
  const QString documents = KnownFolderPath(TKnownFolder::Documents);
  QString dir = NearestExistingDir(ReplacePathPlaceholders(edFolder->text()), documents);
  if (!SelectFolder(_("Select directory to be backed up"), true, false, documents, dir)) return;
  if (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  if (FForm->Dirs->AddDirectory(dir, false) < 0) return;
  edFolder->setText(dir);
  FForm->ShowMainPage(mpDirectories);
  FForm->ShowSelectionPage(spSubDirs);
  if (currentWidget() == tsDirs) ShellTreeView->setFocus();
}

void TToolsPanel::btAddFileClick() {
  const QStringList names =
      QFileDialog::getOpenFileNames(FForm, _("Select files to be backed up"),
                                    ReplacePathPlaceholders(edFolder->text()), _("All files (*)"));
  if (names.isEmpty()) return;
  FForm->Dirs->AddFiles(names);
}
