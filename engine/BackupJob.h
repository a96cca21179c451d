#pragma once

// The backup engine: one backup job of one task, from the checks of its
// sources and destination through the per-directory copy of every selected
// file to the time-stamp file. The pieces of a run keep the names they have
// in the rest of the suite (BackupDirectory, WaitForCopyThread, FinishCopy,
// FileRename, ...) as methods of TBackupJob; the run as a whole (its
// headers, the loop over the directory entries and its completion) builds on
// them.
//
// Threads. A job runs on a thread of its own, never on the GUI thread: it
// is created, used and destroyed there. It waits for its copy workers with a
// deadline (the task's time-out), while it keeps reading the requests of
// its TRunControl (pause, cancel). Copies between local file systems run on
// a few threads of the job's own, up to a window of files ahead of the one
// it finishes next (MayCopyAhead); every copy is finished, counted and
// logged in the order of the files, and the copies of a folder are finished
// before the folder gets its times. It reports to a
// TProgressSink and asks a UserInteraction, both passed in and both called
// from the job's thread: a desktop implementation hands the calls to its GUI
// thread (queued progress, blocking questions); a null pointer shows and
// asks nothing. Nothing here is process-wide except the program settings
// the caller copies into Settings.
//
// Results come back in three places: the counters a caller passes to
// BackupDirectory (TBackupCounters), the job's state (BuStatus, Stopped(),
// ExitCode, CurDir, ...), and the task log.
//
// A run uses a job in this order: open the task log; make the job with the
// loaded task, the log, the sink, the interaction and the control that the
// sink's owner posts to; set StartTime, MayAsk, ActPwd and Encryption (or
// ZipArchive and ZipName for the zip methods), DstIgnore, ReplSourceDrv;
// CheckDestination (BaseDir, TargetType); ApplySpecialMode or ApplyCycle;
// then per entry ResolveSourceDir, SourceType, CurDir := the entry's
// destination, BackupDirectory with the run's counters, and, for a zip
// method, DeletePendingSources once its archive is complete and in place;
// stop the loop when BuStatus is not bsOK; FinishTimeStamp.
//
// Synchronisation and clearing around the per-directory backup. Once per
// run, after the destination checks and the cycle folder: Sync :=
// SyncEnabled(Task); with Task.ClearDest, ReadLastFullTime(); set AddToMail
// to the run's mail report. Per enabled entry i whose source is available
// (Src from ResolveSourceDir, Dest the entry's destination directory; at an
// FTP destination the client stands in the entry's server directory and
// Dest is that directory's path below the task's server directory):
//   1. Task.ClearDest: ClearDestination(i, Src, Dest, Counters);
//   2. else, Sync and Task.SyncBefore: SyncLocalEntry / SyncFtpEntry;
//      with Sync, the line "  ->  Data backup" to mail and log;
//   3. BackupDirectory;
//   4. Sync, not SyncBefore, not ClearDest and BuStatus still bsOK:
//      SyncLocalEntry / SyncFtpEntry.
// A step that fails sets SyncErrors (the final status repeats "Warning:
// There were errors during synchronization!"); SyncDeleted and
// DeletedCount count the files removed over the run. Deleting the backup of
// an entry that the editor removes from a task is EntryBackupDelete.h.
//
// FTP destinations go through the FTP client (network/FtpUtils.h) and its
// transfer threads (network/ExtFtpCopyUtils.h), waited for like local
// copies; an upload takes its final name only when it (and its
// verification) succeeded.

#include "ArchiveState.h"
#include "BackupConsts.h"
#include "BackupTask.h"
#include "BackupWalk.h"
#include "CopyFacts.h"
#include "CopyPipeline.h"
#include "CopyVerdict.h"
#include "DestFolderChain.h"
#include "HeldFolders.h"
#include "DirectoryHandle.h"
#include "ExitCodes.h"
#include "ExtFileToolsBackup.h"
#include "FileCompare.h"
#include "FileUtils.h"
#include "FtpSettings.h"
#include "ProgressSink.h"
#include "RunControl.h"
#include "SecurityCopyPlaces.h"
#include "TaskLog.h"
#include "WalkAhead.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TEncryption;
class TExtFtp;
class TFolderFlusher;
class TLookahead;
struct TFolderAheadSetup;
struct TSyncName;
struct TSyncRules;
class TZipWrite;
class UserInteraction;

// The counters a per-directory backup raises; the run passes its own and
// derives the entry counts from them.
struct TBackupCounters {
  qint32 FoundCount = 0;   // files that passed the selection filters
  qint32 CopiedCount = 0;  // files copied, with or without warning
  qint32 ErrCount = 0;
  qint32 WarnCount = 0;
  qint64 CopiedBytes = 0;  // bytes of the copied files
  qint64 FoundBytes = 0;   // bytes of the files in FoundCount
  qint64 FailedBytes = 0;  // bytes of files whose copy failed or that were refused
};

// The one file whose copy is in flight (or was just added to an archive).
struct TCopyProps {
  QString SName;  // full source path
  QString RName;  // the path the copy reads (in the snapshot while one is in use)
  QString DName;  // destination path without packing extension
  QString EName;  // destination path with packing extension
  QString TName;  // the name the copy writes: EName, or EName + ".tmp" / ".~tmp"
  QString DDir;   // destination directory
  // DDir as the walk opened it (TDestFolderChain): the copy is written and
  // renamed relative to it. Null where the walk holds none (a server, an
  // archive, a new medium): then by path.
  std::shared_ptr<const DirectoryHandle> DHandle;
  // How the copy takes its place: over the old copy (through a security
  // copy of it), and what goes of the file's other packed forms (a change
  // of the packing) once this copy stands under EName.
  TCopyDecision Decision;
  QString ErrMsg;
  TFileInfo SInfo;
  // The source's status as the folder's listing gave it (a plain file read
  // where it lies), when Listed: the copy takes it and SInfo.Attr.
  FileStat SStat;
  bool Listed = false;
  // The folder of RName held open, when the walk holds it: the copy opens
  // its source relative to it, with no walk of the folder's path.
  std::shared_ptr<const DirectoryHandle> SrcFolder;
  TFileTimestamps Timestamps;
  FILETIME LwTime;  // last-write time of the destination file being replaced
  bool DExist = false;
  // The worker renamed TName over EName itself (TCopyThread::SetRenameOver).
  bool RenamedOver = false;
  bool Valid = false;  // describes a started copy
  bool Compress = false;
  bool Encrypt = false;
  qint32 CRatio = -1;  // per mille of stored to source size; -1 unknown
};

// The program settings a job reads, copied when it is made. (Not the
// scheduled jobs' TJobSettings: two classes of one name would share their
// inline members in a program that links both.)
struct TBackupJobSettings {
  // Seconds over which busy files and folders are retried.
  qint32 MaxWaitTime = 5;
  // Total progress by bytes instead of files.
  bool SizeProgress = false;
  // Files left by a failed copy are deleted (false with "retain").
  bool DelTemp = true;
  // Staging folder of copy workers and archives (the program's private
  // temporary folder by default).
  QString TempDir;
  // Second half of the name of a synchronisation-copy folder (its prefix is
  // the task's).
  QString SyncSuffix = QStringLiteral("sync");

  static TBackupJobSettings FromProgram();
};

