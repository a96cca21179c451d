#pragma once

#include "MountTable.h"

#include <QString>
#include <QStringList>

// Network shares written "//server/share": where they
// are reachable as local folders, and how to connect and disconnect them
// through gvfs ("gio mount"). Passwords are answered on gio's standard input,
// never put on a command line.

struct SharePath {
  QString Server;
  QString Share;
  QString Rest;  // the part below the share, without a leading separator
};

// True and the parts when Path begins with "//", a server name, "/" and a
// share name.
bool ParseSharePath(const QString &path, SharePath &parts);
bool IsSharePath(const QString &path);
// "//server/share" of a share path; empty for other paths.
QString ShareRootOf(const QString &path);

// The local folder of a share path: an existing cifs/smb3 or nfs mount of
// that share, or the gvfs folder of it (GvfsDir, default
// $XDG_RUNTIME_DIR/gvfs); with the rest of the path added. Empty when the
// share is not connected.
QString ShareLocalPath(const QString &path, const MountTable &mounts, const QString &gvfsDir = {});

class NetworkMount {
 public:
  // Gio: the gio program (default: "gio" from PATH); GvfsDir: the folder in
  // which gvfs exposes its mounts (default: $XDG_RUNTIME_DIR/gvfs); Mount:
  // the mount program used to reconnect fstab entries (default "mount").
  NetworkMount(QString gio = {}, QString gvfsDir = {}, QString mountProgram = {});

  // ShareLocalPath with this object's gvfs folder.
  QString LocalPathOf(const QString &path, const MountTable &mounts) const;

  bool GioAvailable() const;

  // Connects //Server/Share through gvfs. User may be "DOMAIN\user"; with an
  // empty user gvfs uses stored credentials or an anonymous login. Returns a
  // Windows error number: 0 connected (also when it already was), 50 gvfs
  // not available, 53 server not reachable, 67 no such share, 1326 logon
  // refused, 64 connection lost, 1460 no answer in time, 59 other failures.
  // Without HavePassword a password request ends the attempt with 1326.
  int Connect(const QString &server, const QString &share, const QString &user,
              const QString &password, bool havePassword, QString *message = nullptr) const;
  // Disconnects a gvfs connection made for User; 0, 2250 (not connected) or 59.
  int Disconnect(const QString &server, const QString &share, const QString &user,
                 QString *message = nullptr) const;

  // Mounts a configured (fstab) mount point again; 0 or 1201 when that fails.
  int MountConfigured(const QString &mountPoint, QString *message = nullptr) const;

  // How long one gio call may take (milliseconds).
  void SetTimeout(int ms) { FTimeoutMs = ms; }

 private:
  QString FGio;
  QString FGvfsDir;
  QString FMount;
  int FTimeoutMs = 60000;
};

// The Windows error number for the messages gio prints when a mount fails.
int GioErrorToWinError(const QString &message);
