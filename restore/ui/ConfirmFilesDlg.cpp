/*
 * Lets the user tick entries of a TFileTransferList before a restore or a clean-up; Prepare fills
 * the views and Execute runs the dialog around it. The list is flat: a directory entry is followed
 * by its files up to the next directory entry, and a node's files are found by walking that
 * stretch. File ticks live in the list itself, which the table reads through FileIndex, while each
 * tree node keeps its own state in StateRole. After a click the list is changed first, then the
 * node, its parents and the counts, because each step reads the one before.
 */
#include "ConfirmFilesDlg.h"

#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "Exception.h"
#include "IniFileUtils.h"
#include "PwdDlg.h"
#include "MsgDialogs.h"
#include "TextFilter.h"
#include "Translation.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int EntryRole = Qt::UserRole;      // list position + 1; 0: a path component only
constexpr int NameRole = Qt::UserRole + 1;   // the name without the count suffix
constexpr int CountRole = Qt::UserRole + 2;  // own file count, -1: none yet
constexpr int StateRole = Qt::UserRole + 3;  // the node's tick state

// This is the state the dialog last set. Qt changes only the visible check state on a click, and
// the difference between the two is how a click is recognised.
Qt::CheckState StateOf(const QTreeWidgetItem *Node) {
  return Qt::CheckState(Node->data(0, StateRole).toInt());
}

}  // namespace

// An even picture number, plus 1 when ticked: a ticked file that is both packed and encrypted
// gives 8 + 1 = 9. Links and directories are tested before the packing, so they keep their own
// picture, and an error row returns 12 without looking at the tick.
int ConfirmRowSymbol(const TFileTransferInfo &Info) {
  if (Info.FType == ftError) return 12;
  int symbol = 0;
  if (Info.FType == ftLink)
    symbol = 2;
  else if (Info.FType == ftDir)
    symbol = 10;
  else if (Info.Encrypted && Info.Compressed)
    symbol = 8;
  else if (Info.Encrypted)
    symbol = 6;
  else if (Info.Compressed)
    symbol = 4;
  return symbol + (Info.IsSelected ? 1 : 0);
}

QIcon ConfirmRowIcon(int Symbol) {
  // The tick itself is the row's check box: ticked and unticked rows share
  // their picture.
  const int base = Symbol & ~1;
  // Pictures are drawn once and kept until the program ends, so a later change of style does not
  // reach them. As the lowest bit is dropped, 8 and 9 share one entry.
  static QHash<int, QIcon> drawn;
  const auto found = drawn.constFind(base);
  if (found != drawn.constEnd()) return *found;
  QStyle *style = QApplication::style();
  const QStyle::StandardPixmap kind = base == 12   ? QStyle::SP_MessageBoxCritical
                                      : base == 10 ? QStyle::SP_DirIcon
                                      : base == 2  ? QStyle::SP_FileLinkIcon
                                                   : QStyle::SP_FileIcon;
  constexpr int size = 16;
  QPixmap picture = style->standardIcon(kind).pixmap(size, size);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  if (base == 4 || base == 8) {  // packed: a clamp across the lower half
    p.setPen(QPen(QColor(0x80, 0x50, 0x10), 2));
    p.drawLine(3, 11, 13, 11);
    p.drawLine(8, 9, 8, 13);
  }
  if (base == 6 || base == 8) {  // encrypted: a small padlock
    p.setPen(QPen(QColor(0xB0, 0x10, 0x10), 1.5));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree: 180 * 16 from 0 is the upper half circle,
    // the shackle above the filled body.
    p.drawArc(QRectF(9.5, 1.5, 5, 6), 0, 180 * 16);
    p.setBrush(QColor(0xB0, 0x10, 0x10));
    p.drawRect(QRectF(9, 4.5, 6, 4.5));
  }
  // The painter has to let go of the pixmap before the icon takes it over.
  p.end();
  return *drawn.insert(base, QIcon(picture));
}

// The rows of the file list, read from the dialog on demand (large lists
// are never copied into items).
class TConfirmFilesModel : public QAbstractTableModel {
 public:
  explicit TConfirmFilesModel(TConfirmFilesDialog *Dialog)
      : QAbstractTableModel(Dialog), Dlg(Dialog) {}

  // The dialog has already changed its row list when it calls this. The reset makes the view read
  // everything again and also drops its selection and current row.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void RowChanged(int Row) { emit dataChanged(index(Row, 0), index(Row, 2)); }