// A file of a directory looked up ahead on another thread: its status and
// attribute word at the source, and its copy's entry in a local destination
// folder under DestName (each part where Valid).
struct TFileAhead {
  // A file listed without its status: the status taken (SrcStatOk: a plain
  // file still).
  bool SrcStatOk = false;
  FileStat SrcStat;
  bool SrcAttrValid = false;
  quint32 SrcAttr = 0;
  QString DestName;
  bool DestValid = false;
  bool DestFound = false;
  TFileInfo Dest;
};

// A folder the walk enters next, listed and looked up ahead on another
// thread (TWalkAhead) while the walk is still before it: its listing (sorted
// as the walk sorts it, the folder held open), per item what StartLookahead
// looks up (for a subfolder, its attribute word), and its subfolders, which
// the threads look up next.
struct TFolderAhead {
  TFolderAhead() = default;
  ~TFolderAhead();
  TFolderAhead(const TFolderAhead &) = delete;
  TFolderAhead &operator=(const TFolderAhead &) = delete;
  // The walk's paths of the folder (TDirContext::SrcDir and DestDir): the
  // walk takes the answers only for the folder they are about.
  QString SrcDir;
  QString DestDir;
  QString SubDir;   // below the entry's source
  size_t Item = 0;  // its index in its parent's listing
  // Medium changes when the copies were looked up: those of another medium
  // are not the copies there now.
  qint32 Medium = 0;
  // Whether the folder's files are looked up (the walk examines them), and
  // their copies (the destination folder was there, and nothing the walk
  // does before it gets there writes into it).
  bool Files = false;
  bool Copies = false;
  uint32_t Error = 0;  // of the listing
  uint64_t Device = 0, Inode = 0;
  int SrcFd = -1;
  std::vector<TDirItem> Items;
  std::vector<TFileAhead> Ahead;
  // The subfolders the walk will enter, in its order: the pieces of the
  // batch that followed from this folder.
  std::vector<std::unique_ptr<TFolderAhead>> Children;
};

// The folder the walk enters next, as its parent hands it over: what the
// threads looked up for it (null where they did not), the batch of its
// subfolders that came with it (the child's to pop), and its place in the
// walk.
struct TEnteringFolder {
  TFolderAhead *Ahead = nullptr;
  quint64 Children = 0;
  TWalkKey Key;
};

struct TDirContext;

// What finishing the copies of one folder needs of it once the walk may
// have left the folder (its copies run ahead): the parts of its context
// that the finishing steps read and write.
struct TCopyFolder {
  QString SrcBase;
  QString DestBase;
  QString SubDir;
  bool Prompt = false;
  TBackupCounters *Counters = nullptr;
  bool KeptArchiveBit = false;
  // The folder's own context while the walk is in it (it then holds the
  // state): null once the walk has left.
  TDirContext *Live = nullptr;
};

// The end of a folder: the archive bit of the source folder, then the
// attributes and times of its copy (or its removal when empty), then the
// source folder's removal when the files were moved.
struct TFolderEnd {
  QString SrcDir;   // with trailing "/"
  QString DestDir;  // with trailing "/"
  quint32 Attr = 0;
  TFileTimestamps Times;
  bool IsRoot = false;
  bool IsLink = false;
  // The run has made the destination folder (MadeByRun): it carries no
  // attribute xattr, and the archive-state store no record of it.
  bool DestMadeByRun = false;
  TBackupCounters *Counters = nullptr;
  // The destination folder as the walk held it (TDirContext::DestHandle):
  // a folder that another process has put in its place meanwhile (a link)
  // gets none of the steps.
  std::shared_ptr<const DirectoryHandle> DestHandle;
  // Where its copies ran ahead: they say whether a source kept its archive bit.
  std::shared_ptr<TCopyFolder> Folder;
  // The destination folder held open for its new copies, or by the walk
  // for a folder the run made for none (null: neither, or not the folder of
  // DestDir on the medium in use), and whether the run made it where no
  // default ACL passes one on (it then carries no ACL).
  std::shared_ptr<const DirectoryHandle> DestHeld;
  bool DestHasNoAcl = false;
  // The walk's descriptor of SrcDir, while the end comes before the walk
  // leaves it; -1 otherwise.
  int SrcFd = -1;
};

// The descriptors through which a folder's end reads and sets permissions
// and times, with no walk of either path; -1: by the path.
struct TFolderFds {
  int Src = -1;
  int Dest = -1;
  // Dest, made by the run, carries no ACL (see TFolderEnd::DestHasNoAcl).
  bool DestHasNoAcl = false;
};

// A destination folder held open for the copies made in it where nothing
// was: their workers share its descriptor (none of their own). Whether it
// has no default ACL is asked once, for the copies that keep permissions.
struct TNewCopiesFolder {
  std::shared_ptr<const DirectoryHandle> Handle;
  bool NoDefaultAcl = false;
  // The run made the folder (MadeByRun): no writer killed earlier left a
  // temporary file in it to sweep.
  bool MadeByRun = false;
  // It lies on a local file system (asked once, for the judgement of small
  // copies).
  bool Local = false;
  // The medium it was opened on (FMediumChanges then).
  int Medium = -1;
};

// Values of one call of BackupDirectory that the per-file steps share.
struct TDirContext {
  QString SrcBase;
  QString DestBase;
  QString SubDir;
  QString SrcDir;   // with trailing "/"
  QString DestDir;  // without trailing "/"
  bool IsRoot = false;
  bool Prompt = false;
  bool KeptArchiveBit = false;
  // The destination folder did not exist before this run made it: it holds
  // no copy in another form.
  bool DestMadeByRun = false;
  // The count of medium changes when the folder was entered: a change since
  // brought a medium that may hold anything (MadeByRun).
  qint32 DestMedium = 0;
  qint32 ZipCount = 0;
  QString ZipTemp;
  // FTP destinations: the client's directory when the call began, the
  // directory of this source directory, and the levels entered.
  QString FtpBase;
  QString FtpStartDir;
  QString FtpDir;
  qint32 FtpDepth = 0;
  TBackupCounters *Counters = nullptr;
  const TExtensionList *Entry = nullptr;
  // The source folder and its destination folder, held open while the
  // files of the directory are looked at (each entry is looked up relative
  // to its folder). The walk takes the source's archive bits from the
  // folder's records itself, and never asks a copy's: neither reads any.
  TFolderLookup SrcFolder{false};
  TFolderLookup DestFolder{false};
  // The destination folder as the walk opened it below the task's
  // destination, never through a link (MakeDestFolder): what is written
  // there goes through it.
  std::shared_ptr<const DirectoryHandle> DestHandle;
  // The destination folder again, opened with its first new copy: the
  // copies made where nothing was are made and named relative to it.
  TNewCopiesFolder NewCopies;
  // The source folder as a handle shared with the copies (SrcFolder's own
  // descriptor), taken with the first copy, for the copies to open their
  // sources in (they may finish after the walk has left the folder).
  std::shared_ptr<const DirectoryHandle> SrcCopies;
  // What was looked up ahead for the directory's items (see TFileAhead),
  // the index of the file being examined, and whether the run changed
  // anything since the lookups began (the files are then looked up one by
  // one as they come).
  std::vector<TFileAhead> *Ahead = nullptr;
  // Every entry of Ahead was looked up (the folder was looked up ahead as a
  // whole), not only those TLookahead::Take gives.
  bool AllAhead = false;
  qsizetype FileIndex = -1;
  bool Taken = false;  // the file's entry of Ahead holds the thread's answers
  // Names in the destination folder that the run has written, deleted or
  // changed while going through the files (their answers ahead are stale),
  // and whether it may have changed any other (security copies).
  QSet<QString> Written;
  bool DestChanged = false;
  // Made with the first copy that runs ahead (MakeCopyFolder).
  std::shared_ptr<TCopyFolder> Folder;
  // The copies ahead queued before the walk came to the folder: what is
  // queued since belongs to the folder or to one below it.
  size_t AheadMark = 0;
};

