/*
 * Fills two tool tabs and moves data between them and the task held by the form. On the folder tab
 * a tree, a text field and two file dialogs produce paths, which go to the form's directory page
 * as new entries. On the type tab a combo box mirrors the form's FilterLists by position, and a
 * filter is copied from the selected directory entry into a list or back. The selected row of the
 * directory page and the combo index are the shared state, so changes to FilterLists are followed
 * by a refill of the combo.
 */
#include "ToolsPanel.h"

#include "BackupForm.h"
#include "DirectoriesPage.h"
#include "EditorWidgets.h"
#include "ExtSysUtils.h"
#include "FileUtils.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "KnownFolders.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "ShellDirDlg.h"
#include "SelectListItems.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "TextEntryDlg.h"
#include "Translation.h"
#include "TypeLists.h"
#include "TypesPage.h"
#include "WinUtils.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Positions in the icon list built at the start of the constructor: imgAdd is 0 and gets "add",
// imgSave is 8 and gets "doc-save". A new value has to be inserted at the same place in both.
enum : int {
  imgAdd,
  imgFolder,
  imgFiles,
  imgNew,
  imgRefresh,
  imgApply,
  imgRemove,
  imgOpen,
  imgSave
};

// Kept without the dot, because the dialog filter adds its own "*." and the default suffix is
// given as the bare extension.
const QString TypeListExt = QStringLiteral("but");

// The places of the desktop offered above the folder tree: the home
// folder and the user folders of XDG, then the root of the file system.
QList<QPair<QString, QString>> DesktopPlaces() {
  QList<QPair<QString, QString>> places;
  // A place that has no path or whose folder does not exist is dropped, so positions in the result
  // vary from one desktop to another. Callers have to go by the stored path, not by the index.
  const auto add = [&places](const QString &Name, const QString &Path) {
    if (!Path.isEmpty() && QFileInfo(Path).isDir()) places.append({Name, Path});
  };
  add(_("Home"), QDir::homePath());
  add(_("Desktop"), KnownFolderPath(TKnownFolder::Desktop));
  add(_("Documents"), KnownFolderPath(TKnownFolder::Documents));
  add(_("Pictures"), KnownFolderPath(TKnownFolder::Pictures));
  add(_("Music"), KnownFolderPath(TKnownFolder::Music));
  add(_("Videos"), KnownFolderPath(TKnownFolder::Videos));
  add(_("Downloads"), KnownFolderPath(TKnownFolder::Downloads));
  add(_("File system"), QStringLiteral("/"));
  return places;
}

}  // namespace