  int rowCount(const QModelIndex &parent) const override {
    // Only the invisible root has rows; a row itself has no children, which keeps the table flat.
    return parent.isValid() ? 0 : int(Dlg->Rows().size());
  }
  int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 3; }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
      case 0: return _("Name");
      case 1: return _("Date");
      default: return Dlg->DirMode() ? QString() : _("Size");
    }
  }

  QVariant data(const QModelIndex &idx, int role) const override {
    // The dialog changes its rows before it calls Reset, so an index can lie past the end for a
    // moment.
    if (!idx.isValid() || idx.row() >= int(Dlg->Rows().size())) return {};
    const int entry = Dlg->Rows()[idx.row()];
    const TFileTransferList *list = Dlg->List();
    const TFileTransferInfo *info = list->GetFileTransferInfo(entry);
    const bool error = info->FType == ftError;
    switch (role) {
      case Qt::DisplayRole:
        // An error row has text in the first column only; ListFiles stretches that cell over all
        // three.
        if (idx.column() == 0) return list->Strings(entry);
        if (error) return {};
        if (idx.column() == 1) {
          if (!info->FTimeStamp.isValid()) return QStringLiteral("???");
          return QLocale().toString(info->FTimeStamp, QLocale::ShortFormat);
        }
        if (Dlg->DirMode()) return {};
        // Clean-up shows FSize and a restore USize. SortBy and UpdateCounts choose the same way,
        // so the sizes shown, sorted and summed agree.
        return FormatSize(Dlg->CleanMode() ? info->FSize : info->USize);
      case Qt::DecorationRole:
        if (idx.column() != 0) return {};
        return ConfirmRowIcon(ConfirmRowSymbol(*info));
      case Qt::CheckStateRole:
        if (idx.column() != 0 || error) return {};
        return info->IsSelected ? Qt::Checked : Qt::Unchecked;
      case Qt::ToolTipRole:
        if (!Dlg->CleanMode() && info->FType == ftFile) return _("Restore to: ") + info->FDest;
        return {};
      case Qt::TextAlignmentRole:
        if (idx.column() == 2) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
      default: return {};
    }
  }

  Qt::ItemFlags flags(const QModelIndex &idx) const override {
    if (!idx.isValid()) return Qt::NoItemFlags;
    // Without ItemIsUserCheckable the view does not change the box itself. The click signal leads
    // to ToggleRow instead, wherever in the row the click falls.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  }

 private:
  TConfirmFilesDialog *Dlg;
};

// Builds the widgets once for all kinds of lists; what depends on the request, such as titles,
// visible parts and sizes, is set by Prepare on each use.
TConfirmFilesDialog::TConfirmFilesDialog(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ConfirmFiles"));
  auto *top = new QVBoxLayout(this);

  auto *head = new QHBoxLayout;
  lblDir = new QLabel(this);
  head->addWidget(lblDir, 0, Qt::AlignTop);
  auto *box = new QGroupBox(this);
  auto *boxLayout = new QVBoxLayout(box);
  lblBase = new QLabel(box);
  lblBase->setStyleSheet(QStringLiteral("color: green; font-weight: bold"));
  lblDest = new QLabel(box);
  lblDest->setStyleSheet(QStringLiteral("color: blue; font-weight: bold"));
  boxLayout->addWidget(lblBase);
  boxLayout->addWidget(lblDest);
  head->addWidget(box, 1);
  top->addLayout(head);

  Splitter = new QSplitter(Qt::Horizontal, this);
  tvFiles = new QTreeWidget(Splitter);
  tvFiles->setObjectName(QStringLiteral("tvFiles"));
  tvFiles->setHeaderHidden(true);
  tvFiles->setIndentation(20);
  lvFiles = new QTableView(Splitter);
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  Model = new TConfirmFilesModel(this);
  lvFiles->setModel(Model);
  lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvFiles->setShowGrid(false);
  lvFiles->verticalHeader()->hide();
  lvFiles->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  lvFiles->setWordWrap(false);
  lvFiles->horizontalHeader()->setSectionsClickable(true);
  lvFiles->horizontalHeader()->setSortIndicatorShown(true);
  top->addWidget(Splitter, 1);

  SearchPanel = new QGroupBox(_("Search"), this);
  auto *search = new QHBoxLayout(SearchPanel);
  edSearch = new QLineEdit(SearchPanel);
  edSearch->setObjectName(QStringLiteral("edSearch"));
  rbDir = new QRadioButton(_("Directory"), SearchPanel);
  rbFile = new QRadioButton(_("File"), SearchPanel);
  rbFile->setChecked(true);
  auto *btnFind = new QPushButton(_("Find"), SearchPanel);
  auto *btnFindNext = new QPushButton(_("Find next"), SearchPanel);
  search->addWidget(edSearch, 1);
  search->addWidget(rbDir);
  search->addWidget(rbFile);
  search->addWidget(btnFind);
  search->addWidget(btnFindNext);
  top->addWidget(SearchPanel);

  auto *selRow = new QHBoxLayout;
  auto *btnAll = new QPushButton(_("Select all"), this);
  auto *btnNone = new QPushButton(_("Deselect all"), this);
  auto *btnExpand = new QPushButton(_("Show all directories"), this);
  auto *btnCollapse = new QPushButton(_("Show only root directories"), this);
  selRow->addWidget(btnAll);
  selRow->addWidget(btnNone);
  selRow->addWidget(btnExpand);
  selRow->addWidget(btnCollapse);
  selRow->addStretch(1);
  lbCount = new QLabel(this);
  lbSize = new QLabel(this);
  selRow->addWidget(lbCount);
  selRow->addWidget(lbSize);
  top->addLayout(selRow);

  lblHinweis = new QLabel(this);
  lblHinweis->setFrameShape(QFrame::StyledPanel);
  top->addWidget(lblHinweis);
  auto *answer = new QHBoxLayout;
  lblConfirm = new QLabel(this);
  lblConfirm->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  answer->addWidget(lblConfirm, 1);
  btnYes = new QPushButton(_("Yes"), this);
  btnYes->setObjectName(QStringLiteral("btnYes"));
  btnYes->setDefault(true);
  btSettings = new QPushButton(_("Settings for file preview and comparison"), this);
  answer->addWidget(btSettings);
  btnNo = new QPushButton(_("No"), this);
  btnNo->setObjectName(QStringLiteral("btnNo"));
  answer->addWidget(btnYes);
  answer->addWidget(btnNo);
  top->addLayout(answer);

  connect(btnYes, &QPushButton::clicked, this, &TConfirmFilesDialog::AcceptIfSelected);
  connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
  connect(btnNone, &QPushButton::clicked, this, [this] { SelectAll(false); });
  connect(btnExpand, &QPushButton::clicked, tvFiles, &QTreeWidget::expandAll);
  connect(btnCollapse, &QPushButton::clicked, this, [this] {
    tvFiles->collapseAll();
    // Collapsing closes the top nodes as well; opening them again leaves the first level of
    // directories in sight.
    for (int i = 0; i < tvFiles->topLevelItemCount(); ++i)
      tvFiles->topLevelItem(i)->setExpanded(true);
  });
  connect(btnFind, &QPushButton::clicked, this,
          [this] { Find(edSearch->text(), rbDir->isChecked(), true); });
  connect(edSearch, &QLineEdit::returnPressed, this,
          [this] { Find(edSearch->text(), rbDir->isChecked(), true); });
  connect(btnFindNext, &QPushButton::clicked, this,
          [this] { Find(edSearch->text(), rbDir->isChecked(), false); });
  for (QRadioButton *rb : {rbDir, rbFile})
    connect(rb, &QRadioButton::toggled, this, [this] {
      // The search starts over on a switch, because FindIndex counts tree nodes in one kind of
      // search and list entries in the other.
      FindIndex = 0;
      edSearch->setFocus();
    });
  ConnectViews();
}

