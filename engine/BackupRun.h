#pragma once

// The backup run: one backup of a loaded task from its log and mail headers
// to its result (RunBackup), and the job entry that runs a task file from
// start to end (DoBackupJob: read the task, open the log, run, write the
// status back, close the log).
//
// A run takes a TBackupRunContext in and gives a TBackupRunResult out. It
// works on the calling thread, which is never a GUI thread: the engine runs
// on a thread of its own (RunOnEngineThread, EngineThread.h), and whoever
// shows it talks to it only through the collaborators of the context (the
// progress sink, the user interaction and the run control), all called from
// the run's thread.
//
// The order of a run (RunBackup):
//   headers and the invalid-configuration stop; the lock file "Corvane.lock"
//   in the settings folder; the encryption password; the backup kind
//   ("/mode:", the cycle of an automatic slot); the time slot of the command
//   line; the program before; the shadow copy of the first entry's drive;
//   the destination checks; the cycle folder; the loop over the directory
//   entries (clearing or synchronisation around each entry's per-directory
//   backup; one zip archive per run, per entry or per directory); the single
//   archive; the time-stamp file; then, always, the release of the shadow
//   copy and the FTP connection, the program after, the final status, the
//   summary, the mail report; at last the lock file is released.
//
// Nothing here writes into an editor or the task file: the caller applies the
// result (ApplyRunResult) and writes the status back (DoBackupJob does both
// for a task file).

#include "BackupConsts.h"
#include "BackupJob.h"
#include "SyncNames.h"
#include "TimeSlot.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

class TProgressSink;
class TRunControl;
class TSmtpMailer;
class TTaskLog;
class TTaskLogUi;
class UserInteraction;

// The automatic-backup slot a run belongs to (Nr 1..16), as the run reads it.
struct TBackupSlotInfo {
  QString TaskName;  // the slot's name ("Automatic backup %u: " + TaskName)
  TAutoStart BuProcess = asNone;
  QDateTime NextTime;
  quint32 WeekDay = 127;  // bit 0 Monday .. bit 6 Sunday
  // The alternating cycle (StepMode 0: none); AktZyk is the step to run.
  TSchedule SchedProps;
  // The last slot of the list that runs at logon: its run offers the end
  // actions.
  bool LastLogonSlot = false;
};

// The values of the command line a run reads; empty texts, 0 and -1 mean
// "not given".
struct TBackupRunOptions {
  QString CmdZip;                   // "zipname:"
  TTimePeriod CmdTmPeriod;          // "timeslot:", "gap:" (Mode tmOff: none)
  qint32 CmdProtMode = lmNotGiven;  // "logmode:"
  QString BuDir;                    // "backupdir:"
  QString ReplSourceDrv;            // "repldrive:": "<folder>=<replacement>"
  QString ReplSourceDir;    // "directory:": the one source of the run; the task file stays as it is
  TUserAccount CmdAltUser;  // "user:"
  qint32 SpecMode = 0;      // "mode:": 1 full, 2 differential, 3 incremental
  bool DelTemp = true;      // false with "retain"
  qint32 WaitTime = 5;      // "wait:" seconds: the final status of iaDelay closes after them
  qint32 CallerId = 0;      // 1..5: the program that started this one ("startapp:", "sched")
  bool IsPortable = false;  // a portable installation writes no error-log entries
  bool DownTask = false;    // an end-of-session action is pending
};

struct TBackupRunContext {
  // 1..16 an automatic slot, 0 a task file from a list or schedule, -1 a run
  // after which an end action may follow (the editor, a command-line task
  // whose end action is allowed).
  qint32 Nr = 0;
  QString TaskPath;  // full path of the task file (empty for a new task)
  TInteraction Interaction = iaDelay;
  TThreadPriority Priority = tpNormal;  // of the copy workers
  // The archive name of the zip methods (MakeZipName); DoBackupJob makes it.
  QString ZipName;
  // The end action preselected in the progress display: 0 none, 1
  // shutdown, 2 log off, 3 standby, 4 hibernate.
  qint32 BuAction = 0;
  TBackupRunOptions Options;
  TBackupSlotInfo Slot;  // for Nr >= 1

  // Collaborators; all may be null. Progress shows the run (its Owner for
  // requests is Control); Ui answers questions by the interaction mode;
  // Control carries pause and cancel (the run makes its own without one).
  TProgressSink *Progress = nullptr;
  UserInteraction *Ui = nullptr;
  TRunControl *Control = nullptr;
  TTaskLogUi *LogUi = nullptr;
  TSmtpMailer *Mailer = nullptr;
  // Where the errors and the status of the log go as well (TTaskLog::Echo).
  std::function<void(const QString &Line)> LogEcho;
  // The clock of the run; the current time without one.
  std::function<QDateTime()> Now;
  // Lets the user choose the time slot that "timeslot:" left open (a run
  // that may ask); without it such a run is cancelled.
  std::function<bool(TTimePeriod &Period)> SelectTimeSlot;
  // Lets the user choose a folder for an archive whose upload failed;
  // without it the archive is deleted.
  std::function<bool(const QString &Title, QString &Dir)> SelectFolder;
};

