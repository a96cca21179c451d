/*
 * Connects to an FTP server and shows its directories as a tree from which the user picks one.
 * Execute connects, lists the first level below the root, runs the dialog and drops the client at
 * the end. Deeper levels are read from the server when their branch is opened. While the user
 * browses, the client has to stand in FRoot, because the root level is listed from its current
 * directory. FFilling keeps the tree's signal handlers quiet while the code itself changes the
 * tree.
 */
#include "FtpDirDlg.h"

#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "FtpPaths.h"
#include "FtpUtils.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "ConfirmCertDlg.h"
#include "PwdDlg.h"
#include "ShowMessageDlg.h"
#include "StatusWindow.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {

// The values are indexes into the icon names given to imlGlyphs in the constructor, so both lists
// must keep the same order: glUp is 2 and "folder-up" is the third name.
enum Glyph { glOk, glCancel, glUp, glFolder, glFolderOpen };

// The level of a node (the root 0) is kept as its data.
constexpr int LevelRole = Qt::UserRole;

int LevelOf(const QTreeWidgetItem *Node) { return Node->data(0, LevelRole).toInt(); }

// A node whose sub-directories are not read yet: one child without text.
void AddPlaceholder(QTreeWidgetItem *Node) { Node->addChild(new QTreeWidgetItem(QStringList{})); }

// Shows the status window with a running bar and lets it paint.
void ShowBusy(const QString &Text) {
  StatusWindow()->ShowStatus(QPoint(-1, -1), DT_("FTP connection"), Text, true, 10);
  // The FTP calls that follow block this thread, so the event loop gets a turn first; otherwise
  // the window could stay unpainted until they return.
  QApplication::processEvents();
}

void CloseBusy() { StatusWindow()->close(); }

}  // namespace

TFtpDirDialog::TFtpDirDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FtpDirDialog"));
  setWindowTitle(DT_("Select FTP subdirectory"));
  imlGlyphs =
      new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("folder-up"),
                        QStringLiteral("folder"), QStringLiteral("folder-open")},
                       16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  auto *baseLabel = new QLabel(DT_("Root directory on FTP server"), this);
  edBaseDir = new QLineEdit(this);
  edBaseDir->setObjectName(QStringLiteral("edBaseDir"));
  edBaseDir->setReadOnly(true);
  baseLabel->setBuddy(edBaseDir);
  btnDirUp = NewDialogButton(this, "btnDirUp", QString(), imlGlyphs, glUp, 0);
  btnDirUp->setMinimumWidth(0);
  btnDirUp->setToolTip(DT_("One directory up"));
  main->addWidget(baseLabel);
  auto *baseRow = new QHBoxLayout;
  baseRow->addWidget(edBaseDir, 1);
  baseRow->addWidget(btnDirUp);
  main->addLayout(baseRow);

  auto *Label2 = new QLabel(DT_("Subdirectories:"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  tvSubDirs = new QTreeWidget(this);
  tvSubDirs->setObjectName(QStringLiteral("tvSubDirs"));
  tvSubDirs->setToolTip(DT_("Subdirectories:"));
  tvSubDirs->setHeaderHidden(true);
  tvSubDirs->setColumnCount(1);
  tvSubDirs->setMinimumSize(360, 260);
  Label2->setBuddy(tvSubDirs);
  main->addWidget(Label2);
  main->addWidget(tvSubDirs, 1);

  auto *subLabel = new QLabel(DT_("Selected subdirectory:"), this);
  edSubDir = new QLineEdit(this);
  edSubDir->setObjectName(QStringLiteral("edSubDir"));
  subLabel->setBuddy(edSubDir);
  main->addWidget(subLabel);
  main->addWidget(edSubDir);
  AddOkCancelButtons(this, main, DT_("OK"), DT_("Cancel"), imlGlyphs, glOk, glCancel, OKBtn,
                     CancelBtn);

  connect(tvSubDirs, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *Node) {
    if (!FFilling) NodeExpanding(Node);
  });
  // Collapsing keeps the children; the next opening deletes them and reads the branch again.
  connect(tvSubDirs, &QTreeWidget::itemCollapsed, this,
          [this](QTreeWidgetItem *Node) { Node->setIcon(0, imlGlyphs->Icon(glFolder)); });
  connect(tvSubDirs, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Node) {
    if (Node && !FFilling) edSubDir->setText(NodePath(Node));
  });
  connect(btnDirUp, &QPushButton::clicked, this, [this] { btnDirUpClick(); });
}

TFtpDirDialog::~TFtpDirDialog() = default;

QString TFtpDirDialog::BaseText() const { return GetFtpDirUrl(FParams, FRoot); }

