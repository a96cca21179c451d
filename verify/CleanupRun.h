#pragma once

// The clean-up run of a local or network folder: selection (what the rules
// of the task pick, as a TFileTransferList), the confirmation where the
// mode asks, the deletion (directly or into the desktop trash) and the
// removal of folders left empty, with the log, mail report, final status
// and exit code. StartCleanup frames it for task files.
//
// What is never deleted: anything outside the clean-up folder, anything
// through a symbolic link (links met on the way are neither followed nor
// entered; a root folder that is a link is reported "not deleted (link)"),
// and a root folder that is a drive root, a mount point or the home folder
// (or holds it). The clean-up folder itself must not be the root or hold the
// home folder. Before anything is deleted against a synchronisation base,
// every base must exist, be readable and hold something: an unmounted
// source would otherwise look as if the whole backup were stale.
//
// Exit codes: 0 done (also when nothing matched); 3 the folder or a
// synchronisation base cannot be used; 4 deletions failed; 5 cancelled; 6
// an invalid task (no per-drive folder for synchronising with the sources,
// a folder that must not be cleaned up).

#include "BackupConsts.h"
#include "CleanupTask.h"
#include "CvFileList.h"
#include "RestoreRun.h"

#include <QDate>
#include <QString>

using TCleanupRunContext = TRestoreRunContext;

struct TCleanupRunResult {
  TBuResult Result = brError;
  TExitCode ExitCode = ecOK;
  QString Status;      // "OK", "2 error(s) on deleting", ...
  QString Message;     // a failure before the run got going (logged and mailed by the entry)
  qint32 Found = 0;    // files or root folders selected
  qint32 Deleted = 0;  // files deleted
  qint32 Dirs = 0;     // root folders deleted
  qint32 Errors = 0;
  bool Started = false;
  bool ShowLog = false;
};

class TExtFtp;

// Runs Task on its local or network folder.
TCleanupRunResult CleanupLocal(TCleanupTask &Task, const TCleanupRunContext &Context);
// Runs Task on an FTP server: Ftp is connected and stands in the clean-up
// folder (never the server's root). Files, root folders and empty folders
// are deleted by plain names below that folder only; the folder itself
// stays. Entries the server lists as links (or as anything but files and
// folders) are neither entered nor deleted; a server that shows a link as
// a plain folder cannot be told from one. Synchronising with the sources
// of the backup compares each
// per-drive folder on the server with its drive's folder here. The
// connection of the scan is closed before the confirmation; the deletion
// connects anew into the same folder, and when it cannot, nothing is
// deleted: "Connection to FTP server failed", exit code 3.
TCleanupRunResult CleanupFtp(TCleanupTask &Task, TExtFtp &Ftp, const TCleanupRunContext &Context);

// The selection alone, for the run and its tests: the list of candidates of
// Task below Dir (with trailing "/"), every entry ticked. Today: the day the
// age rules count back from. False with the exit code and message when the
// selection cannot be made (no per-drive folder, an unusable
// synchronisation base).
struct TCleanupSelection {
  TFileTransferList List;
  qint32 Found = 0;
  QString AgeText;
  QString StatusText;  // "No matching files for Cleanup found!", ...
  TExitCode ExitCode = ecOK;
  QString Message;
};
bool SelectForCleanup(const TCleanupTask &Task, const QString &Dir, const QDate &Today,
                      TCleanupSelection &Selection, const TCleanupRunContext &Context);

// The same on the server Ftp stands in; sources are paths relative to it.
bool SelectForCleanupFtp(const TCleanupTask &Task, TExtFtp &Ftp, const QDate &Today,
                         TCleanupSelection &Selection, const TCleanupRunContext &Context);

// Security copies whose names carry a backup date before Limit.
bool IsExpiredSecCopy(const TSecSettings &BakSec, const TSecSettings &SyncSec, const QString &Name,
                      const QDate &Limit);
bool IsExpiredSecDir(const QString &Name, const QDate &Limit);
// Name with every digit from the 1-based Position on replaced by "?".
QString MaskDigitsFrom(const QString &Name, qint32 Position);
