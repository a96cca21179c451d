#pragma once

// The dialog "Select FTP subdirectory": connects with the FTP settings being
// edited, shows the directories below a root directory as a tree that is read
// branch by branch as the user opens it, lets the user go up from the root,
// and returns the chosen directory as a server path.
//
// Opening the dialog never changes the server: a root directory that does
// not exist is shown from its nearest existing parent. Only OK creates a
// directory, the one returned, when it does not exist yet.

#include "DialogParts.h"
#include "FtpSettings.h"

#include <memory>

class QKeyEvent;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class IconButton;
class TExtFtp;
class TSvgIconList;

class TFtpDirDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TFtpDirDialog(QWidget *parent = nullptr);
  ~TFtpDirDialog() override;

  // Params: host, port, user name, password (asked for when empty), the
  // directory to start in, security mode, passive mode, UTF-8, IPv6 and the
  // certificate check with its pinned fingerprint. Certs: the client
  // certificate set. LogName: the protocol log (none when empty). True on
  // OK with ASubDir the chosen path. AcceptedFingerprint (optional)
  // receives the SHA-256 fingerprint of a certificate the user accepted
  // while connecting (else it is left alone), for the settings to pin.
  bool Execute(const TFtpParams &Params, const TCertInfos &Certs, const QString &LogName,
               QString &ASubDir, QString *AcceptedFingerprint = nullptr);

  // The server path of a node: the texts of its ancestors and its own,
  // joined by "/"; the root node's text is the root directory.
  QString NodePath(const QTreeWidgetItem *Node) const;
  const QString &Root() const { return FRoot; }
  // The server text of the root: "ftp://host:port/dir" ("ftps" with TLS).
  QString BaseText() const;

  QTreeWidget *tvSubDirs;
  QLineEdit *edBaseDir;
  QLineEdit *edSubDir;
  IconButton *btnDirUp;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 public slots:
  // OK creates the chosen directory on the server when it is missing; a
  // directory that cannot be made keeps the dialog open.
  void done(int r) override;

 private:
  bool Connect(const TFtpParams &Params, const TCertInfos &Certs, const QString &LogName);
  // The directory Dir, else its nearest existing parent, else the login
  // directory, as the current directory of the client.
  bool EnterNearest(const QString &Dir);
  bool FillTree();
  void ReadSubDirs(QTreeWidgetItem *Node, int Level);
  void NodeExpanding(QTreeWidgetItem *Node);
  void btnDirUpClick();

  std::unique_ptr<TExtFtp> FTP;
  TFtpParams FParams;
  QString FRoot;
  bool FFilling = false;
};

bool SelectFtpDirectory(const TFtpParams &Params, const TCertInfos &Certs, const QString &LogName,
                        QString &ASubDir, QString *AcceptedFingerprint = nullptr);
