/*
 * Shows the contents of zip archives as a folder tree and a file list, lets the user select files,
 * and previews or restores them. LoadZipArchives reads an archive on a worker thread while a
 * nested event loop keeps the window alive; a complete result replaces FScan, and both models are
 * then pointed at its tree. The tree and the list share that one selection, so a change in either
 * is passed on to the other and to the count label. Opening and restoring use the list, password
 * and key mode of the same FScan.
 */
#include "ZipPage.h"

#include "CvFileList.h"
#include "ExtSysUtils.h"
#include "FilePreview.h"
#include "HistoryList.h"
#include "IniFileUtils.h"
#include "MsgDialogs.h"
#include "PwdDlg.h"
#include "RestoreUi.h"
#include "StatusWindow.h"
#include "Translation.h"
#include "WinUtils.h"
#include "ZipArchiveScan.h"
#include "ZipSelection.h"
#include "ZipViewModels.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <atomic>

namespace {

// The listing's questions and status lines, asked on the worker thread and
// shown by the page's (GUI) thread. Status lines come once per entry: the
// latest is kept and shown by the page's poll, so that the window's queue
// never fills with them.
class PageScanUi : public TRestoreUi {
 public:
  explicit PageScanUi(ZipPage *Page) : FPage(Page) {}
  std::atomic<bool> Cancelled{false};

  void SetScanLine(int Line, const QString &Text) override {
    QMutexLocker lock(&FMutex);
    FLines[Line == 1 ? 0 : 1] = Text;
    FChanged = true;
  }
  // The lines set since the last call; false when none changed.
  bool TakeLines(QString &Status, QString &Info) {
    QMutexLocker lock(&FMutex);
    // An unchanged pair leaves the caller's strings alone and saves a repaint on most polls of an
    // idle scan.
    if (!FChanged) return false;
    Status = FLines[0];
    Info = FLines[1];
    FChanged = false;
    return true;
  }
  bool ScanCancelled() override { return Cancelled.load(); }
  bool QueryPassword(const QString &, const QString &Prompt, QString &Password) override {
    bool ok = false;
    ZipPage *page = FPage;
    // The worker blocks until the page's thread has answered, so the references to Password and ok
    // stay valid. This relies on the event loop running in LoadZipArchives, and a call from the
    // page's own thread would deadlock.
    QMetaObject::invokeMethod(
        page, [&] { ok = page->AskPassword && page->AskPassword(Prompt, Password); },
        Qt::BlockingQueuedConnection);
    return ok;
  }

 private:
  ZipPage *FPage;
  QMutex FMutex;
  QString FLines[2];
  bool FChanged = false;
};

QPushButton *Button(const QString &Text, const QString &Hint, QWidget *Parent) {
  auto *b = new QPushButton(Text, Parent);
  b->setToolTip(Hint);
  return b;
}

}  // namespace