void TConfirmFilesDialog::ConnectViews() {
  connect(tvFiles, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *cur) {
    // While the tree is cleared or rebuilt its current item changes without the user, and the list
    // positions may not be ready yet.
    if (!Updating) ListFiles(cur);
  });
  // The tree's check boxes are drawn from the node state; a click on one is
  // turned back into the old state and handled as a toggle.
  connect(tvFiles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *node, int column) {
    // itemChanged also reports new texts and roles. Only a visible check state that differs from
    // the stored one is a click.
    if (Updating || column != 0 || node->checkState(0) == StateOf(node)) return;
    {
      const QSignalBlocker block(tvFiles);
      node->setCheckState(0, StateOf(node));
    }
    ToggleNode(node);
  });
  connect(lvFiles, &QTableView::clicked, this,
          [this](const QModelIndex &idx) { ToggleRow(idx.row()); });
  connect(lvFiles->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TConfirmFilesDialog::SortBy);
  connect(Splitter, &QSplitter::splitterMoved, this, &TConfirmFilesDialog::ApplyColumnWidths);

  itView = new QAction(_("Show file"), this);
  itCompare = new QAction(_("Compare file"), this);
  lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lvFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    const QModelIndex idx = lvFiles->indexAt(at);
    // The context decides what is offered: cmNone gives no menu, cmView only the viewer, cmAll the
    // comparison too.
    if (CtxMd == cmNone || !idx.isValid()) return;
    lvFiles->setCurrentIndex(idx);
    QMenu menu(this);
    menu.addAction(itView);
    if (CtxMd == cmAll) menu.addAction(itCompare);
    // A dismissed menu returns null, which matches neither action.
    QAction *chosen = menu.exec(lvFiles->viewport()->mapToGlobal(at));
    if (chosen == itView) ViewRow(idx.row());
    if (chosen == itCompare) CompareRow(idx.row());
  });
  connect(btSettings, &QPushButton::clicked, this, [this] {
    // The programs are saved only when the callback reports true, and the menu follows at once, as
    // a newly named program can make an entry usable.
    if (EditExternalPrograms &&
        EditExternalPrograms(FPreview.ViewProg, FPreview.CompProg, FPreview.CompOpt)) {
      SaveExternalPrograms();
      UpdateMenuStates();
    }
  });
  FPreview.Error = [this](const QString &Text) { ShowMessage(QStringLiteral("error"), Text); };
  FPreview.AskPassword = [this](const QString &Prompt, QByteArray &Pwd) {
    return QueryAnsiPassword(windowTitle(), Prompt, false, Pwd) == mrOk;
  };

  // The dialog's messages pass through this function, those of FPreview.Error included, so
  // replacing it redirects them together.
  Message = [this](const QString &Type, const QString &Text) {
    PosMessageDlg(windowTitle(), Text, Type == QLatin1String("error") ? mtError : mtInformation,
                  MsgDlgButton(mbOK), QPoint(-1, -1), 0, dmActiveForm);
  };
}

TConfirmFilesDialog::~TConfirmFilesDialog() = default;

// Written when they were edited, so that a later write of the settings file
// by the program keeps them.
void TConfirmFilesDialog::SaveExternalPrograms() {
  if (FIniName.isEmpty()) return;
  try {
    // The file is read again and only these three keys are set, so that settings changed in it
    // since Init are kept.
    TMemIniFile ini(FIniName);
    ini.WriteString(QStringLiteral("Utilities"), QStringLiteral("Viewer"), FPreview.ViewProg);
    ini.WriteString(QStringLiteral("Utilities"), QStringLiteral("CompareProg"), FPreview.CompProg);
    ini.WriteString(QStringLiteral("Utilities"), QStringLiteral("CompareOptions"),
                    FPreview.CompOpt);
    ini.UpdateFile();
  } catch (const Exception &e) {
    // An unwritable settings file must not end the program from a click.
    ShowMessage(QStringLiteral("error"), e.Message());
  }
}