// One call of BackupDirectory: the folder SubDir below SrcBase (and below
// DestBase, FtpBase at a server) and what the walk brings to it from the
// folder above. The run passes an entry's source with SubDir and LastLink
// empty and ParentSelected false.
struct TDirFrame {
  QString SrcBase;
  QString DestBase;
  QString FtpBase;
  QString SubDir;
  // The folder a link led the walk from (a target inside it is not
  // followed again).
  QString LastLink;
  TFileTimestamps DirTimes;
  quint32 DirAttr = faDirectory;
  bool ParentSelected = false;
  bool Prompt = false;
  TBackupCounters *Counters = nullptr;
  const TExtensionList *Entry = nullptr;
};

class TBackupJob {
 public:
  // Task is the loaded task (cycle and special runs change a few of its
  // settings); Log the job's open task log. Progress, Ui and Control may be
  // null; without a Control the job makes its own (Control()).
  TBackupJob(TBackupTaskModel &Task, TTaskLog &Log, TProgressSink *Progress = nullptr,
             UserInteraction *Ui = nullptr, TRunControl *Control = nullptr);
  ~TBackupJob();
  TBackupJob(const TBackupJob &) = delete;
  TBackupJob &operator=(const TBackupJob &) = delete;

  TBackupTaskModel &Task;
  TTaskLog &Log;
  TProgressSink *Progress;
  UserInteraction *Ui;
  TRunControl &Control() { return *FControl; }
  TBackupJobSettings Settings;
  // The clock of the run's dates (time stamps, security-copy names).
  std::function<QDateTime()> Now;

  // ---- State of the run ------------------------------------------------------------
  // Set by the run (or a test) before the per-directory backup.
  QDateTime StartTime;
  TBuStatus BuStatus = bsOK;
  // The exit code of the run (SetExitCode): 0, or 1 to 6 as the main
  // program reports them.
  TExitCode ExitCode = ecOK;
  // The checked destination, and the destination folder last created or
  // entered (compared before creating one).
  QString BaseDir;
  QString CurDir;
  // Bytes or files of the whole run (the total of the progress).
  qint64 TotalSize = 0;
  // Copy time-outs left before an unattended run stops.
  qint32 TimeOutCount = 5;
  // The encryption password of the run (UTF-8) and single-file encryption
  // (methods of separate files; null when not encrypting).
  QByteArray ActPwd;
  std::unique_ptr<TEncryption> Encryption;
  // The zip archive being written (the run's for ArchivePerRun methods, one
  // per directory for ArchivePerDirectory ones).
  std::unique_ptr<TZipWrite> ZipArchive;
  // The archive name (MakeZipName) of the zip methods.
  QString ZipName;
  // File systems of the current source and of the destination.
  TFileSystem SourceType = fsNotAvail;
  TFileSystem TargetType = fsNotAvail;
  // The one-hour rule in force: one hour within the tolerance counts as
  // equal (IgnoresHour of the task's allowance and the file systems).
  bool IgnoreHour = false;
  // The run may ask the user (its interaction mode is iaPrompt or
  // iaErrorPrompt).
  bool MayAsk = false;
  // The FTP client of an FTP destination (made by CheckDestination) and the
  // server directory of the destination; the certificates it may use.
  std::unique_ptr<TExtFtp> FTP;
  QString FtpBaseDir;
  TCertInfos FtpCerts = DefaultFtpCerts();
  static TCertInfos DefaultFtpCerts();
  // "<folder>=<replacement folder>": sources below the folder are read from
  // the replacement ("repldrive:", or a snapshot); empty otherwise.
  QString ReplSourceDrv;
  // Where the snapshot in use reads a source path (null: no snapshot; then
  // ReplSourceDrv applies).
  std::function<QString(const QString &)> SnapshotPath;
  // The folders that hold the snapshots in use (on the volumes they copy).
  QStringList SnapshotStores;
  // The path a source file or folder is read from.
  QString ReadPathOf(const QString &Path) const;
  // Sources of a zip archive that wait for it to be complete before they
  // are deleted ("delete source files after backup" with a zip method).
  QStringList PendingSourceDeletes;

  // The attribute notes (TAttributeNotes) of an entry's source tree and of
  // its destination tree (none where Dest is empty: no local folders), read
  // from the archive-state store before the entry's walk; kept there after
  // it (Complete: the walk came through the whole entry).
  void BeginAttributeNotes(const QString &Src, const QString &Dest);
  void EndAttributeNotes(bool Complete);
  // Flushes the folders in which copies replaced older ones to the disk, so
  // that the new names survive a power cut: once per folder at the end of
  // an entry, not after every rename (each flush waited for the disk on the
  // run's own thread). Until then a power cut leaves a folder with the old
  // copy or the new one under each name, never neither: the new copy's data
  // is on the disk before it takes the name. Only then are the archive bits
  // of those copies' sources reset (ResetAfterFolderSync). Counters: where
  // given, a folder that cannot be flushed is a failure of the run there,
  // and the resets' failures count in the run (null once its counters may
  // be gone).
  void SyncReplacedFolders(TBackupCounters *Counters);
  // Hands the flush of the destination folder Folder (no trailing "/") to
  // the thread that flushes while the walk goes on, where copies replaced
  // older ones in it: its copies are all done.
  void FlushReplacedFolder(const QString &Folder);

  // The run ends as soon as it finds this set: the user cancelled, a
  // time-out decision, a full destination, a lost connection.
  bool Stopped() const { return FStopped; }
  void SetStopped() { FStopped = true; }
  // MainExitCode's rule: the code replaces any earlier one.
  void SetExitCode(TExitCode Code) { ExitCode = Code; }
  // The AES key mode of the run: 1 AES-128, 3 AES-256 ("Automatic": by the
  // length of ActPwd).
  qint32 SelectedKeyMode() const;
  // The run's today (start of StartTime's day, or of Now()).
  QDate Today() const;

