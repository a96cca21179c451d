#pragma once

// The state of one restore run and its steps (RestoreRun.cpp: checks, scan,
// decision, heads and status; RestoreFiles.cpp: restoring the listed files;
// RestoreSync.cpp: synchronisation). Private to the restore library.

#include "CopyPipeline.h"
#include "CvFileList.h"
#include "RestoreRun.h"
#include "RestoreScan.h"
#include "TaskLog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class TDestFolderCache;
class TEncryption;
class TZipRead;

class TRestoreRunner {
 public:
  TRestoreRunner(TRestoreTask &Task, const TRestoreRunContext &Context);
  ~TRestoreRunner();
  TRestoreRunner(const TRestoreRunner &) = delete;
  TRestoreRunner &operator=(const TRestoreRunner &) = delete;

  TRestoreRunResult RunLocal();
  TRestoreRunResult RunFtp(TExtFtp &Ftp);

  // ---- Run steps (RestoreRun.cpp) -----------------------------------------------------
  bool Quiet() const;
  bool Prompt() const;
  qint32 Wait() const;
  // The progress display's Stop, a cancel request, or a cancelled password.
  bool Stopped() const;
  void Info(const QString &Text);
  void LogLine(qint32 Mode, const QString &Text);
  void MailLine(const QString &Text);
  void BothLines(const QString &Text);
  // A failure of one file or step: its error line (the arguments of
  // TTaskLog::WriteErrorToLog, none when the step wrote it) and one more
  // error in R.Errors (::ReportFailure).
  template <typename... TLogArgs>
  void ReportFailure(const TLogArgs &...LogArgs) {
    ::ReportFailure(*Log, R.Errors, LogArgs...);
  }
  QString TaskText() const;
  QString ModeText() const;
  void CheckFileSystemOptions(TFileSystem Fs);
  // From the decision to the mail, for both runs.
  TRestoreRunResult Finish(bool Ftp, TExtFtp *Client);
  // Its steps: whether the listed files are restored (Status and Failed
  // tell why not, or what failed), the heads of the log and the mail, and
  // the restore itself up to the final status (false: the destination
  // folder could not be made, nothing was begun).
  bool Decide(bool Ftp, QString &Status, bool &Failed);
  void WriteHeads(bool Ftp, TExtFtp *Client);
  bool RestoreListed(bool Ftp, TExtFtp *Client);
  void ClearDestination();
  bool ConnectForTransfer(TExtFtp &Ftp);
  void FinalStatus(bool Ftp);
  void SendMail();

  // ---- Restoring the files (RestoreFiles.cpp) ---------------------------------------
  // The walk of a local or network backup of any layout.
  void RestoreFiles();
  // Its step for the file entry at Index (ZipLayout: the backup is made of
  // zip archives); false when the run stops.
  bool RestoreLocalFile(int Index, bool ZipLayout);
  // The walk of an FTP backup; the client stands in the backup's start
  // directory (FtpRoot).
  void RestoreFtpFiles(TExtFtp &Ftp);
  // Starts Thread and waits for it, passing pause and cancel on (to the
  // copies started ahead too): its result, and its system text in ErrMsg.
  int RunWorker(TCopyThread &Thread, QString &ErrMsg);
  // The worker that restores the local backup file of E to Dest.
  std::unique_ptr<TCopyThread> NewRestoreThread(const TFileTransferInfo &E, const QString &Dest,
                                                bool Compressed, TEncryption *Enc);
  // Starts the restores of the next plain and packed local files after
  // Current on worker threads, so that a few files are restored at once;
  // their results are taken (and logged and counted) in the order of the
  // list. Encrypted files wait for their turn (passwords are asked in
  // order), and so does a file whose destination one started ahead has.
  void StartAhead(int Current);
  // The worker started ahead for entry Index, if any.
  std::unique_ptr<TCopyThread> TakeAhead(int Index);
  // After a stop: cancels the restores started ahead and waits for them; a
  // file one of them had completed is reported as restored, as it is there.
  void StopAhead();
  // Counts and logs the result of one file.
  void ResultOfFile(int Result, const TFileTransferInfo &E, const QString &Dest,
                    const QString &ErrMsg, bool Ftp);
  // A local run counts failed files among the restored ones and takes the
  // errors off when it shows them; an FTP run counts only the files that came.
  void ShowCounts(bool Ftp);
  qint32 RestoredCount(bool Ftp) const { return Ftp ? R.Restored : R.Restored - R.Errors; }
  // The password of encrypted files: the fixed one, or asked for (with a
  // Skip button). False: the file is skipped (Cancel also stops the run).
  bool TakePassword(const QString &Prompt, const QString &Source);
  // Makes the destination folder Dest below its target without following
  // links; false when it cannot be made there.
  bool MakeDir(const QString &Dest);
  // Hands Thread the folder of its destination Dest below the target Root,
  // opened (and made where missing) through the run's own chain of folders,
  // so that the workers share no folder cache and wait on no lock of it. A
  // folder that cannot be opened is left to the worker, which reports it.
  // In a folder the run made the worker neither looks at the name first nor
  // sweeps the folder for temporary files.
  void GiveDestFolder(TCopyThread &Thread, const QString &Dest, const QString &Root);
  // The folder pass at the end: permissions, attributes and times of the
  // folders the run restored (see RestoredFolder).
  void DirectoryPass();
  // Whether the directory entry at Index is a folder this run restored: one
  // it made, or one it restored files into. The folders above them that the
  // backup's layout only passes through (up to "/" for a restore to the
  // source directory) are the user's and keep what they have.
  bool RestoredFolder(int Index) const;
  void RestorePendingLinks();
  bool RestoreLink(const QByteArray &Content, const QString &Dest);
  // The target folder that Dest lies below.
  QString TargetRootOf(const QString &Dest) const;
  // The archive bit of the backup file Source where it is known without a
  // look at the file: set when the store holds no record in its folder
  // (asked once per folder, on the run's thread, not by each worker; in a
  // tree the store has noted as without records it answers at once).
  std::optional<bool> KnownArchiveOf(const QString &Source);
  void CopyProgress(TFileAction Action, qint64 Count);