// The counts of a directory entry after the run.
struct TBackupEntryState {
  qint32 ICount = 0;
  qint64 IBytes = 0;
  quint32 SyncCount = 0;
  bool IsAvailable = false;
};

struct TBackupRunResult {
  // brOK, an end action chosen in the final status (brShutdown, brLogOff,
  // brStandby, brHibernate), brRepeat, or brError: the task file was
  // missing or unreadable, the configuration invalid, the run stopped
  // before it began, or it was cancelled.
  TBuResult Result = brError;
  // The backup failed (cancelled, stopped before it began, or ended with an
  // error text), whatever end action Result carries: the task's status
  // records brError, the counts of the run are dropped.
  bool Failed = true;
  TBuStatus Status = bsOK;
  // 0 success, 1 task not found, 2 destination not usable, 3 a source not
  // found, 4 errors during backup, 5 cancelled, 6 invalid configuration.
  TExitCode ExitCode = ecOK;
  QDateTime StartTime, EndTime;
  TBackupCounters Counters;
  qint32 DeletedCount = 0;  // files deleted by clearing the destination
  qint32 SyncDeleted = 0;   // files deleted by synchronisation
  bool SyncErrors = false;
  bool ProgramFailed = false;  // a program before or after did not succeed
  QString Header;              // the run's title with its mode suffix
  QString StatusText;          // "OK", "3 errors during backup", ...
  QString ErrorText;           // the run's error message; "OK" after a clean run
  QString LogFile;             // the task log written
  bool ShowLog = false;        // the user asked to see the log in the final status
  // Per directory entry, in list order (empty when the task was not read).
  std::vector<TBackupEntryState> Entries;
  // Automatic slots: the slot's cycle and last run after a run that did not
  // fail (SlotUpdated): LastZyk := AktZyk, LastTime := StartTime.
  bool SlotUpdated = false;
  TSchedule SchedProps;
  QDateTime SlotLastTime;
  // DoBackupJob: the task file was found and read; its status was written.
  bool TaskRead = false;
  bool StatusWritten = false;
};

// The run of the loaded Task into the open Log, from its checks to its end.
// Task keeps the entry counts of the run (dropped again after a failed run)
// and the settings a cycle or "/mode:" changed.
TBackupRunResult RunBackup(TBackupTaskModel &Task, TTaskLog &Log, const TBackupRunContext &Context);

// A task file from start to end: read, scanned (every entry with ScanDirs,
// else those marked), the log opened, RunBackup, the status written back
// (unless "directory:" replaced the sources), the log closed. A missing task
// file gives exit code 1 and a line in a log with the default settings.
// Never throws.
TBackupRunResult DoBackupJob(const TBackupRunContext &Context);

// The task as it is loaded (an editor's copy, unsaved changes included)
// run at once: its entries counted again when the task asks for it, the log
// opened, the run with the archive name of Context.ZipName (as the caller
// settled it), again while it answers brRepeat, the status written back
// into Context.TaskPath when that file exists, the log closed. The caller
// asks its questions before. Never throws.
TBackupRunResult DoDirectBackup(TBackupTaskModel &Task, const TBackupRunContext &Context);

// Applies the counts of a run to Task's entries (the editor's copy of the
// task, for example).
void ApplyRunResult(TBackupTaskModel &Task, const TBackupRunResult &Result);

// The archive name of the zip methods: the placeholders of Name expanded,
// "CV-Zip-" + today ("yyyy-mm-dd") for an empty Name; ".zip" added unless
// it is there.
QString MakeZipName(const TBackupTaskModel &Task, const QString &Name);
// The suffix of the archive names of "Separated by root directory" (zip
// archives): the zip-name field from its first "-" on, placeholders
// expanded; empty without a "-".
QString ZipSuffixOf(const TBackupTaskModel &Task);
// The volume label of the drive of the first entry ("%volume%").
QString GetFirstSourceVolume(const TBackupTaskModel &Task);
// The destination handed to the log name's "%dest%": empty for FTP, else the
// destination text with its placeholders expanded.
QString LogDestination(const TBackupTaskModel &Task);
// A program before or after the backup is active (bit 0x2000 of its Wait word).
bool ExtActive(qint32 PreFlags, qint32 PostFlags);
// "%mode%" of a destination text: the kind of the run (0 update, 1 full,
// 2 differential, 3 incremental).
QString ReplaceModePlaceholder(const QString &Text, qint32 Kind);
// Where an entry is backed up below the destination Base by the task's
// destination mode: its source Drive (a mount point or a volume label) and
// its path Rel below that drive.
QString EntryDestinationDir(const TBackupTaskModel &Task, const QString &Base, const QString &Drive,
                            const QString &Rel);

