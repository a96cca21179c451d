#pragma once

// Network paths and drives: makes a share reachable before a job uses it,
// keeps an existing connection, connects with an account of the task or the
// user's stored credentials, retries a lost connection, can ask the user for
// credentials, tests that the share is writable, and closes at the end the
// connection it made with an account.
//
// A share is written "//server/share". Connections go through gvfs ("gio
// mount"; the password is answered on gio's standard input, never put on a
// command line) and the share is then read through gvfs's folder for it; a
// kernel mount of the share (cifs, nfs) counts as a connected "mapped
// drive", and an fstab entry of a network file system that is not mounted
// as a remembered but disconnected one. Results are Windows error numbers
// (0 = success); nothing is raised. The unit globals describe one connection
// at a time and are used from the thread of one job.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class NetworkMount;

struct TUserAccount {
  QString Username;
  QString Password;
  friend bool operator==(const TUserAccount &, const TUserAccount &) = default;
};

// The Windows NETRESOURCE fields, filled for a path by PrepareNetResource.
struct TNetResource {
  int32_t Scope = 2;  // RESOURCE_GLOBALNET
  int32_t Type = 1;   // RESOURCETYPE_DISK
  int32_t DisplayType = 0;
  int32_t Usage = 1;   // RESOURCEUSAGE_CONNECTABLE
  QString LocalName;   // the mount point of a mounted or configured share
  QString RemoteName;  // "//server/share", "server:/export"
  QString Comment;
  QString Provider;
};

// For a path on a mounted network file system: its mount point and share,
// result 0. For a path below a configured (fstab) network mount that is not
// mounted: the same, result 1201 (ERROR_CONNECTION_UNAVAIL). For other
// local paths 2250 (ERROR_NOT_CONNECTED) and no names. For "//server/share"
// paths: no local name, the share as remote name, result 2250.
int32_t PrepareNetResource(const QString &Path, TNetResource &Res);

// Makes the share of Path available; 0 or a Windows error number. Without an
// account the share counts as available when its folder exists; else, with
// UserName, gvfs is asked to connect as that user with stored credentials.
// With an account a connection is made for it and closed by
// CloseNetworkConnection. Lost connections (64) are tried three times, one
// second apart. After a failure other than 53, Interactive asks the user
// through the credential prompt (when one is set) until a connection is made
// or the user cancels (1223); a connection made that way is tested for
// write access unless NoWriteTest (5 when that fails).
int32_t ConnectNetworkPath(const QString &Path, const QString &UserName,
                           const TUserAccount &Account, bool NoWriteTest, bool Interactive);

// Restores a remembered connection without credentials: an fstab network
// mount is mounted again, a share is connected through gvfs.
int32_t ReconnectNetworkPathCode(const QString &Path);
bool ReconnectNetworkPath(const QString &Path);

// Where the files of Path are on this computer: for a share path
// ("//server/share/dir") the folder of its connection (a cifs mount or the
// gvfs folder) with the rest added, empty while it has none; any other
// path as it is. Files of a share are never opened by the share path
// itself: Linux reads "//server/share" as "/server/share" on the local disk.
QString FileSystemPathOf(const QString &Path);

// The file system of Path answers (Path must exist).
bool IsPathAccessible(const QString &Path);

// Creates Dir when needed, creates a uniquely named test file in it and
// deletes that file, then removes the folders it created. True when the file
// could be created. Files already in Dir are never touched.
bool TestWriteAccess(const QString &Dir);

// The drive of Path is available, or becomes so after one attempt to
// restore its remembered connection.
bool CheckDriveAvailable(const QString &Path);

QString GetNetworkRemoteName();
bool GetNetworkUserName(QString &UserName);

TUserAccount MakeUserAccount(const QString &Username, const QString &Password);
void SetDefaultAccount(const QString &Username, const QString &Password);
// The account stored by SetDefaultAccount (empty after a connection closed).
TUserAccount GetDefaultAccount();

// Returns the share and user of the connection made with an account and
// closes it: 0 closed, >= 1 a Windows error, -1 no connection with an
// account was made. The remembered names are cleared in every case, and the
// default account is forgotten when a connection was closed.
int32_t CloseNetworkConnectionEx(QString &RemoteName, QString &UserName);
int32_t CloseNetworkConnection();

// How the user is asked for credentials of a share (the dialog lives in the
// GUI layers); false when the user cancels. Without a prompt, Interactive
// connections ask nobody.
using TNetCredentialPrompt =
    std::function<bool(const QString &RemoteName, QString &UserName, QString &Password)>;
void SetNetCredentialPrompt(TNetCredentialPrompt Prompt);

// The connector used for shares (tests install one with a stand-in gio);
// null restores the default.
void SetNetworkConnector(std::shared_ptr<const NetworkMount> Connector);