// The controls are created without a parent. The layouts hand them to the page they lie on and
// addTab hands the pages to this widget, so Qt deletes them with the panel. The signals are
// connected last, when all the controls the handlers touch exist.
TToolsPanel::TToolsPanel(TBackupForm *Form) : FForm(Form) {
  setObjectName(QStringLiteral("pcTools"));
  auto *images = new TSvgIconList(
      {QStringLiteral("add"), QStringLiteral("folder-open"), QStringLiteral("doc"),
       QStringLiteral("doc-new"), QStringLiteral("refresh"), QStringLiteral("ok"),
       QStringLiteral("remove"), QStringLiteral("doc-open"), QStringLiteral("doc-save")},
      22, this);
  LoadDefaultSvgIcons({images});

  tsDirs = new QWidget;
  tsDirs->setObjectName(QStringLiteral("tsDirs"));
  auto *dirs = new QGridLayout(tsDirs);
  Label10 = new QLabel(_("Select directory to be backed up"));
  cbPlaces = new QComboBox;
  cbPlaces->setObjectName(QStringLiteral("cbPlaces"));
  cbPlaces->setToolTip(_("Places"));
  // The path travels as item data next to the visible name; the activated handler below reads it
  // back from there.
  for (const auto &[name, path] : DesktopPlaces()) cbPlaces->addItem(name, path);
  // Adding the first item to an empty combo box makes it current. Resetting to -1 keeps the box
  // from naming a place that the tree does not show.
  cbPlaces->setCurrentIndex(-1);
  ShellModel = new QFileSystemModel(this);
  // Folders only, without "." and "..", so a row of the tree can be used as a source directory as
  // it is.
  ShellModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  // The model reads nothing from the disk until it has a root path.
  ShellModel->setRootPath(QStringLiteral("/"));
  ShellTreeView = new QTreeView;
  ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
  ShellTreeView->setModel(ShellModel);
  // Column 0 holds the name; the columns from 1 on (size, type, date) are hidden.
  for (int c = 1; c < ShellModel->columnCount(); ++c) ShellTreeView->hideColumn(c);
  ShellTreeView->setHeaderHidden(true);
  ShellTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ShellTreeView->setDragEnabled(true);
  // A row of the directory list dropped here leaves the task.
  ShellTreeView->setAcceptDrops(true);
  ShellTreeView->viewport()->setAcceptDrops(true);
  // Drag events are delivered to the viewport of a scroll area, not to the view itself, so the
  // filter has to sit there to see them before the tree does.
  ShellTreeView->viewport()->installEventFilter(this);
  edFolder = new QLineEdit;
  edFolder->setObjectName(QStringLiteral("edFolder"));
  AddBtn = new IconButton(_("Add directory\nto task"));
  AddBtn->setObjectName(QStringLiteral("AddBtn"));
  AddBtn->setToolTip(_("Add selected directories to task"));
  AddBtn->SetImages(images);
  AddBtn->SetImageIndex(imgAdd);
  AddBtn->SetLayout(blGlyphLeft);
  btFolder = PageButton(images, imgFolder, _("Select and add directory to task"), "btFolder");
  btAddFile = PageButton(images, imgFiles, _("Select and add files to task"), "btAddFile");
  dirs->addWidget(Label10, 0, 0, 1, 3);
  dirs->addWidget(cbPlaces, 1, 0, 1, 3);
  dirs->addWidget(ShellTreeView, 2, 0, 1, 3);
  dirs->addWidget(edFolder, 3, 0, 1, 3);
  dirs->addWidget(AddBtn, 4, 0);
  dirs->addWidget(btFolder, 4, 1);
  dirs->addWidget(btAddFile, 4, 2);
  dirs->setColumnStretch(0, 1);
  addTab(tsDirs, _("Directories"));

  tsFTypes = new QWidget;
  tsFTypes->setObjectName(QStringLiteral("tsFTypes"));
  auto *types = new QVBoxLayout(tsFTypes);
  Label7 = new QLabel(_("Preconfigured file type lists:"));
  FilterListe = new QComboBox;
  FilterListe->setObjectName(QStringLiteral("FilterListe"));
  FilterListe->setToolTip(_("Preconfigured file type lists:"));
  TypenListe = new QListWidget;
  TypenListe->setObjectName(QStringLiteral("TypenListe"));
  TypenListe->setToolTip(_("Here you can store a selection of file types"));
  FilterTyp = new QLabel;
  FilterTyp->setObjectName(QStringLiteral("FilterTyp"));
  const auto button = [images](int Image, const QString &Caption, const QString &Hint,
                               const char *Name) {
    IconSpeedButton *b = PageButton(images, Image, Hint, Name);
    // Buttons with a caption take the width of their column.
    b->SetCaption(Caption);
    b->setMinimumSize(0, 28);
    b->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return b;
  };
  NeuFilterBtn = button(imgNew, _("New"), _("Create new file type list"), "NeuFilterBtn");
  UpdateFilterBtn = button(imgRefresh, _("Update"), _("Update file type list"), "UpdateFilterBtn");
  UseFilterBtn =
      button(imgApply, _("Apply"), _("Apply file type list to selected directory"), "UseFilterBtn");
  DelFilterBtn = button(imgRemove, _("Remove"), _("Delete file type list"), "DelFilterBtn");
  LoadFilterBtn = button(imgOpen, _("Load"), _("Load type list from file"), "LoadFilterBtn");
  SaveFilterBtn = button(imgSave, _("Save"), _("Save type list to file"), "SaveFilterBtn");
  types->addWidget(Label7);
  types->addWidget(FilterListe);
  types->addWidget(TypenListe, 1);
  types->addWidget(FilterTyp);
  auto *listButtons = new QGridLayout;
  listButtons->addWidget(NeuFilterBtn, 0, 0);
  listButtons->addWidget(UpdateFilterBtn, 0, 1);
  listButtons->addWidget(UseFilterBtn, 1, 0);
  listButtons->addWidget(DelFilterBtn, 1, 1);
  listButtons->addWidget(LoadFilterBtn, 2, 0);
  listButtons->addWidget(SaveFilterBtn, 2, 1);
  types->addLayout(listButtons);
  addTab(tsFTypes, _("File types"));

  // One row puts its path into the field. Several rows put a count there, such as "3 directories
  // selected!", and AddBtnClick then takes the paths from the selection instead of the text.
  connect(ShellTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList rows = ShellTreeView->selectionModel()->selectedRows();
    if (rows.size() > 1)
      edFolder->setText(SafeFormat(_("%u directories selected!"), {int(rows.size())}));
    else if (rows.size() == 1)
      edFolder->setText(ShellModel->filePath(rows.constFirst()));
    AddBtn->setEnabled(!rows.isEmpty() || !edFolder->text().isEmpty());
  });
  // The activated signal comes only from a choice by the user, also when the same place is picked
  // again, so the tree can be brought back to a place after browsing elsewhere.
  connect(cbPlaces, &QComboBox::activated, this,
          [this](int Index) { ShowFolder(cbPlaces->itemData(Index).toString()); });
  connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(btFolder, &IconSpeedButton::clicked, this, [this] { AddDirBtnClick(); });
  connect(btAddFile, &IconSpeedButton::clicked, this, [this] { btAddFileClick(); });
  // This signal also follows index changes made by code, which is why ShowFilterLists blocks it
  // while it refills the box.
  connect(FilterListe, &QComboBox::currentIndexChanged, this, [this] { FilterListeChange(); });
  connect(NeuFilterBtn, &IconSpeedButton::clicked, this, [this] { NeuFilterBtnClick(); });
  connect(UpdateFilterBtn, &IconSpeedButton::clicked, this, [this] { UpdateFilterBtnClick(); });
  connect(UseFilterBtn, &IconSpeedButton::clicked, this, [this] { UseFilterClick(); });
  connect(DelFilterBtn, &IconSpeedButton::clicked, this, [this] { DelFilterClick(); });
  connect(LoadFilterBtn, &IconSpeedButton::clicked, this, [this] { LoadFilterBtnClick(); });
  connect(SaveFilterBtn, &IconSpeedButton::clicked, this, [this] { SaveFilterBtnClick(); });
  connect(TypenListe, &QListWidget::itemDoubleClicked, this,
          [this] { FForm->Dirs->tsTypes->AusBtnClick(); });
  // SyncShellTree does nothing while its tab is hidden, so coming back to the tab catches up with
  // the entry selected meanwhile. The connection follows both addTab calls because adding the
  // first tab already emits currentChanged, and the handler reaches into the form's directory
  // page.
  connect(this, &QTabWidget::currentChanged, this, [this](int Page) {
    if (Page == tlDirs) {
      SyncShellTree();
      AddBtn->setText(_("Add directory\nto task"));
    } else {
      FilterListeChange();
    }
  });
}