void TConfirmFilesDialog::Init(const QString &IniName) {
  // Only the first call with a name has an effect; later ones leave alone the programs that may
  // have been edited in between.
  if (!FIniName.isEmpty() || IniName.isEmpty()) return;
  FIniName = IniName;
  const TMemIniFile ini(IniName);
  FPreview.ViewProg =
      ini.ReadString(QStringLiteral("Utilities"), QStringLiteral("Viewer"), QString());
  FPreview.CompProg =
      ini.ReadString(QStringLiteral("Utilities"), QStringLiteral("CompareProg"), QString());
  FPreview.CompOpt =
      ini.ReadString(QStringLiteral("Utilities"), QStringLiteral("CompareOptions"), QString());
}

void TConfirmFilesDialog::keyPressEvent(QKeyEvent *Event) {
  if (HandleHelpKeys(this, Event, QStringLiteral("cv-restore.html"))) return;
  QDialog::keyPressEvent(Event);
}

// The states are not worked out when the menu opens, so this has to run after each change of the
// programs or of the context.
void TConfirmFilesDialog::UpdateMenuStates() {
  itView->setEnabled(FPreview.CanView());
  itCompare->setEnabled(FPreview.CanCompare() && CtxMd == cmAll);
  btSettings->setVisible(bool(EditExternalPrograms));
}

bool TConfirmFilesDialog::ViewRow(int Row) {
  // Row counts in the order shown, which sorting changes; FileIndex turns it into the position in
  // the list.
  if (!FileList || Row < 0 || Row >= int(FileIndex.size()) || CtxMd == cmNone) return false;
  return FPreview.View(*FileList, FileIndex[Row]);
}

bool TConfirmFilesDialog::CompareRow(int Row) {
  if (!FileList || Row < 0 || Row >= int(FileIndex.size()) || CtxMd != cmAll) return false;
  return FPreview.Compare(*FileList, FileIndex[Row]);
}

void TConfirmFilesDialog::ShowMessage(const QString &Type, const QString &Text) {
  if (Message) Message(Type, Text);
}

// Keeps a pointer to List and copies nothing: the ticks go straight into the caller's list, which
// has to exist as long as the dialog shows it. False means that there is nothing to choose from
// and the dialog should not be shown.
bool TConfirmFilesDialog::Prepare(const TConfirmListRequest &Request, TFileTransferList &List) {
  // The old rows are positions in the previous list, so they go before FileList changes.
  ClearAll();
  FDirMode = Request.Mode == cmCleanupDirs;
  FCleanMode = Request.Mode == cmCleanupFiles || FDirMode;
  EmptyDirs = Request.EmptyDirs;
  FileList = &List;
  CtxMd = Request.Context;
  FPreview.CryptPwd = Request.Password;
  FPreview.KeyMode = Request.KeyMode;
  FPreview.Cleanup();
  UpdateMenuStates();
  FSelectCount = 0;
  FindIndex = 0;
  // The caller's count of ticked files decides here; the list itself is not counted until
  // UpdateCounts.
  if (Request.Selected == 0) {
    ShowMessage(QStringLiteral("information"),
                FDirMode ? _("No matching directories found!") : _("No matching files found!"));
    FileList = nullptr;
    return false;
  }
  // Override cursors stack up, so this one needs its restore at the end; a return added in between
  // would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FColumn = 0;
  FReverse = false;
  if (FDirMode) {
    SearchPanel->hide();
    tvFiles->hide();
    resize(381, 520);
    ShowCounts = true;
    FillDirList();
  } else {
    SearchPanel->show();
    tvFiles->show();
    resize(741, 560);
    // The two sides halve the width of 741 pixels: 370 + 371.
    Splitter->setSizes({370, 371});
    BuildTree();
  }
  lvFiles->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);

  // Used only in the clean-up branch, where the mode is one of the two kinds.
  const QString what = Request.Mode == cmCleanupFiles ? _("files") : _("directories");
  if (FCleanMode) {
    lblDir->setText(_("Root directory:"));
    setWindowTitle(SafeFormat(_("Delete %s"), {what}));
    if (FDirMode)
      lblDest->setText(_("Select directories:"));
    else
      lblDest->setText(Request.Dest.isEmpty() ? _("Select files:") : Request.Dest);
    lblConfirm->setText(SafeFormat(_("Should all selected %s be deleted?"), {what}));
  } else {
    setWindowTitle(_("Restore files"));
    lblDir->setText(Request.Mode == cmRestoreZip ? _("From zip archive:") : _("From directory:"));
    lblDest->setText(Request.Dest);
    lblConfirm->setText(_("Should all selected files be restored?"));
  }
  if (!Request.TaskName.isEmpty())
    setWindowTitle(windowTitle() + QStringLiteral(" [") + Request.TaskName + QStringLiteral(" ]"));
  QStringList notes;
  for (const QString &line : Request.Lines)
    if (!line.isEmpty()) notes << line;
  lblHinweis->setText(notes.join(QLatin1Char('\n')));
  lblHinweis->setVisible(!notes.isEmpty());
  // Trailing slashes are cut for display: "/data/backup/" becomes "/data/backup", while a lone "/"
  // stays.
  QString base = Request.Source;
  while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
  lblBase->setText(base);
  ApplyColumnWidths();
  UpdateCounts();
  QApplication::restoreOverrideCursor();
  return true;
}

// The result is only the user's answer. The ticks are already in List by then, after No as well,
// so they mean nothing unless this returns true.
bool TConfirmFilesDialog::Execute(const TConfirmListRequest &Request, TFileTransferList &List) {
  if (!Prepare(Request, List)) return false;
  // Enter pressed straight away answers No, since the focused button takes the key and not the
  // default button Yes.
  btnNo->setFocus();
  const bool yes = exec() == QDialog::Accepted;
  // The rows are positions in a list that belongs to the caller and may be gone after this call.
  ClearAll();
  // The readable copies made for viewing go with the dialog's run.
  FPreview.Cleanup();
  return yes;
}