ZipPage::ZipPage(QWidget *Parent) : QWidget(Parent), FPreview(std::make_unique<TFilePreview>()) {
  rbZipFile = new QRadioButton(_("Single zip archive"), this);
  rbZipDir = new QRadioButton(_("Zip archives per directory"), this);
  rbZipFile->setChecked(true);
  edZipArchive = new THistoryCombo(this);
  edZipArchive->setEditable(true);
  edZipArchive->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  bbArchive = Button(QStringLiteral("..."), _("Select zip archive for restore"), this);
  bbExpand = Button(QStringLiteral("+"), _("Expand all"), this);
  bbCollaps = Button(QStringLiteral("-"), _("Collapse all"), this);

  TreeModel = new ZipTreeModel(this);
  ListModel = new ZipListModel(this);
  tvFiles = new QTreeView(this);
  tvFiles->setModel(TreeModel);
  tvFiles->setHeaderHidden(true);
  tvFiles->setIndentation(20);
  tvFiles->setUniformRowHeights(true);
  tvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvFiles = new QTableView(this);
  lvFiles->setModel(ListModel);
  lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvFiles->setShowGrid(false);
  lvFiles->setWordWrap(false);
  lvFiles->verticalHeader()->hide();
  lvFiles->verticalHeader()->setDefaultSectionSize(lvFiles->fontMetrics().height() + 6);
  lvFiles->horizontalHeader()->setStretchLastSection(false);
  lvFiles->horizontalHeader()->setSectionResizeMode(ZipListModel::ColName, QHeaderView::Stretch);
  lvFiles->horizontalHeader()->resizeSection(ZipListModel::ColDate, 120);
  lvFiles->horizontalHeader()->resizeSection(ZipListModel::ColSize, 70);
  lvFiles->horizontalHeader()->setSortIndicatorShown(true);
  lvFiles->horizontalHeader()->setSectionsClickable(true);
  VSplitter = new QSplitter(Qt::Horizontal, this);
  VSplitter->addWidget(tvFiles);
  VSplitter->addWidget(lvFiles);
  // Only the list has a stretch factor, so extra width goes mainly to it and the tree keeps its
  // size.
  VSplitter->setStretchFactor(1, 4);

  btSelNone = Button(_("None"), _("Select no files"), this);
  btSelAll = Button(_("All"), _("Select all files"), this);
  btReload = Button(_("Reload"), _("Reload zip archive(s)"), this);
  btZipOpen = Button(_("Open"), _("Open selected file"), this);
  lbCount = new QLabel(this);

  auto *top = new QHBoxLayout;
  top->addWidget(rbZipFile);
  top->addWidget(rbZipDir);
  top->addWidget(edZipArchive, 1);
  top->addWidget(bbArchive);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(bbExpand);
  bottom->addWidget(bbCollaps);
  bottom->addStretch(1);
  bottom->addWidget(btSelNone);
  bottom->addWidget(btSelAll);
  bottom->addWidget(btReload);
  bottom->addWidget(btZipOpen);
  bottom->addWidget(lbCount, 2);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(VSplitter, 1);
  layout->addLayout(bottom);

  // These defaults are plain function members: code that calls them looks them up at the time of
  // the call, so a replacement set later takes effect for the scan and the preview too.
  AskPassword = [this](const QString &Prompt, QString &Password) {
    return InputPasswordAt(QPoint(-1, -1), Caption, Prompt, Password);
  };
  ShowError = [this](const QString &Text) { ErrorDialog(Caption, Text, dmMainForm); };
  ShowInfo = [this](const QString &Text) {
    PosMessageDlg(Caption, Text, mtInformation, MsgDlgButton(mbOK), QPoint(-1, -1), 0, dmMainForm);
  };
  RestoreHooks.AskPasswordSkip = [this](const QString &Prompt, QByteArray &Password) {
    const int r = QueryAnsiPassword(Caption, Prompt, true, Password);
    // OK and Cancel map to their own answers; any other way of closing the dialog skips the file.
    return r == mrOk ? paOk : r == mrCancel ? paCancel : paSkip;
  };
  FPreview->AskPassword = [this](const QString &Prompt, QByteArray &Password) {
    QString text;
    if (!AskPassword || !AskPassword(Prompt, text)) return false;
    // The preview works with bytes, the dialog with text; UTF-8 is also the form OpenSelectedFile
    // uses for the archive password.
    Password = text.toUtf8();
    return true;
  };
  FPreview->Error = [this](const QString &Text) { ShowError(Text); };
  FPreview->Launch = [this](const QString &Program, const QStringList &Args,
                            const QString &WorkDir) {
    if (QProcess::startDetached(Program, Args, WorkDir)) return true;
    ShowError(_("File name association not found or invalid!"));
    return false;
  };

  connect(tvFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &Current) { NodeSelected(Current); });
  // A tick in the tree can change files shown in the list, so the list is redrawn. The opposite
  // path, FileToggled, updates the node the file belongs to.
  connect(TreeModel, &ZipTreeModel::SelectionChanged, this, [this] {
    ListModel->Refresh();
    UpdateSelectionCount();
  });
  connect(TreeModel, &ZipTreeModel::ToggleRefused, this, [this] {
    ShowInfo(
        _("Since there are too many subdirectories\r\nonly selection of the lowest "
          "branch is possible!"));
  });
  connect(ListModel, &ZipListModel::FileToggled, this, [this](int Node) {
    TreeModel->NodeChanged(Node);
    UpdateSelectionCount();
  });
  connect(lvFiles->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int Column) { HeaderClicked(Column); });
  connect(bbExpand, &QPushButton::clicked, tvFiles, &QTreeView::expandAll);
  connect(bbCollaps, &QPushButton::clicked, this, [this] {
    tvFiles->collapseAll();
    // The root is opened again, otherwise collapsing would leave a single row and hide the first
    // level of folders.
    tvFiles->expand(TreeModel->index(0, 0));
  });
  connect(btSelAll, &QPushButton::clicked, this, [this] { SelectAllZipFiles(true); });
  connect(btSelNone, &QPushButton::clicked, this, [this] { SelectAllZipFiles(false); });
  connect(btReload, &QPushButton::clicked, this,
          [this] { LoadZipArchives(edZipArchive->currentText()); });
  connect(btZipOpen, &QPushButton::clicked, this, [this] { OpenSelectedFile(); });
  connect(bbArchive, &QPushButton::clicked, this, [this] { SelectZipArchive(ZipDirMode); });
  // The activated signal comes from a choice by the user, not from setCurrentText, so filling the
  // box in code does not start a load.
  connect(edZipArchive, qOverload<int>(&QComboBox::activated), this,
          [this](int Index) { LoadZipArchives(edZipArchive->itemText(Index)); });
  // Likewise clicked, unlike toggled, is not sent by setChecked. That lets the code set or switch
  // back the buttons without entering ModeClicked again.
  connect(rbZipDir, &QRadioButton::clicked, this, [this] { ModeClicked(true); });
  connect(rbZipFile, &QRadioButton::clicked, this, [this] { ModeClicked(false); });
  tvFiles->installEventFilter(this);
  lvFiles->installEventFilter(this);
  UpdateSelectionCount();
}