// A run of the loaded Task that only shows what it would do: the run's
// selection and decisions, written into the open Log, nothing written
// anywhere else (BackupSimulation.cpp); for zip methods the archive of each
// file, for a server the comparison with its copies there (nothing is
// uploaded). The exit code: ecOK, ecDestination (a destination the run
// would refuse to delete in, a server it cannot reach), ecSource (a source
// folder missing), ecInvalidTask (a destination it cannot show).
TExitCode SimulateBackup(const TBackupTaskModel &Task, TTaskLog &Log,
                         const TBackupRunContext &Context);
// SimulateBackup of the loaded Task in its log (the task's level, at least
// Short, in the task's log file); the result's LogFile names it. Nothing
// is written back. Never throws.
TBackupRunResult DoSimulatedBackup(const TBackupTaskModel &Task, const TBackupRunContext &Context);
// Why a run of Task may not delete in its destination BaseDir (FtpBaseDir on
// a server) when it Deletes (clears, synchronises or removes empty
// folders): the deletion guard on the destination and on each selected
// entry's folder in it (DeletionGuard.h); empty when it may. The run stops
// before it begins on a refusal.
QString DestinationDeletionRefusal(const TBackupTaskModel &Task, const QString &BaseDir,
                                   const QString &FtpBaseDir, bool Deletes);

// A file or folder that synchronisation takes out of an entry's backup: Name
// in the folder Dir (trailing "/"), which is SubDir below the backup's
// folder; a file as its name reads back (Mapped).
struct TSyncRemoval {
  QString Dir, SubDir, Name;
  bool Folder = false;
  TSyncName Mapped;
  // Emptied: a folder whose every file the walk took out, which goes when
  // the task deletes empty folders. SecurityCopyFolders: the walk is done
  // with the files of the folder Dir, and the folders of security copies
  // of Dir that nothing is left in go (EmptySecurityCopyDirs).
  enum TKind { Taken, Emptied, SecurityCopyFolders } Kind = Taken;
};
// The destination files and folders that synchronisation of Entry (its
// source SourceDir, its backup DestDir) would take out (delete, or move
// to synchronisation copies), each given to Removed in the order of the
// run's walk (BackupJobSync.cpp). Removed tells whether a folder would be
// gone from its folder then (not kept, nor its copy left there): a folder
// that goes when it holds no folder any more is given when the walk leaves
// none in it.
using TSyncRemoved = std::function<bool(const TSyncRemoval &Removal)>;
void ListSyncDeletions(const TBackupTaskModel &Task, const TExtensionList &Entry,
                       const QString &SourceDir, const QString &DestDir,
                       const TSyncRemoved &Removed);
// Whether synchronisation removes a folder below the top (Top false) that
// it emptied: it held no folder (SubDirs) and every file it examined went
// (Examined, Removed), where the task deletes empty folders.
bool SyncEmptiesFolder(const TBackupTaskModel &Task, bool Top, qint32 SubDirs, qint32 Examined,
                       qint32 Removed);
// Whether synchronisation of the destination folder D, once done with its
// files, removes the folders of its security copies that hold nothing:
// where it deletes (not renames) and the task keeps security copies in
// folders of their own, D not being one of them.
bool SyncRemovesEmptySecurityCopyDirs(const TBackupTaskModel &Task, const QString &D);
// Those folders of the destination folder SubDir below the entry's backup
// DestDir (BaseDir the run's destination) that hold nothing, or (Gone)
// nothing that is not gone by then.
QStringList EmptySecurityCopyDirs(const TBackupTaskModel &Task, const QString &BaseDir,
                                  const QString &DestDir, const QString &SubDir,
                                  const std::function<bool(const QString &)> &Gone);
// The folders an entry's run leaves empty where the task deletes empty
// folders: its destination folder Dest, and each folder above it up to
// (not with) the run's destination Base while Empty tells that the one
// below left it empty (Empty: whether Dir is empty then, and it goes).
void ForEmptyEntryFolders(const QString &Dest, const QString &Base,
                          const std::function<bool(const QString &Dir)> &Empty);
// The security copies in folders of security copies of the destination
// file Name that synchronisation deletes (in SubDir below the entry's
// backup DestDir, read back as Mapped; BaseDir the run's destination): they
// go with it.
QStringList SyncFileSecurityCopies(const TBackupTaskModel &Task, const QString &BaseDir,
                                   const QString &DestDir, const QString &SubDir,
                                   const QString &Name, const TSyncName &Mapped);
// The same for a server: the files and folders below ServerDir that
// synchronisation would take out there, by the server's listings, through
// the connected client Ftp (standing in the removal's folder Dir when
// Removed is called, left in ServerDir; nothing is changed on the server).
void ListFtpSyncDeletions(const TBackupTaskModel &Task, const TExtensionList &Entry,
                          const QString &SourceDir, TExtFtp &Ftp, const QString &ServerDir,
                          const TSyncRemoved &Removed);