  // ---- Synchronisation (RestoreSync.cpp) ----------------------------------------------
  // Deletes the destination files of each target that have no copy in the
  // backup.
  void Synchronize();
  // Lists the files of Dest/SubDir and below that have no copy in
  // Source/SubDir, in the folders that the backup holds (Held: a folder
  // above SubDir held files of its own); Count grows by each. A held folder
  // that no deletion may touch (DeletionGuard.h) sets SyncRefusal.
  void ScanSyncFiles(const QString &Source, const QString &Dest, const QString &SubDir, bool Held,
                     TFileTransferList &SyncList, qint32 &Count);
  // Removes the listed folders that the backup lacks once they are empty
  // (Root: the target they lie in, which the removals never leave).
  void RemoveEmptiedDirs(const QString &Root, const TFileTransferList &SyncList);

  // ---- State ---------------------------------------------------------------------------
  TRestoreTask &Task;
  const TRestoreRunContext &Ctx;
  TTaskLog *Log = nullptr;
  TMailReport *Mail = nullptr;
  TFileTransferList List;
  std::unique_ptr<TRestoreScan> Scan;
  TRestoreRunResult R;
  // Why the synchronisation or the clearing deleted nothing (exit code 2).
  QString SyncRefusal;

  QList<TRestoreTarget> Targets;
  qint32 DirCount = 0;
  QString SourceText;  // the backup location of the run
  // The scan's FTP connection was secured (the transfers connect anew).
  bool FtpTlsUsed = false;
  QString DestText;    // "to: <folder>" or "to source directory (<targets>)"
  QString TargetText;  // the targets, ", " between them
  QStringList FileSystemWarnings;
  bool KeepPermissions = false;
  bool KeepStreams = false;
  bool KeepSummary = false;
  QDateTime StartTime;
  QString LastStatusLine;
  QString SyncText;
  bool FtpConnectFailed = false;
  QString FtpRoot;  // the server's start directory, with "/"

  // The walk.
  std::unique_ptr<TEncryption> Decryption;
  std::unique_ptr<TZipRead> RZip;
  TCopyThread *Worker = nullptr;
  std::shared_ptr<TDestFolderCache> DestFolders;
  QString CopyTempDir;  // the staging folder of the copies, looked at once
  // The backup folder KnownArchiveOf asked the store about last, and whether
  // it holds no record.
  QString RecordsFolder;
  bool NoRecordsThere = false;
  struct TAhead {
    int Index = -1;
    QString Dest;
    std::unique_ptr<TCopyThread> Thread;
  };
  TCopyPipeline<TAhead> Ahead;
  int NextAhead = 0;
  struct TPendingLink {
    QByteArray Content;
    QString Dest;
  };
  QList<TPendingLink> PendingLinks;
  // The folders this run made, by MakeDir or on the way to a file's folder
  // (workers go ahead of the walk), and the folders on the way to MakeDir's
  // last one, held open for the next.
  QSet<QString> MadeDirs;
  std::unique_ptr<TDestFolderCache> MadeFolders;
  // The folders of the files, walked in the order the workers get them.
  std::unique_ptr<TDestFolderCache> FileFolders;
  qint64 FileSize = 0;
  qint64 LastCount = 0;
  qint64 LastTick = 0;
  qint64 CopySpeed = 0;
  QElapsedTimer Clock;
  qint32 Total = 0;
  bool StopAll = false;  // a password prompt was cancelled
  qint32 BufferSize = 0;
  qint32 FtpBufferSize = 0;
  QString TempDir;
};