void TConfirmFilesDialog::ClearAll() {
  // Clearing changes the current item, which would otherwise call ListFiles for nodes that are
  // being deleted.
  Updating = true;
  tvFiles->clear();
  Updating = false;
  // The node was deleted by the clear above, so the pointer must not be kept.
  FRootNode = nullptr;
  UFileIndex.clear();
  FileIndex.clear();
  Model->Reset();
}

void TConfirmFilesDialog::ApplyColumnWidths() {
  const int w = lvFiles->viewport()->width();
  lvFiles->setColumnWidth(1, 120);
  lvFiles->setColumnWidth(2, 70);
  // The name column takes what the others leave. A viewport of 600 gives 600 - 195 = 405, or 475
  // in directory mode, where the size column is hidden; it never falls below 150.
  lvFiles->setColumnWidth(0, std::max(150, w - (FDirMode ? 125 : 195)));
  lvFiles->setColumnHidden(2, FDirMode);
}

void TConfirmFilesDialog::FillDirList() {
  UFileIndex.clear();
  for (int i = 0; i < FileList->Count(); ++i)
    if (IsDirEntry(FileList->GetFileType(i), EmptyDirs)) UFileIndex.push_back(i);
  // UFileIndex keeps the order of the list, from which SortBy starts each time; FileIndex is the
  // order shown.
  FileIndex = UFileIndex;
  Model->Reset();
}

// Gives the path below RootDir that NodeForPath walks. With the root "/data", "/data/a/b" gives
// "a/b", and "/data" or "/data/." gives an empty path, which stands for the root node. The slash
// belongs to the comparison, so "/database" is not taken as lying below "/data".
QString TConfirmFilesDialog::RelativeDir(int Entry) const {
  QString path = FileList->GetFileTransferInfo(Entry)->FSource;
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  QString root = RootDir;
  while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
  if (path == root || path == root + QStringLiteral("/.")) return {};
  if (path.startsWith(root + QLatin1Char('/'))) return path.mid(root.size() + 1);
  // For the root "/" the test above looks for "//" and fails, so this case is handled apart:
  // "/etc" gives "etc".
  if (root == QLatin1String("/") && path.startsWith(root)) return path.mid(1);
  return QDir(root).relativeFilePath(path);
}

// Walks down from the root node one component at a time; an empty path is the root node itself.
// With Create missing nodes are added on the way, without it the first missing one ends the search
// with null.
QTreeWidgetItem *TConfirmFilesDialog::NodeForPath(const QString &RelPath, bool Create) {
  QTreeWidgetItem *node = FRootNode;
  if (!node) return nullptr;
  const QStringList names = RelPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString &name : names) {
    if (name == QLatin1String(".")) continue;
    QTreeWidgetItem *found = nullptr;
    for (int i = 0; i < node->childCount() && !found; ++i)
      if (node->child(i)->data(0, NameRole).toString().compare(name, Qt::CaseInsensitive) == 0)
        found = node->child(i);
    if (!found) {
      if (!Create) return nullptr;
      found = new QTreeWidgetItem(node, {name});
      found->setData(0, NameRole, name);
      // Until BuildTree finds an entry of its own for it, the node is a mere path component: no
      // count and no list position.
      found->setData(0, CountRole, -1);
      found->setData(0, EntryRole, 0);
    }
    node = found;
  }
  return node;
}

QTreeWidgetItem *TConfirmFilesDialog::NodeOfPath(const QString &RelPath) const {
  // With Create false the walk only looks, so casting the const away changes nothing in the tree.
  return const_cast<TConfirmFilesDialog *>(this)->NodeForPath(RelPath, false);
}

// Goes over the list twice, first counting directories and then making the nodes. The root entry
// has to come before the directories, since it sets RootDir, which RelativeDir needs, and the node
// they hang on.
void TConfirmFilesDialog::BuildTree() {
  Updating = true;
  tvFiles->clear();
  FRootNode = nullptr;
  int dirs = 0;
  for (int i = 0; i < FileList->Count(); ++i)
    if (IsDirEntry(FileList->GetFileType(i), EmptyDirs)) ++dirs;
  // Decides more than the look of the names: above the limit ToggleNode also refuses to toggle
  // nodes that have children.
  ShowCounts = dirs <= MaxCountedDirs;
  for (int i = 0; i < FileList->Count(); ++i) {
    const TFileType type = FileList->GetFileType(i);
    if (type == ftRoot) {
      RootDir = FileList->GetFileTransferInfo(i)->FSource;
      FRootNode = new QTreeWidgetItem(tvFiles, {FileList->Strings(i)});
      FRootNode->setData(0, NameRole, FileList->Strings(i));
      FRootNode->setData(0, CountRole, -1);
      FRootNode->setData(0, EntryRole, 0);
    } else if (type == ftDir || (type == ftEmpty && EmptyDirs)) {
      if (!FRootNode) continue;
      QTreeWidgetItem *node = NodeForPath(RelativeDir(i), true);
      // The node may exist already as a component of a deeper path; from here on it has an entry
      // of its own.
      node->setData(0, EntryRole, i + 1);
      // Counts the files up to the next directory entry, so the sequence directory, file, file,
      // directory gives 2. An ftEmpty entry stays at 0.
      int files = 0;
      if (type == ftDir)
        for (int j = i + 1;
             j < FileList->Count() && !IsDirEntry(FileList->GetFileType(j), EmptyDirs); ++j)
          if (IsFileEntry(FileList->GetFileType(j))) ++files;
      node->setData(0, CountRole, files);
    }
  }
  std::function<void(QTreeWidgetItem *)> init = [&](QTreeWidgetItem *node) {
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Set directly and not through SetNodeState, which would write the ticks into the list as
    // well.
    node->setData(0, StateRole, int(Qt::Checked));
    node->setCheckState(0, Qt::Checked);
    for (int i = 0; i < node->childCount(); ++i) init(node->child(i));
  };
  for (int i = 0; i < tvFiles->topLevelItemCount(); ++i) {
    QTreeWidgetItem *top = tvFiles->topLevelItem(i);
    init(top);
    if (ShowCounts) {
      int total = 0;
      SumCounts(top, total);
    }
    top->setExpanded(true);
  }
  Updating = false;
  if (tvFiles->topLevelItemCount() > 0) {
    tvFiles->setCurrentItem(tvFiles->topLevelItem(0));
    // Selecting an item that is already current sends no signal, so the rows are listed here in
    // either case.
    ListFiles(tvFiles->topLevelItem(0));
  }
}

