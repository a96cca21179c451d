#pragma once

// The restore run: a restore task from the check of its backup location
// through the scan, the confirmation of the list, the restoring of the files
// and the synchronisation of the destination to its log, mail report, final
// status and exit code. RestoreLocal serves local and network backups of
// every layout, RestoreFtp backups on an FTP server (the caller connects the
// client and frees it); StartRestore (RestoreStart.h) frames both.
//
// A run works on the calling thread, which should not be a GUI thread: it
// restores plain and packed local files on a few threads of its own at
// once (encrypted files, archives and FTP files one at a time), waits for
// each file in the order of the list and logs and counts it then, reading
// the requests of its TRunControl (pause, cancel) meanwhile. It shows itself through a progress
// sink, asks through a UserInteraction and a TRestoreUi (both answer by the
// interaction mode; null ones nothing), all called from the run's thread.
//
// How a restored file is written: under a temporary name in its folder,
// which takes the file's name only when it is complete and checked (an
// existing file is replaced then); a failure or a cancel removes the
// temporary file and leaves the file that was there. Files are written
// below their target folder through folders held open, never through a
// link, and never outside it whatever a name in the backup says. Links
// recorded in link files are made after all files, and directories get
// their attributes and times last.
//
// Exit codes (the program's): 0 success; 2 the chosen destination could not
// be made; 3 the backup location, its drive directories or the FTP server
// could not be reached, or the backup holds nothing that matches; 4 errors
// or warnings (files, unreadable folders or archives, clearing,
// synchronisation); 5 cancelled.

#include "BackupConsts.h"
#include "ExitCodes.h"
#include "FtpSettings.h"
#include "RestoreRules.h"
#include "RestoreTask.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class TExtFtp;
class TMailReport;
class TProgressSink;
class TRestoreUi;
class TRunControl;
class TTaskLog;
class UserInteraction;

struct TRestoreRunContext {
  TInteraction Interaction = iaPrompt;
  // Seconds the final status waits before it closes by itself (0: until the
  // user closes it); quiet runs do not wait.
  qint32 WaitDelay = 0;
  // The end action the progress display offers (0 none, 1 shut down, 2 log
  // off, 3 standby, 4 hibernate).
  qint32 SelAction = 0;
  // The task file (empty for a task that has none).
  QString TaskFile;
  // The task's name as the user knows it, where TaskFile is a private copy
  // of a task shown in a window: the name of the window's task file, empty
  // for a task not saved yet. Unset: the name of TaskFile.
  std::optional<QString> TaskName;

  // Collaborators, all optional.
  TProgressSink *Progress = nullptr;
  UserInteraction *Ui = nullptr;
  TRestoreUi *RestoreUi = nullptr;
  TRunControl *Control = nullptr;
  TTaskLog *Log = nullptr;
  TMailReport *Mail = nullptr;
  // Where the errors and the status of the log the entry opens go as well
  // (TTaskLog::Echo).
  std::function<void(const QString &Line)> LogEcho;
  // Where a drive name of a per-drive directory is mounted
  // (MountedDriveRoot when empty).
  TDriveRootResolver DriveRoot;
  // The certificate set of FTP connections (DefaultCertInfos when empty).
  TCertInfos FtpCerts;
  // The staging folder of workers and of the FTP client (the program's
  // private temporary folder when empty).
  QString TempDir;
  // Block sizes (0: the program settings').
  qint32 BufferSize = 0;
  qint32 FtpBufferSize = 0;
};

struct TRestoreRunResult {
  // brError after a failure before the files were confirmed or after a
  // cancel; otherwise the end action chosen in the final status (brOK
  // without one).
  TBuResult Result = brError;
  TExitCode ExitCode = ecOK;
  // 1 the backup location is missing, 2 the destination (RestoreLocal).
  qint32 Missing = 0;
  QString Status;  // "OK", "3 error(s) during restore", ...
  qint32 Selected = 0, Skipped = 0, Restored = 0, Errors = 0, Warnings = 0, Deleted = 0;
  qint32 ScanErrors = 0;  // unreadable folders and archives, refused names
  // The run got past its checks and wrote its own log head and mail.
  bool Started = false;
  bool ShowLog = false;  // the user asked for the log in the final status
};

// The name of the run's task in its titles, log and mail (see TaskName;
// empty: a task without a file).
QString ShownTaskName(const TRestoreRunContext &Context);

TRestoreRunResult RestoreLocal(TRestoreTask &Task, const TRestoreRunContext &Context);
// Ftp is connected and stands in the server's start directory; the run
// disconnects it when it is done.
TRestoreRunResult RestoreFtp(TRestoreTask &Task, TExtFtp &Ftp, const TRestoreRunContext &Context);