ZipPage::~ZipPage() {
  // The models are children of the page and are deleted by the base class, after the member FScan
  // is gone. They must let go of its tree first.
  TreeModel->SetSelection(nullptr);
  ListModel->SetSelection(nullptr);
  if (FPreview) FPreview->Cleanup();
}

// Null until a first load has completed; callers test for it.
TFileTransferList *ZipPage::List() const { return FScan ? FScan->List.get() : nullptr; }
ZipSelection *ZipPage::Tree() const { return FScan ? FScan->Tree.get() : nullptr; }
QString ZipPage::CryptPwd() const { return FScan ? FScan->CryptPwd : QString(); }
int ZipPage::KeyMode() const { return FScan ? FScan->KeyMode : 0; }

void ZipPage::ModeClicked(bool PerDirectory) {
  // A layout switched by the user asks for an archive of that layout; none
  // chosen switches back.
  if (!isVisible() || ZipDirMode == PerDirectory) return;
  // Reached only for a real change of layout on a visible page. The return value tells whether a
  // file was picked, so a dismissed dialog puts the old button back.
  if (!SelectZipArchive(PerDirectory)) (PerDirectory ? rbZipFile : rbZipDir)->setChecked(true);
}

bool ZipPage::SelectZipArchive(bool PerDirectory) {
  const QString title = PerDirectory ? _("Select zip archive in root folder for restore")
                                     : _("Select zip archive for restore");
  QString start = edZipArchive->currentText();
  QString folder;
  if (start.isEmpty()) {
    folder = !Source.isEmpty() ? Source : UserPath;
    start = folder;
  } else {
    folder = QFileInfo(start).path();
  }
  const QString file = QFileDialog::getOpenFileName(
      this, title, start,
      _("Zip archives") + QStringLiteral(" (*.zip);;") + _("all") + QStringLiteral(" (*)"));
  if (file.isEmpty()) {
    // The box then holds the folder the dialog started from, so the next attempt begins there.
    edZipArchive->setCurrentText(folder);
    return false;
  }
  edZipArchive->AddItem(file);
  edZipArchive->setCurrentText(file);
  (PerDirectory ? rbZipDir : rbZipFile)->setChecked(true);
  // The radio button has to be set before this call, because LoadZipArchives takes the layout from
  // rbZipDir and not from ZipDirMode.
  LoadZipArchives(file);
  ZipDirMode = PerDirectory;
  return true;
}