// ---- Folders -------------------------------------------------------------------------------

void TToolsPanel::ShowFolder(const QString &Path) {
  // An empty or inaccessible path gives an invalid index and so shares the branch below with a
  // path the model does not know.
  const QModelIndex index =
      !Path.isEmpty() && DirectoryAccessible(Path) ? ShellModel->index(Path) : QModelIndex();
  if (!index.isValid()) {
    // A folder that cannot be listed: back to the top.
    ShellTreeView->clearSelection();
    ShellTreeView->collapseAll();
    return;
  }
  // Making the row current also selects it, which runs the selectionChanged handler.
  ShellTreeView->setCurrentIndex(index);
  ShellTreeView->scrollTo(index);
  // Set here as well because no selection signal comes when the row was already selected; the
  // field then still shows Path.
  edFolder->setText(Path);
}

// Follows the selected entry of the directory page. No selected row (a negative number) and an
// entry with an empty path are treated alike: the tree is cleared and collapsed.
void TToolsPanel::SyncShellTree() {
  if (currentWidget() != tsDirs) return;
  const int row = FForm->Dirs->SelectedRow();
  const QString path = row >= 0 ? FForm->Task().DirList[size_t(row)].SPath : QString();
  if (path.isEmpty()) {
    ShellTreeView->clearSelection();
    ShellTreeView->collapseAll();
    return;
  }
  // A tree that already stands on the folder is left alone, which keeps the user's selection and
  // scroll position.
  if (ShellModel->filePath(ShellTreeView->currentIndex()) != path) ShowFolder(path);
}