// Climbs by recursion to the root, which yields FRoot. With FRoot "/pub", a node "2020" below
// "img" gives "/pub/img/2020"; with FRoot "/" no slash is added, so "img" gives "/img".
QString TFtpDirDialog::NodePath(const QTreeWidgetItem *Node) const {
  if (!Node) return QString();
  if (!Node->parent()) return FRoot;
  return IncludeTrailingSlash(NodePath(Node->parent())) + Node->text(0);
}

// False when the user cancels the password query, the connection fails or no directory can be
// entered. On success the status window stays open, since Execute goes on using it while the tree
// is read.
bool TFtpDirDialog::Connect(const TFtpParams &Params, const TCertInfos &Certs,
                            const QString &LogName) {
  FTP = std::make_unique<TExtFtp>(Certs);
  FTP->SetSecureTransfer(Params.SecureMode);
  FTP->SetHost(Params.Host);
  FTP->SetPort(Params.Port);
  FTP->SetUsername(Params.Username);
  FTP->SetPassive(Params.Passive);
  FTP->SetForceUtf8(Params.ForceUtf8);
  FTP->SetUseIPv6(Params.UseIPv6);
  FTP->SetUseHostCommand(false);
  FTP->SetLogname(LogName);
  FTP->SetWriteLogFile(!LogName.isEmpty());
  FTP->SetConnectTimeout(Params.ConnTimeout);
  FTP->SetReadTimeout(60000);
  FTP->SetVerifyPeerMode(Params.CertVerify);
  FTP->SetPeerFingerprint(Params.Fingerprint);
  // The question can come up in the middle of DoConnect, while the status window with its running
  // bar is still open, so that window is closed first.
  FTP->OnConfirmCert = [](const TCerticateInfo &Info) {
    CloseBusy();
    return ConfirmCertificate(Info);
  };
  QString password = Params.Password;
  if (password.isEmpty()) {
    int mode = EncModeAuto;
    const QString prompt =
        SafeFormat(DT_("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                   {Params.Host, Params.Port, Params.Username});
    if (QueryPasswordEx(QPoint(-1, -1), DT_("FTP connection"), prompt, false, false, password,
                        mode) != mrOk)
      return false;
  }
  ShowBusy(DT_("Trying to connect to FTP server") + QStringLiteral(": ") + Params.Host);
  FTP->SetPassword(password);
  WipePassword(password);
  const bool ok = FTP->DoConnect(1, true) && EnterNearest(Params.Directory);
  // Taken from the client and not from Params.Directory, as EnterNearest may have ended in a
  // parent of it.
  if (ok) FRoot = FTP->CurrentDir();
  if (!ok) CloseBusy();
  return ok;
}

bool TFtpDirDialog::EnterNearest(const QString &Dir) {
  QString dir = Dir;
  dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // For "/a/b/c" the loop tries "/a/b/c", "/a/b" and "/a" and then stops at "/". A relative "a/b"
  // tries "a/b" and "a" and ends empty, which leads to RemoteDir() below.
  while (!dir.isEmpty() && dir != QLatin1String("/")) {
    if (FTP->ChangeToDir(dir)) return !FTP->GetCurrentDir().isEmpty();
    // After a refusal the parent is worth a try, but after a lost connection the parents would
    // fail as well.
    if (!FTP->Connected()) return false;
    dir = ExtractFtpDir(ExcludeTrailingSlash(dir));
    // "/a" has the parent "/", which ExtractFtpDir gives as empty.
    if (dir.isEmpty() && Dir.startsWith(QLatin1Char('/'))) dir = QStringLiteral("/");
  }
  const QString start = dir.isEmpty() ? FTP->RemoteDir() : dir;
  return FTP->ChangeToDir(start) && !FTP->GetCurrentDir().isEmpty();
}

// Builds the tree anew with FRoot as its single top item. The client must already stand in FRoot,
// because level 0 is listed without changing the directory.
bool TFtpDirDialog::FillTree() {
  FFilling = true;
  tvSubDirs->clear();
  auto *root = new QTreeWidgetItem(QStringList{FRoot});
  root->setData(0, LevelRole, 0);
  root->setIcon(0, imlGlyphs->Icon(glFolder));
  tvSubDirs->addTopLevelItem(root);
  ReadSubDirs(root, 0);
  tvSubDirs->sortItems(0, Qt::AscendingOrder);
  // This emits itemExpanded. FFilling must still be set here, or NodeExpanding would read the root
  // from the server a second time.
  root->setExpanded(true);
  FFilling = false;
  return FTP->Connected();
}

// Adds one child for each plain name in the listing; the caller has to remove old children first.
// Level 0 lists the current directory, deeper levels enter the node's path before. A directory
// that cannot be entered or listed adds nothing and so looks like an empty one.
void TFtpDirDialog::ReadSubDirs(QTreeWidgetItem *Node, int Level) {
  const QString cur = FTP->GetCurrentDir();
  bool entered = true;
  if (Level > 0) entered = FTP->ChangeToDir(NodePath(Node));
  TDirectoryList list;
  if (entered && FTP->GetDirList(list)) {
    for (const QString &name : list.Names()) {
      // A listing is outside input: only plain names become nodes.
      if (!IsPlainFtpEntryName(name)) continue;
      auto *child = new QTreeWidgetItem(QStringList{name});
      child->setData(0, LevelRole, Level + 1);
      child->setIcon(0, imlGlyphs->Icon(glFolder));
      // Whether there are sub-directories is not known yet. The placeholder gives the node its
      // expand mark, and NodeExpanding deletes it before it reads the real names.
      AddPlaceholder(child);
      Node->addChild(child);
    }
  }
  // Back to where the client stood, so that the next reading at level 0 does not list a deeper
  // directory.
  if (!cur.isEmpty()) FTP->ChangeToDir(cur);
}

void TFtpDirDialog::NodeExpanding(QTreeWidgetItem *Node) {
  FFilling = true;
  tvSubDirs->setUpdatesEnabled(false);
  // takeChildren hands over the ownership, so the nodes must be deleted here: the placeholder, or
  // the whole branch of an earlier reading.
  qDeleteAll(Node->takeChildren());
  ReadSubDirs(Node, LevelOf(Node));
  tvSubDirs->sortItems(0, Qt::AscendingOrder);
  tvSubDirs->setUpdatesEnabled(true);
  Node->setIcon(0, imlGlyphs->Icon(Node->childCount() > 0 ? glFolderOpen : glFolder));
  tvSubDirs->scrollToItem(Node);
  FFilling = false;
}

void TFtpDirDialog::btnDirUpClick() {
  QString parent = ExtractFtpDir(ExcludeTrailingSlash(FRoot));
  if (parent.isEmpty()) parent = QStringLiteral("/");
  FRoot = parent;
  if (!FTP || !FTP->ChangeToDir(FRoot)) return;
  ShowBusy(DT_("Searching for directories"));
  FillTree();
  CloseBusy();
  edBaseDir->setText(BaseText());
}

void TFtpDirDialog::done(int r) {
  const QString dir = edSubDir->text().trimmed();
  // An existing directory is simply entered; SetRemoteDir is tried only when that fails. An empty
  // text closes the dialog without asking the server, and Execute then returns true with an empty
  // path.
  if (r == mrOk && FTP && !dir.isEmpty()) {
    const QString cur = FTP->GetCurrentDir();
    if (!FTP->ChangeToDir(dir) && !FTP->SetRemoteDir(dir)) {
      ShowErrorMsg(SafeFormat(DT_("Could not create directory \"%s\" on the FTP server!"), {dir}) +
                   QStringLiteral("\r\n") + FTP->IndyError());
      // The dialog stays open after the error, and the tree still relies on the client's former
      // directory.
      if (!cur.isEmpty()) FTP->ChangeToDir(cur);
      return;
    }
  }
  TModalForm::done(r);
}

bool TFtpDirDialog::Execute(const TFtpParams &Params, const TCertInfos &Certs,
                            const QString &LogName, QString &ASubDir,
                            QString *AcceptedFingerprint) {
  FParams = Params;
  FRoot.clear();
  edSubDir->clear();
  bool result = false;
  if (Connect(Params, Certs, LogName)) {
    // Copied before the tree is shown, so the caller gets an accepted fingerprint even when the
    // user then cancels the choice of a directory.
    if (AcceptedFingerprint && FTP->PeerFingerprintChanged())
      *AcceptedFingerprint = FTP->PeerFingerprint();
    edBaseDir->setText(BaseText());
    StatusWindow()->SetStatus(DT_("Searching for directories"));
    QApplication::processEvents();
    FillTree();
    CloseBusy();
    PlaceForm(this, QPoint(-1, -1));
    if (exec() == mrOk) {
      ASubDir = edSubDir->text().trimmed();
      result = true;
    }
    FTP->Disconnect();
  } else {
    ShowErrorMsg(DT_("Connection to FTP server failed"));
  }
  FTP.reset();
  return result;
}

bool SelectFtpDirectory(const TFtpParams &Params, const TCertInfos &Certs, const QString &LogName,
                        QString &ASubDir, QString *AcceptedFingerprint) {
  TFtpDirDialog dlg;
  return dlg.Execute(Params, Certs, LogName, ASubDir, AcceptedFingerprint);
}