bool ZipPage::LoadZipArchives(const QString &FileName) {
  // The nested event loop below can deliver another request while a scan runs; FLoading turns that
  // one away.
  if (FLoading || FileName.isEmpty()) return false;
  FLoading = true;
  // Read here on the page's thread, since the worker must not touch widgets.
  const bool perDirectory = rbZipDir->isChecked();
  TStatusWindow *status = StatusWindow();
  PageScanUi ui(this);
  // The scan gets an object of its own. FScan and the views stay as they are unless it completes.
  auto scan = std::make_unique<ZipArchiveScan>(&ui);
  scan->Caption = Caption;
  status->ShowStatus(mapToGlobal(rect().center()), _("Scanning zip archive"), QString(), true, 10);
  status->Stopped = false;
  // The page is not changed while the worker lists; Cancel is polled.
  setEnabled(false);
  QTimer poll;
  connect(&poll, &QTimer::timeout, this, [&] {
    // The worker sees Cancel through the atomic flag, so it does not stop at once but when it next
    // asks ScanCancelled.
    if (status->Stopped) ui.Cancelled = true;
    QString line, info;
    if (ui.TakeLines(line, info)) {
      status->SetStatus(line);
      status->SetInfo(info);
    }
  });
  poll.start(50);
  ZipLoadResult result = ZipLoadResult::Cancelled;
  std::unique_ptr<QThread> worker(
      QThread::create([&] { result = scan->Load(FileName, perDirectory); }));
  QEventLoop wait;
  // Connected before the start, so that a scan that ends at once still ends the loop.
  connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
  worker->start();
  wait.exec();
  // The finished signal comes shortly before the thread has really ended. Waiting here makes
  // result complete and lets the thread object be deleted; the lambda's references to locals also
  // depend on it.
  worker->wait();
  poll.stop();
  status->hide();
  setEnabled(true);
  FLoading = false;

  switch (result) {
    case ZipLoadResult::NoArchive:
      ShowError(SafeFormat(_("No matching zip archive found in\r\n%s"), {scan->Folder}));
      return false;
    case ZipLoadResult::PasswordCancelled: return false;
    case ZipLoadResult::Cancelled:
      // The views keep the last complete listing.
      ShowError(_("Canceled by user"));
      return false;
    case ZipLoadResult::Loaded: break;
  }
  // Both models still point into the old tree, which the assignment to FScan destroys. They are
  // emptied first and get the new tree in ShowTree.
  TreeModel->SetSelection(nullptr);
  ListModel->SetSelection(nullptr);
  FScan = std::move(scan);
  // ActivatePage compares with this name to avoid reading the same archive twice.
  FLoadedName = FileName;
  EmptyDirs = true;
  ShowTree();
  UpdateSelectionCount();
  // Unreadable archives and refused names do not fail the load; they are shown in one message
  // after the views are filled.
  if (!FScan->Errors.isEmpty()) ShowError(FScan->Errors.join(QStringLiteral("\r\n")));
  emit Loaded();
  return true;
}

void ZipPage::ShowTree() {
  TreeModel->SetSelection(FScan->Tree.get());
  ListModel->SetSelection(FScan->Tree.get());
  const QModelIndex root = TreeModel->index(0, 0);
  if (!root.isValid()) return;
  tvFiles->expand(root);
  tvFiles->setCurrentIndex(root);
  // setCurrentIndex reports a change only if the index differs from the current one. The direct
  // call fills the list in either case.
  NodeSelected(root);
}