bool TToolsPanel::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == ShellTreeView->viewport()) {
    const auto fromList = [this](QDropEvent *e) {
      // The source is null for a drag from another program, so such drags, like those from other
      // widgets, go on to the default handling.
      return e->source() == FForm->Dirs->SelectedDirBox;
    };
    // Both events have to be accepted, otherwise Qt does not deliver the drop. The cast holds
    // because the enter and move events derive from QDropEvent.
    if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove) {
      auto *e = static_cast<QDropEvent *>(Event);
      if (fromList(e)) {
        e->acceptProposedAction();
        return true;
      }
    } else if (Event->type() == QEvent::Drop) {
      auto *e = static_cast<QDropEvent *>(Event);
      if (fromList(e)) {
        e->acceptProposedAction();
        // The data carried by the drag is not read: the directory page acts on its own selection,
        // which has to be the dragged row. Returning true keeps the tree from handling the drop
        // too.
        FForm->Dirs->RemBtnClick();
        return true;
      }
    }
  }
  return QTabWidget::eventFilter(Watched, Event);
}

void TToolsPanel::AddBtnClick() {
  const QModelIndexList rows = ShellTreeView->selectionModel()->selectedRows();
  if (rows.size() > 1) {
    // Several folders: the user checks which of them to add.
    TCheckStringList folders;
    // The 1 is the check state, so the folders start out checked; bit 0 is tested again when the
    // dialog returns. If it is cancelled, nothing is added.
    for (const QModelIndex &row : rows) folders.append({ShellModel->filePath(row), 1});
    if (CheckListItems(BottomLeftPos(AddBtn), _("Add selected directories to task"),
                       _("All selected items will be added to the list of the directories to be "
                         "backed-up"),
                       _("Directories:"), folders)) {
      for (const auto &[folder, checked] : folders)
        if (checked & 1) FForm->Dirs->AddDirectory(folder, false);
    }
    ShellTreeView->clearSelection();
  } else if (!edFolder->text().isEmpty()) {
    // With one row or none the text counts, not the row, so a path edited after the selection is
    // the one added.
    FForm->Dirs->AddDirectory(edFolder->text(), false);
  }
  FForm->ShowSelectionPage(spSubDirs);
  ShellTreeView->setFocus();
}