  // ---- Waiting for workers --------------------------------------------------------
  // The worker in flight. StartCopy makes it; the waits end it.
  TCopyThread *CopyThread() const { return FCopyThread.get(); }
  // Hands a started worker to the job (StartCopy does this itself; tests
  // hand their own workers).
  void SetCopyThread(std::unique_ptr<TCopyThread> Thread);
  // Waits for CopyThread: its result code, its system text (ErrMsg, empty
  // on success) and its ratio. A worker without progress for the task's
  // time-out (CopyTimeout seconds; 0 none) is told to stop and left to end
  // on its own: the result is then 273 with an empty ErrMsg. A paused worker
  // never times out. RenamedOver (when given): whether the worker renamed
  // its copy over the old one itself.
  int WaitForCopyThread(QString &ErrMsg, int &Ratio, bool *RenamedOver = nullptr);
  // Starts the FTP transfer thread in CopyThread (made by the caller, not
  // started) and waits for it as for a local copy: its result (285 after
  // the time-out), the client's error text and the size it moved.
  int WaitForFtpThread(int &ErrCode, QString &ErrMsg, qint64 &Size);
  // The progress handler of copy workers and archives.
  void CopyProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit);
  // No progress for longer than the time-out (the archives' time-out test).
  bool CopyTimedOut();
  // The requests of Control() acted upon: pause, resume and cancel reach
  // the worker and the archive in flight.
  void HandleRequests();
  // Between files: blocks while the user has paused the job.
  void WaitWhilePaused();
  void WMUserPause(bool Pause);
  void WMUserCancel(bool All);
  // Last measured speed in bytes per second.
  qint64 CopySpeed() const { return FCopySpeed; }

  // ---- Failures -----------------------------------------------------------------------
  // One failure of the run, the one way it is told: its error line, with
  // the log's arguments (TTaskLog::WriteErrorToLog; the log's summary of
  // errors and the mail report take it from there), and one more error in
  // Counters, which the status, the exit code and the mail report read.
  // Without log arguments the step that failed has written the line.
  template <typename... TLogArgs>
  void ReportFailure(TBackupCounters &Counters, const TLogArgs &...LogArgs) {
    ::ReportFailure(Log, Counters.ErrCount, LogArgs...);
  }

  // ---- File primitives --------------------------------------------------------------
  // Held, where given: the names are taken in the folders it holds.
  bool FileDelete(const QString &Dir, const QString &Filename, THeldFolders *Held = nullptr);
  bool FileDelete(const QString &Filename) { return FileDelete(QString(), Filename); }
  // Renames with the attributes of OldName unless the task copies no
  // attributes: 0, or a positive error (a failure of Counters: the rename
  // has logged it), or the negated error of the attributes alone (a
  // warning of Counters).
  int FileRename(const QString &Dir, const QString &OldName, const QString &NewName,
                 TBackupCounters &Counters, THeldFolders *Held = nullptr);
  // Moves (never replacing an existing NewName), up to five attempts; Attr
  // -1 leaves the attributes alone. Mode is the log level of a failure.
  int RenameWithRetry(const QString &Dir, const QString &OldName, const QString &NewName,
                      QString &ErrMsg, qint32 Mode, int Attr, THeldFolders *Held = nullptr);
  // Made, when given, tells whether the folder had to be made.
  bool CreateDestDirectory(const QString &Dir, const QString &GMsg, bool IsSubDir,
                           bool *Made = nullptr);
  bool CreateDestDirectory(const QString &Dir, bool IsSubDir, bool *Made = nullptr) {
    return CreateDestDirectory(Dir, QStringLiteral("B"), IsSubDir, Made);
  }
  // Logs and counts the folder Dir the run made; Made, when given, says so.
  void NoteDestFolderMade(const QString &Dir, bool IsSubDir, bool *Made);
  // Ctx's destination folder, made where missing (CreateDestDirectory) and
  // held in Ctx.DestHandle as FDestChain opens it from the task's
  // destination. False where it cannot be made, or where a folder of its
  // path below the destination is a symbolic link: nothing is written
  // through that (logged; the caller counts the error, the folder's files
  // stay out).
  bool MakeDestFolder(TDirContext &Ctx, bool *Made = nullptr);
  // The same for any folder below the destination (a folder of security
  // copies), held in Held.
  bool MakeDestFolder(const QString &Folder, std::shared_ptr<const DirectoryHandle> &Held,
                      bool *Made = nullptr);
  // Whether Folder's path still names the folder Held holds (no link, no
  // other folder put in its place by another process meanwhile). Seen, when
  // given, gets the status of what the path names (the folder's own, when
  // true).
  static bool StillHeld(const DirectoryHandle &Held, const QString &Folder,
                        FileStat *Seen = nullptr);
  // Deletes the file Path where it is (0 also when there is none): relative
  // to Held, its folder as the walk opened it, where given.
  static int DeleteLeftover(const DirectoryHandle *Held, const QString &Path);
  // 0, 2 when the item is missing (without Force), or the Windows error.
  // Known: the item's status (links not followed) when the caller has it;
  // Made: the run has just made that item (its attributes are those of its
  // status alone). Notes: the attribute notes of the item's tree, for its
  // look (Known given).
  // Held, where given: FileName is written through a descriptor opened in
  // the folder it holds (with Force).
  int SetFileAttributes(const QString &FileName, quint32 Attr, bool Force, const QString &GMsg,
                        const FileStat *Known = nullptr, bool Made = false,
                        TAttributeNotes *Notes = nullptr, THeldFolders *Held = nullptr);
  // Uploads an archive with its segments into DestDir on the server (the
  // segments first, each under a temporary name until it is complete and
  // verified); 0 or the result of the first part that failed.
  int UploadZipArchive(const QString &Archive, const QString &DestDir, const QString &DestName,
                       qint32 &Count, qint64 &Size, bool DeleteLocal);
  static QString ZipSizeText(qint32 Count, qint64 Size);
  // Replaces Final (and its segments) by Temp's, Final's surplus segments
  // removed; 0 or the Windows error.
  int ReplaceSplitZip(const QString &Temp, const QString &Final);

  // ---- Security copies -----------------------------------------------------------------
  // The folder of the security copies of a file in DDir (trailing "/").
  QString SecurityCopyDir(const QString &DDir, const QString &DestBase) const;
  // Makes the old EName of P a security copy (numbered with history
  // copies): a second name of the file (a copy where the destination has no
  // such links), so that EName holds the old copy until the new one is
  // renamed over it; with KeepName false EName is moved there (a form of
  // the file that goes). True when the security copy stands.
  bool MakeSecurityCopy(const TCopyProps &P, const QString &DestBase, TBackupCounters &Counters,
                        bool KeepName = true);
  // The other packed forms of P's file once its copy stands, as its
  // decision says: deleted, or made security copies of their form.
  void RemoveOtherForms(const TCopyProps &P, const QString &DestBase, TBackupCounters &Counters);
  // Deletes the expired security copies of an unchanged file.
  void RemoveOldSecurityCopies(const QString &DestDir, const QString &DestBase,
                               const QString &DName, const QString &EName);

  // ---- Link files -------------------------------------------------------------------------
  // Records a linked folder whose own copy would be DestDir.
  void WriteLinkFile(const QString &DestDir, const QString &Target, TReparseType Kind);
  void WriteFtpLinkFile(const QString &DestDir, const QString &Target, TReparseType Kind);

  // ---- Copying one file ------------------------------------------------------------------
  TCopyOptions LocalCopyOptions(const TCopyProps &P) const;
  // Starts the copy of P: ahead on the job's own threads when AheadIn
  // names the context of its folder (see MayCopyAhead), else as the one
  // copy in flight (CopyThread). NewIn, for a copy where nothing is, is
  // its folder held open (the worker shares it). P is kept with the copy
  // (a caller done with its own hands it over).
  void StartCopy(TCopyProps P, TDirContext *AheadIn = nullptr,
                 const TNewCopiesFolder *NewIn = nullptr);
  // Whether the copy of P may run ahead of the copies before it: between
  // local file systems, with nothing the copies share (the encryption
  // object, the speed limit) and nothing that needs them one at a time (the
  // detailed log, which tells each copy's steps as they happen; security
  // copies, which change names in the destination while they are made).
  bool MayCopyAhead(const TCopyProps &P) const;
  // Copies started ahead and not finished yet.
  qsizetype CopiesInFlight() const { return qsizetype(FAhead.Size()); }
  // The folders whose listing and lookups the walk took from the threads
  // that look folders up ahead.
  qint32 FoldersTakenAhead() const { return FFoldersTakenAhead; }
  TCopyVerdict FinishCopy(TDirContext &Ctx);
  // Applies P.Decision once the new copy stands complete under P.TName, in
  // the order that keeps data: the old copy gets its security copy (a
  // second name) and the new one is renamed over it, or stays beside it
  // under a "-dup" name; the other forms go only once the new copy has its
  // name. Result: the worker's; gives the copy's. ApplyOptions false: the
  // new copy has no name of its own.
  int PlaceCopy(TDirContext &Ctx, TCopyProps &P, int Result, bool &ApplyOptions);
  // Counts, logs and answers a verdict (a new medium: copy again).
  TCopyNext ProcessCopyResult(TDirContext &Ctx, TCopyVerdict Result);
  // Its steps: a full destination (stop, or a new medium), a copy, and a
  // copy routine's warning, error or stop.
  TCopyNext DestinationFull(TDirContext &Ctx);
  bool RecordCopied(TDirContext &Ctx);  // true: the source's archive bit was reset
  // Resets the archive bit of the copied source SName (when it reads as
  // set); false, with the failure reported in Counters (if any), when it
  // cannot be.
  bool ResetSourceArchiveBit(TBackupCounters *Counters, const QString &SName);
  // Whether the copy Name took the name of an older one in a folder not
  // flushed yet (SyncReplacedFolders).
  bool AwaitsFolderSync(const QString &Name) const;
  // Resets the archive bit of the source SName, whose copy Name awaits its
  // folder's flush, once the flush is done, if the source still is as Stat
  // (it was when it was copied).
  void ResetAfterFolderSync(TBackupCounters &Counters, const QString &SName, const QString &Name,
                            const FileStat &Stat);
  void RecordCopyCode(TDirContext &Ctx, TCopyVerdict Result);
  // A stopped walk leaves no archive of its folder (ArchivePerDirectory):
  // the one being written goes, and the deletions of its sources with it.
  void AbandonDirectoryZip(const TDirContext &Ctx);
  // The walk stops among the files of a folder: the copy in flight and the
  // folder's archive are dropped.
  void AbandonFolderFiles(const TDirContext &Ctx);
  QString OptionLetters(bool Compress, bool Encrypt) const;
  void UpdateTotalProgress(const TBackupCounters &Counters);
  const TCopyProps &CopyProps() const { return FCopyProps; }

  // ---- Per-directory backup -----------------------------------------------------------------
  // Backs up one directory of Frame.Entry and everything below it, counting
  // into Frame.Counters (both set). The run sets CurDir to DestBase first.
  // Returns when the job is stopped.
  void BackupDirectory(const TDirFrame &Frame);
  // Deletes the sources that waited for their archive (PendingSourceDeletes)
  // once it is complete and in place; with ArchiveOk false only forgets them.
  void DeletePendingSources(bool ArchiveOk, bool Prompt, TBackupCounters &Counters);

  // ---- Source and destination checks ----------------------------------------------------------
  // Finds the current path of an entry's source (by volume label, drive
  // class or network connection): 0, 15 (drive not available), 1246 (the
  // user chose to skip a missing volume), 1223 (cancel), or the error of the
  // network connection. Dir gets a trailing "/".
  qint32 ResolveSourceDir(const QString &SPath, const QString &VName, bool Prompt, QString &Dir,
                          QString &Drive, QString &Rel);
  // The checks of the destination before a run. BaseDest is the destination
  // text with its placeholders expanded, BuDir the "/backupdir:" value,
  // FirstSource the first entry's source path. On success BaseDir and
  // TargetType are set. Stop: a medium prompt was cancelled.
  bool CheckDestination(const QString &BaseDest, const QString &BuDir, const QString &FirstSource,
                        bool MayPrompt, qint32 DisplayDelay, bool &Stop, QString &ErrorText);
  bool TestDestinationWrite(const QString &Path, const QString &FirstSource) const;
  // The FTP part of CheckDestination: connects, enters (and makes) the
  // task's server directory with BuDir below it; FtpBaseDir and BaseDir
  // (its URL) on success.
  bool CheckFtpDestination(const QString &BuDir, QString &ErrorText);

  // ---- Synchronisation (BackupJobSync.cpp) ---------------------------------------------
  // Whether a run of Task synchronises (the run's flag Sync): a sync mode
  // that synchronises, no clearing, and a SyncLayout (separate files; one
  // folder only with at most one entry). The one answer for the run.
  static bool SyncEnabled(const TBackupTaskModel &Task);
  // Whether a run of Task writes an archive that no file went into (for an
  // archive per folder: the one of an entry's source folder, EntryRoot):
  // it then replaces the archive there before. The one answer for the run
  // and its simulation.
  static bool WritesEmptyArchive(const TBackupTaskModel &Task, bool EntryRoot);
  // The synchronisation step of one entry: SourceDir its resolved source,
  // DestDir its destination directory (FTP: the client's current directory
  // is the entry's server directory, DestDir its path for the texts). A
  // source that is missing, unreadable or not mounted deletes nothing and
  // counts an error in Counters. Sets the entry's SyncCount, adds to
  // SyncDeleted; false (and SyncErrors set) when the step met errors.
  bool SyncLocalEntry(TExtensionList &Entry, const QString &SourceDir, const QString &DestDir,
                      TBackupCounters &Counters);
  bool SyncFtpEntry(TExtensionList &Entry, const QString &SourceDir, const QString &DestDir,
                    TBackupCounters &Counters);
  // Adds to Entry.SyncCount the destination files a local walk will examine.
  void CountSyncFiles(const QString &SourceDir, const QString &DestDir, const QString &SubDir,
                      TExtensionList &Entry);
  // The walks of one level (SubDir below both roots) and everything below
  // it; the step calls them with an empty SubDir and Selected false. True
  // when no error occurred.
  bool SyncDestDir(const QString &SourceDir, const QString &DestDir, const QString &SubDir,
                   bool Selected, qint32 &Deleted, qint32 &Examined, TExtensionList &Entry);
  bool SyncFtpDir(const QString &SourceDir, const QString &DestDir, const QString &SubDir,
                  const QString &ServerDir, bool Selected, qint32 &Deleted, qint32 &Examined,
                  TExtensionList &Entry);
  qint32 SyncDeleted = 0;
  bool SyncErrors = false;
  // "No files deleted", "1 file deleted", "%u files deleted".
  static QString DeletedFilesText(qint32 Count);
  // A line for the run's mail report (TMailReport::AddToMail); null: none.
  std::function<void(const QString &)> AddToMail;

  // ---- Clearing the destination (BackupJobClear.cpp) -------------------------------------
  // Deletes every file below Dir/SubDir (Dir when SubDir is empty), then the
  // folders this emptied; the top folder only with DelRoot or a SubDir.
  // Symbolic links are removed as links, never followed. Count grows by the
  // files deleted; each file that could not be is a failure in Failures
  // (ReportFailure). GMsg is the group of the error lines, WriteLog whether
  // lines are written at all; Total and Offset drive the progress. True when
  // everything went or Dir does not exist.
  bool DeleteDirFiles(const QString &Dir, const QString &SubDir, const QString &GMsg, bool DelRoot,
                      bool WriteLog, qint32 Total, qint32 Offset, qint32 &Count,
                      TBackupCounters &Failures);
  bool DeleteDirFiles(const QString &Dir, const QString &SubDir, const QString &GMsg, bool DelRoot,
                      bool WriteLog, qint32 &Count);
  // No entry before Index has its source at or below SourceDir.
  bool IsOverlapFree(const QString &SourceDir, qint32 Index) const;
  // The time of the last full backup in the destination (the time-stamp
  // file of BaseDir, or of the FTP client's directory), into LastFullTime.
  void ReadLastFullTime();
  QDateTime LastFullTime;
  // Archive-bit tasks clear once a day: the day of StartTime is later than
  // that of LastFullTime (none counts as long ago).
  bool ClearDueToday() const;
  // Why nothing may be deleted in Dir, a folder of the destination this
  // job writes (BaseDir): the guard of DeletionGuard.h on BaseDir and on
  // Dir, with the task's sources and SourceDir (may be empty). Empty when
  // the deletion may go on.
  QString DestDeletionRefusal(const QString &Dir, const QString &SourceDir) const;
  // Gives the destination folder Dest (DestStat: its status, links not
  // followed) the permission bits of the source folder Src it mirrors, or
  // with "Copy file permissions" its permissions: made 0700, it is never
  // more open than its source.
  void GiveFolderSourceMode(const QString &Dest, const QString &Src, const FileStat &DestStat,
                            const TFolderFds &Fds = {});
  // The permission copy of GiveFolderSourceMode where the attribute notes
  // know the folders: true when Dest has Src's permissions (nothing to do,
  // by the notes and the looks), or when it copied them itself.
  bool FolderHasSourcePermissions(const QString &Dest, const QString &Src, const FileStat &DestStat,
                                  const TFolderFds &Fds);
  // Whether a destination folder whose status is DestStat has the times
  // Times would give it: its last-write time (the access time moves with
  // every listing of the folder: no reason to write). Times ahead of now
  // are set to now, and so always written.
  static bool FolderHasTimes(const FileStat &DestStat, const TFileTimestamps &Times);
  // The clearing step of entry Index before its copy (Task.ClearDest):
  // empties DestDir (FTP: the client's current directory). Refused with a
  // message, deleting nothing, for an overlapping entry and for a folder
  // that DestDeletionRefusal refuses; false then and on errors.
  bool ClearDestination(qint32 Index, const QString &SourceDir, const QString &DestDir,
                        TBackupCounters &Counters);
  qint32 DeletedCount = 0;
  // Folders the run made or removed in a destination, or gave other times:
  // with the copies and deletions they tell whether the run changed it.
  qint32 FolderChanges = 0;

  // ---- Time-stamp file and cycles ------------------------------------------------------------
  // "/mode:" (1 full, 2 differential, 3 incremental) after the destination
  // checks.
  void ApplySpecialMode(qint32 SpecMode);
  // The folder and settings of a cycle step (Schedule with StepMode >= 1)
  // after the destination checks: BaseDir gets the cycle folder, which is
  // created; false when it cannot be. CycleText receives the step's text.
  bool ApplyCycle(const TSchedule &Schedule, qint32 BackupKind, QString &CycleText);
  // The time-stamp file after the loop (local destinations). DestText is
  // the task's destination text (for its placeholders); LastDestIsBase:
  // the last entry's destination directory was BaseDir itself; Changed: the
  // run copied, deleted, made or removed something there.
  void FinishTimeStamp(bool Alternating, const QString &DestText, bool LastDestIsBase,
                       bool Changed);
  // The time-stamp file in the FTP client's current directory.
  void WriteFtpTimeStamp(const QDateTime &Value);
  // An upload goes into the FTP client's current directory.
  void NoteFtpUpload();
  // At the end of a run: the part files of ours (".NAME.cvpart-*", an
  // upload that a kill broke off) go from every folder this run uploaded
  // to and did not list (a listing removes them). The client ends in
  // FtpBaseDir.
  void SweepFtpPartFiles();
  QDateTime ReadFtpTimeStamp();

 private:
  // The walk of one folder (BackupDirectory), phase by phase.
  class TDirWalk;
  enum TExamineResult { erNext, erEndScan, erEndDirectory };
  // Milliseconds of a monotonic clock.
  qint64 Tick() const { return FClock.elapsed(); }
  // The pause between two attempts on a busy file or folder.
  unsigned long RetryPause() const;
  void ShowElapsed();
  void WriteStatus(const TBackupCounters &Counters);
  // The part of Path below Base for log lines.
  static QString Rel(const QString &Base, const QString &Path);
  // Moves Temp over Final in one step (the old file stays until then); the
  // folder's new entry goes to the disk with SyncReplacedFolders.
  // Held: the folder of both, as the walk opened it: the names are taken
  // relative to it (never through a link swapped in on their paths).
  int ReplaceWithRetry(const QString &Dir, const QString &Temp, const QString &Final,
                       const std::shared_ptr<const DirectoryHandle> &Held = {});
  // Notes that Temp took Final's place (its folder awaits the flush): in
  // Held, the folder the rename went through, where given.
  void NoteReplaced(const QString &Dir, const QString &Temp, const QString &Final,
                    const std::shared_ptr<const DirectoryHandle> &Held);
  // Flushes the folder entries of the folder Folder to the disk: a name
  // given by a rename survives a power cut. 0 or the Windows error;
  // FollowLink false: a link in its place is not flushed (an error), nor
  // the folder it stands for.
  static int SyncFolder(const QString &Folder, bool FollowLink = true);
  // The same of the folder Held holds, or by Folder's path where none is
  // given (a folder the walk does not hold), never through a link there.
  static int SyncFolder(const DirectoryHandle *Held, const QString &Folder);
  // Part of the rate limit: holds the worker until the step's bytes fit.
  void Throttle(qint64 StartTick);
  void EndAbandonedWorkers(int WaitMs);
  // The loop of both waits: true when the worker timed out.
  bool WaitLoop(TCopyThread *Worker);
  // Per-file decision of a directory's file scan: the file's selection,
  // then by the destination one of the steps below. SName: the file's
  // path (the source folder's joined with Item's name).
  TExamineResult ExamineFile(TDirContext &Ctx, const TDirItem &Item, const QString &SName,
                             const QHash<QString, ArchiveRecord> *Records);
  // Into the zip archive being written, as EntryName (ItemName: the listed name).
  TExamineResult AddFileToZip(TDirContext &Ctx, TCopyProps &P, const QString &EntryName,
                              const QString &ItemName);
  // A local or network folder: looks the copy up, decides (DecideLocalFile),
  // and copies (CopyLocalFile) or keeps it (KeepLocalFile).
  TExamineResult ExamineLocalFile(TDirContext &Ctx, TCopyProps &P, const QString &Name,
                                  const TFileAhead *Ahead);
  TExamineResult CopyLocalFile(TDirContext &Ctx, TCopyProps &P, const TLocalCopy &F,
                               const TCopyDecision &D);
  void KeepLocalFile(TDirContext &Ctx, TCopyProps &P, const TLocalCopy &F, const TCopyDecision &D);
  // The name of a file's copy in a local destination folder (case,
  // characters and the extension of its packing as the task says).
  QString LocalCopyName(const QString &Name) const;
  // Starts looking the files of Items up ahead on another thread (their
  // sources' attributes, their copies in the destination folder) into
  // Ahead, where that is worth it; whether it started.
  bool StartLookahead(TDirContext &Ctx, const std::vector<TDirItem> &Items,
                      const QHash<QString, ArchiveRecord> *Records, std::vector<TFileAhead> &Ahead);
  // Whether the walk lists and looks up the folders it enters next ahead
  // (TFolderAhead): between local folders, without links entered, where a
  // processor is free for it.
  bool MayLookFoldersAhead() const;
  // Hands the subfolders of Items that the walk will enter to the threads
  // that look them up ahead (Key: the folder's place in the walk): Folders
  // gets one entry per subfolder, in the order of Items; the batch's id, 0
  // when none was pushed.
  quint64 PushFoldersAhead(const TDirContext &Ctx, const TWalkKey &Key,
                           const std::vector<TDirItem> &Items, bool ChildSelected,
                           std::vector<std::unique_ptr<TFolderAhead>> &Folders);
  // Every copy in flight finished and processed, in order (repeated after a
  // change of medium); false when the directory must stop.
  bool FinishPendingCopy(TDirContext &Ctx);
  // The copy in CopyThread finished and processed.
  bool FinishCurrentCopy(TDirContext &Ctx);
  // The oldest of the copies ahead (or folder end) finished, in its
  // folder's context; FinishAhead does it for one taken from the queue.
  bool FinishOldestAhead();
  struct TCopyAhead;
  bool FinishAhead(TCopyAhead A);
  std::shared_ptr<TCopyFolder> MakeCopyFolder(TDirContext &Ctx) const;
  // The steps of TFolderEnd: the source folder's archive bit (KeptArchiveBit:
  // a file in it kept its bit), then the rest.
  void EndSourceFolder(const TFolderEnd &End, bool KeptArchiveBit);
  void EndDestFolder(const TFolderEnd &End);
  // The archive state of a folder found swapped or moved away at its end.
  void ForgetCopiesOfSwappedFolder(const TFolderEnd &End);
  // Whether Ctx's destination folder holds only what this run has written
  // (it made the folder, on the medium in use).
  bool MadeByRun(const TDirContext &Ctx) const {
    return Ctx.DestMadeByRun && Ctx.DestMedium == FMediumChanges;
  }
  // Before the copy of a file to EName starts (Replaces: over a file there,
  // through a temporary name beside it): the copy in flight is finished, and
  // of those started ahead as many as the window needs, or all of them when
  // one of them writes one of those names or when the next copy goes alone
  // (Ahead false). False when the directory must stop.
  bool MakeRoomForCopy(TDirContext &Ctx, const QString &EName, bool Replaces, bool Ahead);
  // After a stop: the copies in flight end (they were told to); those that
  // were complete are finished and processed, the others dropped.
  void DropCopyInFlight();
  void FinishDirectoryZip(TDirContext &Ctx);
  void SetParentDirTimes(const TDirContext &Ctx);
  // Dest gets Src's times (a parent of a new folder, by SetParentDirTimes).
  void SetDirTimesFromSource(const QString &Src, const QString &Dest);
  // Opens Ctx.NewCopies for copies such as P (the folder stays closed when
  // it cannot be opened: the copies then go by their paths).
  void OpenNewCopiesFolder(TDirContext &Ctx, const TCopyProps &P);
  // Ctx.SrcCopies, taken when the walk holds the source folder (null else).
  static std::shared_ptr<const DirectoryHandle> SourceCopiesFolder(TDirContext &Ctx);
  // The walk never backs up the destination of this backup.
  void ProtectDestination(const TDirContext &Ctx);
  // Status: the folder's entry as its listing gave it (links not followed).
  bool IsProtectedDir(const QString &Dir, const FileStat &Status) const;
  bool IsProtectedFile(const QString &Path) const;
  bool ApplyFtpCycleFolder(const QString &Folder);
  // The FTP steps of the per-directory backup and of one file.
  bool EnterFtpDirectory(TDirContext &Ctx);
  void LeaveFtpDirectory(TDirContext &Ctx);
  // Lists the current FTP directory Dir. A failed listing reconnects into
  // Dir and lists again while the task's time-outs last (each try takes
  // one); false when the server stays out of reach. Part files of uploads
  // that broke off in an earlier run are removed from it.
  bool ListFtpDirectory(const QString &Dir);
  QSet<QString> FFtpUploadFolders, FFtpListedFolders;
  TExamineResult ExamineFtpFile(TDirContext &Ctx, TCopyProps &P, const QString &DName,
                                const QString &Rel, bool Compress, bool Zip, bool Encrypt);
  TCopyVerdict FtpUpload(TDirContext &Ctx, TCopyProps &P);
  // Moves the old copy P.EName to its security-copy name (Target, relative
  // to the current folder) right before the new one takes its name: a
  // server has no second name for a file. False when the old copy stayed.
  bool MakeFtpSecurityCopy(const TCopyProps &P, TBackupCounters &Counters, QString &Target);
  // ---- Synchronisation and clearing -----------------------------------------------------
  // Step B.1 of both steps: the source is there, mounted and readable;
  // otherwise the error is reported and counted (nothing is deleted).
  bool SyncSourceReady(const QString &SourceDir, TBackupCounters &Counters);
  // The error line "Synchronize - <Dir not found / not accessible>"; its text.
  QString WriteSyncDirError(const QString &Dir, qint32 Error);
  bool SyncSourceLevelReadable(const QString &SrcLevel);
  // The source root still is the folder the step began with (same device,
  // inode and mount): a source unmounted or replaced during the walk is not.
  bool SyncSourceUnchanged(const QString &SourceDir) const;
  void SyncStepStart(const QString &DestText);
  void SyncStepEnd(bool Ok, qint32 DeletedBefore);
  void ShowSyncDeleted(qint32 Deleted);
  void WriteSyncLine(const QString &Line);
  // The decision on one destination file of a walk (with the progress and
  // the log line of a file that stays): true when it is to go. Shown names
  // it in the log.
  bool SyncFileGoes(const TExtensionList &Entry, const TSyncRules &Rules, const QString &SrcLevel,
                    const QString &Name, const QString &Shown, bool Top, qint32 Examined,
                    TSyncName &Mapped);
  // Local walk: removing a directory, renaming a file into a synchronisation
  // copy, deleting a file, and the security copies of a deleted file.
  bool DeleteDestDir(const QString &DestDir, const QString &SubDir, const QString &Name,
                     qint32 &Deleted, qint32 &Examined);
  bool RenameToSyncCopy(const QString &DestDir, const QString &SubDir, const QString &Name,
                        const TSyncName &Mapped, bool &MovedOut, bool &Skipped, qint32 &Deleted);
  bool DeleteSyncFile(const QString &DestDir, const QString &SubDir, const QString &Name,
                      const TSyncName &Mapped, qint32 &Deleted);
  // SyncFtpDir, telling whether the folder still holds subfolders after it.
  bool SyncFtpLevel(const QString &SourceDir, const QString &DestDir, const QString &SubDir,
                    const QString &ServerDir, bool Selected, qint32 &Deleted, qint32 &Examined,
                    TExtensionList &Entry, bool &HasSubDirs);
  // The files of the server directory a level stands in (FTP->FileList(),
  // listed): each one without its source goes (deleted, or renamed into a
  // synchronisation copy). LevelExamined and LevelRemoved count the level's
  // files; false when one of them could not go.
  bool SyncFtpFiles(const TExtensionList &Entry, const QString &SrcLevel, const QString &SubText,
                    bool Top, qint32 &Deleted, qint32 &Examined, qint32 &LevelExamined,
                    qint32 &LevelRemoved);
  // Removed: the folder is gone (a folder of security copies stays).
  bool DeleteFtpDestDir(const QString &SubDir, const QString &Name, qint32 &Deleted,
                        qint32 &Examined, bool &Removed);
  bool RenameFtpSyncCopy(const QString &SubDir, const QString &Name, const TSyncName &Mapped,
                         bool &Skipped, qint32 &Deleted);
  // The identity of the source root of the step in progress.
  // (A folder made anew where the old one was may get its inode number: its
  // birth time tells them apart where the file system keeps one.)
  quint64 FSyncSourceDev = 0, FSyncSourceIno = 0, FSyncSourceMount = 0;
  bool FSyncSourceBorn = false;
  FILETIME FSyncSourceBirth{};

  // Uploads Local as Name into the client's directory by a transfer
  // thread (Options: coCompress, coZipCompress; Enc for encrypted forms),
  // and compares it by another one; copy result codes.
  int UploadByThread(const QString &Local, const QString &Name, TEncryption *Enc,
                     TCopyOptions Options, QString &ErrMsg, qint64 &Size);
  int CompareByThread(const QString &Name, const QString &Local, qint64 Size, TEncryption *Enc,
                      bool Compress, bool Zip, QString &ErrMsg);

  std::unique_ptr<TRunControl> FOwnControl;
  TRunControl *FControl;
  bool FStopped = false;
  QElapsedTimer FClock;

  // Waiting for workers. The job's own thread (never a GUI thread) copies a
  // small file on local disks itself: handing it to a worker and waiting
  // for it would cost more than the copy (TInlineSmallWork).
  TInlineSmallWork FSmallWork;
  std::unique_ptr<TCopyThread> FCopyThread;
  std::vector<std::unique_ptr<TCopyThread>> FAbandoned;
  bool FWaiting = false;
  bool FUserPaused = false;
  qint32 FCancelSeen = 0;
  qint64 FLastProgress = 0;  // tick of the last progress report (the watchdog's count)
  qint64 FLastSpeedShown = 0;
  qint64 FSize = 0;  // total of the current step
  qint64 FLastTick = 0, FLastCount = 0;
  qint64 FCopySpeed = 0, FCopyVol = 0, FCopyTime = 0, FSuspTime = 0;
  qint64 FSavedSuspTime = 0;
  // The rate limit: start of the current step, its bytes, its pauses.
  qint64 FRateStart = 0, FRateBytes = 0, FRatePaused = 0;

  TCopyProps FCopyProps;
  // Copies started ahead, in the order of their files (the oldest first),
  // each with the count of medium changes when it started: a copy started
  // before a change that found the old medium full is made again on the new
  // one without asking again.
  // A folder's end waits in the same queue behind its copies (End set, no
  // Thread).
  struct TCopyAhead {
    TCopyProps Props;
    std::unique_ptr<TCopyThread> Thread;
    qint32 Medium = 0;
    std::shared_ptr<TCopyFolder> Folder;
    std::unique_ptr<TFolderEnd> End;
  };
  TCopyPipeline<TCopyAhead> FAhead;
  qint32 FMediumChanges = 0;
  qint32 FCopyMedium = 0;  // of the copy in FCopyThread
  // Settings.TempDir as the copies take it, looked at once per job.
  QString FCopyTempDir;
  // The files of a directory looked up ahead.
  std::unique_ptr<TLookahead> FLookahead;
  // The folders the walk enters next looked up ahead, and the one the
  // walk enters now (set by its parent for the call).
  std::unique_ptr<TWalkAhead> FWalkAhead;
  TEnteringFolder FEntering;
  qint32 FFoldersTakenAhead = 0;
  // What the threads need of the entry being walked (made with its first
  // batch).
  std::shared_ptr<const TFolderAheadSetup> FAheadSetup;
  // The folders of copies that replaced older ones, not flushed yet, by
  // path: the folders the renames went through (none: by path). A folder
  // swapped for a link meanwhile is flushed where the names were given,
  // never where its path leads now.
  QHash<QString, std::vector<std::shared_ptr<const DirectoryHandle>>> FReplacedFolders;
  // Those of them whose copies all stand, flushed meanwhile (see
  // FlushReplacedFolder), until SyncReplacedFolders takes the answers.
  std::unique_ptr<TFolderFlusher> FFlusher;
  QSet<QString> FFlushing;
  // The destination folders the walk is in, held open from the task's
  // destination down (MakeDestFolder).
  TDestFolderChain FDestChain;
  // The archive bits to reset once those folders are flushed: a power cut
  // before the flush can bring an old copy back under its name, and a
  // source whose bit was reset would then be skipped by every later
  // incremental or differential run.
  struct TPendingReset {
    QString Source, Folder;
    ArchiveRecord Copied;  // the source when it was copied
    TBackupCounters *Counters = nullptr;
  };
  std::vector<TPendingReset> FPendingResets;
  // The attribute notes of the entry being walked (null: none).
  std::shared_ptr<TAttributeNotes> FSrcNotes, FDestNotes;
  bool FFtpFallbackWarned = false;
  int FLastFtpRatio = -1;  // of the last FTP transfer thread
  // Folders (device, inode) and files of this backup that no walk may
  // back up.
  std::vector<std::pair<quint64, quint64>> FProtectedDirs;
  QStringList FProtectedFiles;
  // The folders the walk is inside (no loops through links).
  TWalkPath FWalkPath;
};

// The text encoding of the control connection of the last FTP session
// that a run of this program wrote into the FTP log ("CvFtp.log"): the
// log is shown in it: a TFtpEncoding, fe8Bit until a run has logged one.
// Any thread.
int LastFtpEncoding();
void SetLastFtpEncoding(int Encoding);

// The destination's own files of security copies, as the job's steps find
// and change them: looked at, deleted and renamed by the job in the folders
// Folders holds (opened below the run's destination, never through a
// link), its failures counted in Counters.
class TJobSecurityCopyFiles : public TSecurityCopyFiles {
 public:
  TJobSecurityCopyFiles(TBackupJob &AJob, TBackupCounters &ACounters)
      : Folders(AJob.BaseDir), Job(AJob), Counters(ACounters) {}
  bool Exists(const QString &Path) override;
  QDateTime Time(const QString &Path) override;
  bool Delete(const QString &Path) override;
  void Rename(const QString &From, const QString &To) override;

  THeldFolders Folders;

 protected:
  TBackupJob &Job;
  TBackupCounters &Counters;
};