void ZipPage::NodeSelected(const QModelIndex &Current) {
  ListModel->ShowNode(ZipTreeModel::NodeOf(Current));
  // The arrow goes back to name ascending for each node, even if the previous one was sorted by
  // another column.
  lvFiles->horizontalHeader()->setSortIndicator(ZipListModel::ColName, Qt::AscendingOrder);
}

void ZipPage::HeaderClicked(int Column) {
  if (ListModel->rowCount() == 0) return;
  // A second click on the sort column sorts the other way round.
  const bool reverse = Column == ListModel->SortColumn() && !ListModel->SortReverse();
  ListModel->SortFiles(Column, reverse);
  lvFiles->horizontalHeader()->setSortIndicator(Column,
                                                reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ZipPage::SelectAllZipFiles(bool Value) {
  if (!Tree()) return;
  // This changes the shared selection without the models noticing, so both have to be told before
  // the count is renewed.
  Tree()->SelectAll(Value);
  TreeModel->AllChanged();
  ListModel->Refresh();
  UpdateSelectionCount();
}

void ZipPage::UpdateSelectionCount() {
  qint64 size = 0;
  const int count = Tree() ? Tree()->SelectedCount(&size) : 0;
  lbCount->setText(ZipSelectionText(count, size));
}

void ZipPage::SetTarget(const QString &Target) { ListModel->SetTarget(Target); }

bool ZipPage::OpenSelectedFile() {
  const int entry = ListModel->EntryAt(lvFiles->currentIndex().row());
  if (!List() || entry < 0) return false;
  // Set anew at each opening, because every load may bring another password and key mode.
  FPreview->CryptPwd = CryptPwd().toUtf8();
  FPreview->KeyMode = KeyMode();
  return FPreview->View(*List(), entry);
}

ZipRestoreCounts ZipPage::RestoreFromZip(TRestoreRun &Run) {
  if (!List()) return {};
  // The earlier state is put back rather than simply enabling, so a page the caller had disabled
  // stays disabled.
  const bool wasEnabled = isEnabled();
  // The selection stays as it is while the run reads it.
  setEnabled(false);
  const ZipRestoreCounts counts =
      RestoreZipSelection(Run, *List(), CryptPwd(), KeyMode(), EmptyDirs, RestoreHooks);
  setEnabled(wasEnabled);
  return counts;
}

// Accepts a share in per mille or an older-style plain pixel width of the list. "650‰" gives 650,
// and "390" with a Width of 600 gives 390 * 1000 / 600 = 650. Values outside 500 to 800 are not
// clamped to the nearer limit: 400, like unreadable text, gives 800.
int ZipSplitPerMille(const QString &Text, int Width) {
  const QString text = Text.trimmed();
  bool ok = false;
  int share = 0;
  if (text.endsWith(QChar(0x2030))) {
    share = text.chopped(1).trimmed().toInt(&ok);
  } else {
    const int pixels = text.toInt(&ok);
    ok = ok && Width > 0;
    // The product is formed in 64 bits, as a large pixel number times 1000 can exceed an int.
    if (ok) share = int(qint64(pixels) * 1000 / Width);
  }
  return ok && share >= 500 && share <= 800 ? share : 800;
}

void ZipPage::ReadSettings(const TMemIniFile &Ini) {
  const QString config = QStringLiteral("Config");
  ZipDirMode = Ini.ReadBool(config, QStringLiteral("ZipDir"), false);
  (ZipDirMode ? rbZipDir : rbZipFile)->setChecked(true);
  edZipArchive->LoadFromIni(Ini, QStringLiteral("ZipArchives"));
  // Set after the history is loaded, so the last archive and not a history entry ends up in the
  // box.
  edZipArchive->setCurrentText(Ini.ReadString(config, QStringLiteral("LastZipArchive"), QString()));
  FSplit = ZipSplitPerMille(Ini.ReadString(config, QStringLiteral("Split"), QString()),
                            VSplitter->width());
  // Allows the newly read share to be applied even if an earlier one already was; on a hidden page
  // it waits for a later resize.
  FSplitApplied = false;
  ApplySplit();
}

void ZipPage::WriteSettings(TMemIniFile &Ini) const {
  const QString config = QStringLiteral("Config");
  Ini.WriteBool(config, QStringLiteral("ZipDir"), ZipDirMode);
  Ini.WriteString(config, QStringLiteral("LastZipArchive"), edZipArchive->currentText());
  const int width = VSplitter->width();
  // As long as the split was never applied, the list's width says nothing about the user's choice
  // and the value read is written back. Otherwise a list of 600 pixels in a splitter of 1000 is
  // stored as "600‰".
  const int share =
      FSplitApplied && width > 0 ? int(qint64(lvFiles->width()) * 1000 / width) : FSplit;
  Ini.WriteString(config, QStringLiteral("Split"), QString::number(share) + QChar(0x2030));
  edZipArchive->SaveToIni(Ini, QStringLiteral("ZipArchives"), true);
}

void ZipPage::ApplySplit() {
  const int width = VSplitter->width();
  // Applied once per reading of the settings: later resizes must not undo a splitter the user has
  // moved.
  if (FSplitApplied || width <= 0 || !isVisible()) return;
  // A width of 1000 and a share of 800 give 200 for the tree and 800 for the list.
  const int list = int(qint64(width) * FSplit / 1000);
  VSplitter->setSizes({width - list, list});
  FSplitApplied = true;
}

void ZipPage::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  // A resize while the page is visible is the moment a usable width is known, so a split still
  // pending is tried again here.
  ApplySplit();
}

void ZipPage::ActivatePage() {
  emit Activated();
  const QString name = edZipArchive->currentText();
  if (!name.isEmpty() && name == FLoadedName && List()) return;
  // The folder is tested and not the file, so a mask such as "*.zip" gets through to the load. An
  // empty name, a missing folder and a failed or cancelled load all lead to the file dialog.
  if (name.isEmpty() || !QFileInfo::exists(QFileInfo(name).path()) || !LoadZipArchives(name))
    SelectZipArchive(ZipDirMode);
}

QString ZipPage::CurrentItemState(QObject *View) const {
  if (View == lvFiles) {
    // Without a current row the row number is -1, and the test of entry below returns an empty
    // text, for which F11 shows nothing.
    const QModelIndex current = lvFiles->currentIndex();
    const int entry = ListModel->EntryAt(current.row());
    if (entry < 0 || !List()) return {};
    return _("File") + QStringLiteral(": ") + List()->Strings(entry) + QStringLiteral(" - ") +
           (List()->GetSelected(entry) ? _("Selected!") : _("Not selected!"));
  }
  const int node = ZipTreeModel::NodeOf(tvFiles->currentIndex());
  if (node < 0 || !Tree()) return {};
  return _("Subdirectory") + QStringLiteral(": ") + Tree()->NodeText(node) + QStringLiteral(" - ") +
         (Tree()->Node(node).State != znNone ? _("All files selected!") : _("No files selected!"));
}

bool ZipPage::eventFilter(QObject *Watched, QEvent *Event) {
  if ((Watched == tvFiles || Watched == lvFiles) && Event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(Event);
    // The keypad flag is masked out because it would make the exact comparisons with the modifiers
    // fail.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && (key->key() == Qt::Key_A || key->key() == Qt::Key_N)) {
      // Ctrl+A selects and Ctrl+N deselects the files for restore. Returning true keeps the key
      // from the view, whose own Ctrl+A would only highlight rows.
      SelectAllZipFiles(key->key() == Qt::Key_A);
      return true;
    }
    if (mods == Qt::NoModifier && key->key() == Qt::Key_F5) {
      // Reads the name now in the box, which may differ from the archive on display.
      LoadZipArchives(edZipArchive->currentText());
      return true;
    }
    if (mods == Qt::NoModifier && key->key() == Qt::Key_F11) {
      const QString text = CurrentItemState(Watched);
      if (!text.isEmpty()) ShowInfo(text);
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}