// Writes the counts into the names from the bottom up. A node "Docs" with 3 files of its own and
// two childless subdirectories of 2 and 4 reads "Docs (3+6)" and adds 9 to Total. The text is
// built from NameRole, so a suffix is never appended to another one, and the -1 of a path
// component counts as 0.
void TConfirmFilesDialog::SumCounts(QTreeWidgetItem *Node, int &Total) {
  const int own = std::max(0, Node->data(0, CountRole).toInt());
  int sub = 0;
  for (int i = 0; i < Node->childCount(); ++i) SumCounts(Node->child(i), sub);
  const QString name = Node->data(0, NameRole).toString();
  if (Node->childCount() == 0)
    Node->setText(0, name + QStringLiteral(" (%1)").arg(own));
  else
    Node->setText(0, name + QStringLiteral(" (%1+%2)").arg(own).arg(sub));
  Total += own + sub;
}

int TConfirmFilesDialog::EntryOf(QTreeWidgetItem *Node) const {
  // Undoes the shift by one: a stored 5 is entry 4, and the 0 of a path component gives -1, the
  // same as no node.
  return Node ? Node->data(0, EntryRole).toInt() - 1 : -1;
}

// Fills the table with the files of one directory, not of its subdirectories, and always returns
// to ascending names. A node without an entry of its own shows no rows.
void TConfirmFilesDialog::ListFiles(QTreeWidgetItem *Node) {
  UFileIndex.clear();
  const int entry = EntryOf(Node);
  if (entry >= 0) {
    const int first = entry + 1;
    if (FileList->GetFileType(first) == ftError) {
      // An error entry right after the directory stands for its whole content and becomes the only
      // row.
      UFileIndex.push_back(first);
    } else {
      for (int j = first; j < FileList->Count() && !IsDirEntry(FileList->GetFileType(j), EmptyDirs);
           ++j)
        if (IsFileEntry(FileList->GetFileType(j))) UFileIndex.push_back(j);
    }
  }
  FileIndex = UFileIndex;
  FColumn = 0;
  FReverse = false;
  lvFiles->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  std::stable_sort(FileIndex.begin(), FileIndex.end(), [this](int a, int b) {
    return FileList->Strings(a).compare(FileList->Strings(b), Qt::CaseInsensitive) < 0;
  });
  Model->Reset();
  // Spans belong to row numbers of the view, so those of the previous directory have to go before
  // new ones are set.
  lvFiles->clearSpans();
  for (int r = 0; r < int(FileIndex.size()); ++r)
    if (FileList->GetFileType(FileIndex[r]) == ftError) lvFiles->setSpan(r, 0, 1, 3);
}

// For changed ticks only: the row list and its order stay as they are.
void TConfirmFilesDialog::Refill() {
  Model->Reset();
  UpdateCounts();
}

void TConfirmFilesDialog::SelectNode(QTreeWidgetItem *Node) { tvFiles->setCurrentItem(Node); }

void TConfirmFilesDialog::SetNodeState(QTreeWidgetItem *Node, Qt::CheckState State) {
  // The old value is put back at the end instead of false, so that a call within a larger update
  // does not end that update early.
  const bool was = Updating;
  Updating = true;
  Node->setData(0, StateRole, int(State));
  Node->setCheckState(0, State);
  Updating = was;
  const int entry = EntryOf(Node);
  // A partly ticked directory stays selected in the list; only an unticked one is deselected.
  if (entry >= 0) FileList->SetSelected(entry, State != Qt::Unchecked);
}

// Looks only at the files directly in Node. Without such files All is true and Any false, so the
// subdirectories alone decide the node's state.
void TConfirmFilesDialog::OwnFiles(QTreeWidgetItem *Node, bool &All, bool &Any) const {
  All = true;
  Any = false;
  int from = EntryOf(Node) + 1;
  if (from <= 0) {
    // A path component has no stretch of files in the list. The root node is the exception: its
    // files start at position 0, before the first directory entry.
    if (Node != FRootNode) return;
    from = 0;
  }
  for (int j = from; j < FileList->Count() && !IsDirEntry(FileList->GetFileType(j), EmptyDirs);
       ++j) {
    if (!IsFileEntry(FileList->GetFileType(j))) continue;
    if (FileList->GetSelected(j))
      Any = true;
    else
      All = false;
  }
}