void TToolsPanel::AddDirBtnClick() {
  const QString documents = KnownFolderPath(TKnownFolder::Documents);
  // Used in both directions: it is the folder the dialog starts from, and after SelectFolder
  // succeeds it holds the chosen one.
  QString dir = NearestExistingDir(ReplacePathPlaceholders(edFolder->text()), documents);
  if (!SelectFolder(_("Select directory to be backed up"), true, false, documents, dir)) return;
  // "/home/a/" becomes "/home/a", while the root "/" stays because its size is 1.
  if (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  // A negative result means no entry was made; the field and the visible pages then stay as they
  // were.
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
  // Cancelling the dialog gives an empty list.
  if (names.isEmpty()) return;
  FForm->Dirs->AddFiles(names);
}

// ---- Preconfigured type lists ----------------------------------------------------------

TPresetTypeList *TToolsPanel::ChosenList() {
  // Relies on the combo box having the same order as FilterLists. The pointer leads into that
  // list, so it must not be used after an entry was added or removed; the index check covers an
  // empty box (-1).
  const int i = FilterListe->currentIndex();
  return i >= 0 && i < FForm->FilterLists.size() ? &FForm->FilterLists[i] : nullptr;
}

void TToolsPanel::ShowFilterLists() {
  const QString current = FilterListe->currentText();
  // Clearing and refilling would otherwise report intermediate indexes while the box and
  // FilterLists do not match. FilterListeChange is called by hand at the end instead.
  const QSignalBlocker block(FilterListe);
  FilterListe->clear();
  for (const TPresetTypeList &list : FForm->FilterLists) FilterListe->addItem(list.Name);
  // The choice is kept by name, since positions shift when a list is removed. If the name is gone
  // the first list is taken, and -1 when there are none.
  const int index = FilterListe->findText(current);
  FilterListe->setCurrentIndex(index >= 0 ? index : (FilterListe->count() > 0 ? 0 : -1));
  FilterListeChange();
}

void TToolsPanel::ChooseList(int Index) {
  ShowFilterLists();
  // The signal comes only if the index differs from the one ShowFilterLists has just set, so the
  // direct call after it covers an unchanged index, for example when the contents of the chosen
  // list were replaced.
  FilterListe->setCurrentIndex(Index);
  FilterListeChange();
}

void TToolsPanel::ShowTypeList(const TPresetTypeList &List) {
  // The mode decides both which of the two type sets is shown and the caption below it; a mode
  // other than buInclude shows the excluded types.
  const bool include = List.List.InclMode == buInclude;
  TypenListe->clear();
  TypenListe->addItems((include ? List.List.Include : List.List.Exclude).Types());
  FilterTyp->setText(include ? _("only these file types") : _("all except these file types"));
}

void TToolsPanel::FilterListeChange() {
  if (const TPresetTypeList *list = ChosenList()) {
    ShowTypeList(*list);
  } else {
    TypenListe->clear();
    FilterTyp->clear();
  }
}

void TToolsPanel::SetUseFilterEnabled(bool Enabled) { UseFilterBtn->setEnabled(Enabled); }

void TToolsPanel::NeuFilterBtnClick() {
  const int row = FForm->Dirs->SelectedRow();
  if (row < 0) return;
  QString name;
  if (!EnterText(BottomLeftPos(NeuFilterBtn), FForm->windowTitle(), _("Name of type list:"), name))
    return;
  // Names identify the lists. An existing name leads to an update of that list, so no second one
  // with the same name is created here.
  const int existing = IndexOfPreset(FForm->FilterLists, name);
  if (existing >= 0) {
    ChooseList(existing);
    UpdateTypeList(existing);
    return;
  }
  TPresetTypeList list{name, TExtensionList(FForm->Task().NewPeriod, sdmNormal)};
  // The new list takes its filter from the selected entry, which is why the method gives up
  // earlier when no row is selected.
  list.List.CopyFilter(FForm->Task().DirList[size_t(row)]);
  FForm->FilterLists.append(list);
  // The appended list is the last one: with three lists before, the new one gets index 3.
  ChooseList(int(FForm->FilterLists.size()) - 1);
}

void TToolsPanel::UpdateFilterBtnClick() {
  // With no list chosen there is nothing to update, so the click creates one from the selected
  // entry.
  if (!ChosenList()) {
    NeuFilterBtnClick();
    return;
  }
  UpdateTypeList(FilterListe->currentIndex());
}

// Copies from the directory entry into the preset; UseFilterClick makes the same two calls in the
// opposite direction. Both indexes are checked because the row may be missing and Index comes from
// the caller.
void TToolsPanel::UpdateTypeList(int Index) {
  const int row = FForm->Dirs->SelectedRow();
  if (row < 0 || Index < 0 || Index >= FForm->FilterLists.size()) return;
  TExtensionList &list = FForm->FilterLists[Index].List;
  list.CopyFilter(FForm->Task().DirList[size_t(row)]);
  list.Reset();
  // Name and position are unchanged, so the combo box sends no signal and the display has to be
  // refreshed directly.
  ShowTypeList(FForm->FilterLists[Index]);
}

void TToolsPanel::UseFilterClick() {
  const int row = FForm->Dirs->SelectedRow();
  if (row < 0) return;
  if (const TPresetTypeList *list = ChosenList()) {
    // A reference into the task's list, so the filter and the DoUpdate flag are changed in the
    // task itself.
    TExtensionList &entry = FForm->Task().DirList[size_t(row)];
    entry.CopyFilter(list->List);
    entry.Reset();
    entry.DoUpdate = true;
  }
  FForm->SetChanged();
  FForm->Dirs->ShowDirEntry(row, true, !FForm->NoAutoUpdate, false, true);
}

void TToolsPanel::DelFilterClick() {
  const TPresetTypeList *list = ChosenList();
  if (list) {
    // Taken before the removal, as the refill changes the current index. The list pointer is
    // likewise used only for the question, before removeAt makes it invalid.
    const int index = FilterListe->currentIndex();
    if (ConfirmMsgAt(BottomLeftPos(DelFilterBtn),
                     SafeFormat(_("Delete file type list:\r\n\"%s\"?"), {list->Name}), mbYes)) {
      FForm->FilterLists.removeAt(index);
      // Chooses the list that moved into the gap, or the new last one. Of three lists, removing
      // index 2 gives min(2, 1) = 1 and removing index 0 gives 0; removing the only list gives
      // min(0, -1) = -1, no choice.
      ChooseList(std::min(index, int(FForm->FilterLists.size()) - 1));
    }
  }
  FilterListeChange();
}

QString TToolsPanel::TypeListDialog(bool Save, const QString &Title, const QString &Name) {
  QFileDialog dialog(
      FForm, Title, CurrentTaskDir,
      SafeFormat(_("Type lists (*.%s)"), {TypeListExt}) + QStringLiteral(";;") + _("all (*)"));
  dialog.setObjectName(QStringLiteral("TypeListDialog"));
  // Added by Qt when the typed name has no suffix: "photos" becomes "photos.but".
  dialog.setDefaultSuffix(TypeListExt);
  dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving has to accept a name that does not exist yet, loading only a file that does.
  dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!Name.isEmpty()) dialog.selectFile(Name);
  // Cancelling returns an empty string, which both callers take as the sign to change nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

void TToolsPanel::LoadFilterBtnClick() {
  const QString name = TypeListDialog(false, _("Load type list from file"), QString());
  if (!name.isEmpty()) {
    TTypeListFile file;
    QString error;
    // On failure the message is shown and FilterLists stays untouched.
    if (!ReadTypeListFile(name, file, &error)) {
      ShowErrorMsg(error);
    } else {
      // The name read into file decides, not the path picked in the dialog. An unknown name is
      // appended; a known one is replaced only after a question.
      const int existing = IndexOfPreset(FForm->FilterLists, file.Name);
      if (existing < 0) {
        FForm->FilterLists.append(PresetFromTypeListFile(file, FForm->Task().NewPeriod));
        ChooseList(int(FForm->FilterLists.size()) - 1);
      } else if (ConfirmMsgAt(BottomLeftPos(LoadFilterBtn), _("Overwrite existing type list?"),
                              mbYes)) {
        // Replaced in place, so the list keeps its position and the index is still right for
        // ChooseList.
        OverwritePresetFromFile(FForm->FilterLists[existing], file);
        ChooseList(existing);
      }
    }
  }
  FilterListeChange();
}

void TToolsPanel::SaveFilterBtnClick() {
  const TPresetTypeList *list = ChosenList();
  if (!list) return;
  // The name of the list is offered as the file name.
  const QString name = TypeListDialog(true, _("Save type list to file"), list->Name);
  if (name.isEmpty()) return;
  QString error;
  if (!WriteTypeListFile(AddFileExtension(name, TypeListExt), *list, &error)) ShowErrorMsg(error);
}