// A node is ticked when its own files and all its subdirectories are, and
// unticked when none of them is (partly ticked when empty directories are
// restored too, since the directory itself then still counts).
Qt::CheckState TConfirmFilesDialog::StateFromContent(QTreeWidgetItem *Node) const {
  // A partly ticked child clears both flags, which makes its parent partly ticked whatever the
  // files say.
  bool allChildren = true, noChildren = true;
  for (int i = 0; i < Node->childCount(); ++i) {
    const Qt::CheckState s = StateOf(Node->child(i));
    if (s != Qt::Checked) allChildren = false;
    if (s != Qt::Unchecked) noChildren = false;
  }
  bool allFiles, anyFile;
  OwnFiles(Node, allFiles, anyFile);
  // Tested first, so a node with neither files nor subdirectories counts as ticked.
  if (allChildren && allFiles) return Qt::Checked;
  if (noChildren && !anyFile) return EmptyDirs ? Qt::PartiallyChecked : Qt::Unchecked;
  return Qt::PartiallyChecked;
}

// Works from the bottom up, because StateFromContent looks only at the direct children and needs
// their states to be final.
void TConfirmFilesDialog::UpdateParents(QTreeWidgetItem *Node) {
  for (QTreeWidgetItem *p = Node ? Node->parent() : nullptr; p; p = p->parent())
    SetNodeState(p, StateFromContent(p));
}

void TConfirmFilesDialog::UpdateNodeFromRows(QTreeWidgetItem *Node) {
  if (!Node) return;
  SetNodeState(Node, StateFromContent(Node));
  UpdateParents(Node);
}

void TConfirmFilesDialog::ToggleRow(int Row) {
  if (!FileList || Row < 0 || Row >= int(FileIndex.size())) return;
  const int entry = FileIndex[Row];
  if (FileList->GetFileType(entry) == ftError) return;
  // The list has to change first: the node's new state and the counts below are both worked out
  // from it.
  FileList->SetSelected(entry, !FileList->GetSelected(entry));
  Model->RowChanged(Row);
  // Directory mode fills no tree, so there is no node to follow the row.
  if (!FDirMode) UpdateNodeFromRows(tvFiles->currentItem());
  UpdateCounts();
}

// Works downwards only; the caller has to bring the parents up to date afterwards.
void TConfirmFilesDialog::SetSubtree(QTreeWidgetItem *Node, bool Tick) {
  const int entry = EntryOf(Node);
  int from = entry + 1;
  // Starting at Count() leaves the loop empty for a path component without an entry, while the
  // root node begins with the first entry of the list.
  if (entry < 0) from = Node == FRootNode ? 0 : FileList->Count();
  for (int j = from; j < FileList->Count() && !IsDirEntry(FileList->GetFileType(j), EmptyDirs); ++j)
    if (IsFileEntry(FileList->GetFileType(j))) FileList->SetSelected(j, Tick);
  SetNodeState(Node, Tick ? Qt::Checked : Qt::Unchecked);
  for (int i = 0; i < Node->childCount(); ++i) SetSubtree(Node->child(i), Tick);
}

void TConfirmFilesDialog::ToggleNode(QTreeWidgetItem *Node) {
  if (!Node || !FileList) return;
  // A partly ticked node becomes fully ticked; only a fully ticked one is cleared.
  const bool tick = StateOf(Node) != Qt::Checked;
  if (!ShowCounts && Node->childCount() > 0) {
    ShowMessage(QStringLiteral("information"), _("Since there are too many subdirectories\r\nonly "
                                                 "selection of the lowest branch is possible!"));
    return;
  }
  SetSubtree(Node, tick);
  UpdateParents(Node);
  // The rows on show may belong to the branch just changed, so they are read again.
  Refill();
}

void TConfirmFilesDialog::SelectAll(bool Tick) {
  if (!FileList) return;
  for (int i = 0; i < FileList->Count(); ++i) {
    const TFileType t = FileList->GetFileType(i);
    // Directory mode ticks just the entries it lists. The other modes take files and directories,
    // the latter with true in place of EmptyDirs.
    if (FDirMode ? IsDirEntry(t, EmptyDirs) : (IsFileEntry(t) || IsDirEntry(t, true)))
      FileList->SetSelected(i, Tick);
  }
  std::function<void(QTreeWidgetItem *)> mark = [&](QTreeWidgetItem *n) {
    // Every node gets the same state, so no parent has to be worked out from its children.
    SetNodeState(n, Tick ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < n->childCount(); ++i) mark(n->child(i));
  };
  for (int i = 0; i < tvFiles->topLevelItemCount(); ++i) mark(tvFiles->topLevelItem(i));
  Refill();
}

// Counts over the whole list, not just the rows shown. Outside directory mode only files count.
// AcceptIfSelected relies on FSelectCount, so this has to run after each change of ticks.
void TConfirmFilesDialog::UpdateCounts() {
  FSelectCount = 0;
  qint64 size = 0;
  if (FileList)
    for (int i = 0; i < FileList->Count(); ++i) {
      const TFileType t = FileList->GetFileType(i);
      if (!FileList->GetSelected(i)) continue;
      if (FDirMode && IsDirEntry(t, EmptyDirs)) {
        ++FSelectCount;
      } else if (!FDirMode && IsFileEntry(t)) {
        ++FSelectCount;
        const TFileTransferInfo *info = FileList->GetFileTransferInfo(i);
        size += FCleanMode ? info->FSize : info->USize;
      }
    }
  lbCount->setText(CountText());
  lbSize->setText(FDirMode ? QString() : _("Total: ") + FormatSize(size));
}

QString TConfirmFilesDialog::CountText() const {
  if (FSelectCount == 0) return {};
  if (FDirMode)
    return FSelectCount == 1
               ? _("1 directory selected")
               : QString::number(FSelectCount) + QLatin1Char(' ') + _("directories selected");
  return FSelectCount == 1 ? _("1 file selected")
                           : QString::number(FSelectCount) + QLatin1Char(' ') + _("files selected");
}

QString TConfirmFilesDialog::SizeText() const { return lbSize->text(); }

void TConfirmFilesDialog::SortBy(int Column) {
  if (!FileList) return;
  // Has to come before FColumn is set, as it compares with the column sorted last. Clicking Date
  // twice gives ascending and then descending; another column starts ascending again.
  FReverse = Column == FColumn && !FReverse;
  FColumn = Column;
  // Starting from the list's order, with a stable sort, leaves equal entries in that order and not
  // in the order of the previous sort.
  FileIndex = UFileIndex;
  auto key = [this](int a, int b) -> int {
    const TFileTransferInfo *x = FileList->GetFileTransferInfo(a);
    const TFileTransferInfo *y = FileList->GetFileTransferInfo(b);
    switch (FColumn) {
      case 1: return x->FTimeStamp < y->FTimeStamp ? -1 : (y->FTimeStamp < x->FTimeStamp ? 1 : 0);
      case 2: {
        const qint64 sa = FCleanMode ? x->FSize : x->USize, sb = FCleanMode ? y->FSize : y->USize;
        return sa < sb ? -1 : (sb < sa ? 1 : 0);
      }
      default: return FileList->Strings(a).compare(FileList->Strings(b), Qt::CaseInsensitive);
    }
  };
  // Descending swaps the arguments instead of negating the result, because a negated "less" would
  // hold for equal entries, which std::stable_sort does not allow.
  std::stable_sort(FileIndex.begin(), FileIndex.end(),
                   [&](int a, int b) { return FReverse ? key(b, a) < 0 : key(a, b) < 0; });
  {
    const QSignalBlocker block(lvFiles->horizontalHeader());
    lvFiles->horizontalHeader()->setSortIndicator(
        Column, FReverse ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
  Model->Reset();
}

bool TConfirmFilesDialog::Find(const QString &Text, bool DirSearch, bool Restart) {
  if (!FileList || Text.isEmpty()) return false;
  // Plain text is searched for anywhere in the name: "note" becomes "*note*", while "*.txt" is
  // used as it stands.
  const QString mask = Text.contains(QLatin1Char('*')) || Text.contains(QLatin1Char('?'))
                           ? Text
                           : QLatin1Char('*') + Text + QLatin1Char('*');
  if (Restart) FindIndex = 0;
  if (DirSearch) {
    std::vector<QTreeWidgetItem *> nodes;
    // The iterator also visits nodes in collapsed branches, so these are found too.
    for (QTreeWidgetItemIterator it(tvFiles); *it; ++it) nodes.push_back(*it);
    // Starts again from the top after the last node, or when the tree has become smaller since the
    // last search.
    if (FindIndex >= int(nodes.size())) FindIndex = 0;
    for (; FindIndex < int(nodes.size()); ++FindIndex) {
      if (TTextFilter::MatchesMask(nodes[FindIndex]->text(0), mask)) {
        // Steps past the hit, so that "Find next" goes on with the node after it.
        QTreeWidgetItem *hit = nodes[FindIndex++];
        tvFiles->setCurrentItem(hit);
        tvFiles->scrollToItem(hit);
        return true;
      }
    }
    ShowMessage(QStringLiteral("error"), _("No matching directories found!"));
    return false;
  }
  if (FindIndex >= FileList->Count()) FindIndex = 0;
  for (; FindIndex < FileList->Count(); ++FindIndex) {
    const int i = FindIndex;
    if (!IsFileEntry(FileList->GetFileType(i)) ||
        !TTextFilter::MatchesMask(FileList->Strings(i), mask))
      continue;
    // The directory of a file is the nearest directory entry before it: with a directory at 4 and
    // files at 5 and 6, file 6 leads back to 4.
    int dir = i - 1;
    while (dir >= 0 && !IsDirEntry(FileList->GetFileType(dir), EmptyDirs)) --dir;
    if (dir < 0) break;
    QTreeWidgetItem *node = NodeOfPath(RelativeDir(dir));
    if (!node) break;
    ++FindIndex;
    tvFiles->setCurrentItem(node);
    // Called even if the node was current already, when the tree sends no signal.
    ListFiles(node);
    // The rows are sorted, so the file's row differs from its list position. It is missing when an
    // error row stands for the directory; then only the directory is selected.
    const auto row = std::find(FileIndex.begin(), FileIndex.end(), i);
    if (row != FileIndex.end()) {
      const QModelIndex idx = Model->index(int(row - FileIndex.begin()), 0);
      lvFiles->setCurrentIndex(idx);
      lvFiles->scrollTo(idx);
    }
    return true;
  }
  // At the end of the list, so that the next search wraps round to the start.
  FindIndex = FileList->Count();
  ShowMessage(QStringLiteral("error"), _("No matching files for Cleanup found!"));
  return false;
}

void TConfirmFilesDialog::AcceptIfSelected() {
  // The dialog stays open after the message, so the user can still tick something or answer No.
  if (FSelectCount == 0) {
    ShowMessage(QStringLiteral("error"),
                SafeFormat(_("No %s selected!"), {FDirMode ? _("directories") : _("files")}));
    return;
  }
  accept();
}
