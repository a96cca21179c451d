#pragma once

// The steps of one backup run and the state they share (BackupRun.cpp: the
// frame; BackupRunEntries.cpp: the loop over the directory entries and the
// destination layout; BackupRunFinish.cpp: completion and result). Used only
// by RunBackup.

#include "BackupRun.h"
#include "ExternalPrograms.h"
#include "MailReport.h"

#include <QDateTime>
#include <QString>

#include <memory>

class TVssThread;

class TBackupRun {
 public:
  TBackupRun(TBackupTaskModel &Task, TTaskLog &Log, const TBackupRunContext &Context);
  ~TBackupRun();
  TBackupRun(const TBackupRun &) = delete;
  TBackupRun &operator=(const TBackupRun &) = delete;

  TBackupRunResult Run();

 private:
  // ---- The frame (BackupRun.cpp)
  bool CheckConfiguration();
  bool CheckDestinationText();
  // The encryption password; false: the run ends through the stop exit.
  bool TakePassword();
  void DecideBackupKind();
  void WriteHeaders();
  QStringList SettingsItems() const;
  QStringList OptionsItems() const;
  void WriteItemLine(const QString &Lead, const QStringList &Items);
  bool CheckTimeSlot();
  void OpenProgress();
  void RunProgramBefore();
  // The environment of the program before (Cancelled: a cancel request
  // counts) or after the backup.
  TExtProgEnv ProgramEnv(bool CancelCounts);
  // The archive written under ZipTemp takes the name ZipFinal; the sources
  // that wait for it are then deleted (or kept after a failed rename, which
  // is logged and counted). False: the rename failed.
  bool PutArchiveInPlace();
  void StopExit();
  void CreateShadowCopy();
  void ReleaseShadowCopy();
  // The snapshots made and the nested subvolumes of Sources they leave live.
  void LogShadowViews(const QStringList &Sources);
  void InitTotals();
  void UnexpectedError(const QString &Detail);
  void FinalCleanUp();
  TBackupRunResult MakeResult();

  // ---- The entries (BackupRunEntries.cpp)
  void PrepareLoop();
  void RunEntries();
  // False ends the loop.
  bool BackupEntryAt(qint32 Index, TExtensionList &Entry);
  bool LocalEntry(qint32 Index, TExtensionList &Entry);
  bool FtpEntry(qint32 Index, TExtensionList &Entry);
  // Synchronisation before the copy (and the line "Data backup"), the
  // per-directory backup with its counts, synchronisation after it.
  void CopyEntry(TExtensionList &Entry, const QString &DestBase, const QString &FtpBase,
                 const QString &DestText);
  void EntryCounts(TExtensionList &Entry);
  // The entry's destination below Base by the method (FSrc, FDrive, FRel).
  QString EntryDestination(const QString &Base) const;
  // The same for the source folder below Drive at Rel.
  QString EntryDestination(const QString &Base, const QString &Drive, const QString &Rel) const;
  QString EntryArchiveName() const;
  bool OpenArchive(const QString &Temp, const QString &Base);
  // The archive of method 5 after its entry; the local one replaces the
  // previous archive of its name.
  void FinishEntryArchive();
  void FinishFtpEntryArchive(const QString &FtpDir, const QString &Name);
  void FinishEntryDestination(const QString &Dest, TExtensionList &Entry);
  void DeleteOldSecurityDirs(const QString &EntryBase);
  void LogDirectoryHeader(qint32 Index, const QString &Path, const QString &Volume);
  void LogDestinationLine(const QString &Path);
  bool ProgressStopped() const;
  // Clearing and synchronisation of one entry. The run synchronises as
  // TBackupJob::SyncEnabled says once "/mode:" and the cycle are applied.
  bool SyncActive() const;
  // Whether every folder that this run would clear, synchronise or delete
  // empty folders in may have files deleted in it (DeletionGuard.h); false
  // with DeletionRefused set and logged. Checked before the first entry,
  // so that nothing is copied or deleted by a run aimed at a folder no task
  // may empty.
  bool DeletionsAllowed();
  void ReadLastFullTime();
  void ClearEntry(qint32 Index, TExtensionList &Entry, const QString &Dest);
  void SyncEntry(TExtensionList &Entry, const QString &Dest);

  // ---- Completion (BackupRunFinish.cpp)
  void FinishSingleZip();
  void SaveFtpTempArchive();
  void RotateArchiveSecurityCopies(const QString &Archive);
  void WriteTimeStampAndDocument();
  void ReportDestination();
  void Complete();
  void AfterCompletion();
  qint32 ShowFinalStatus(TResultStatus Mode, const QString &Hint, const QString &Status1,
                         const QString &Status2, qint32 Count, qint64 Bytes, quint32 Color);
  void WriteEvent(quint32 Id, const QString &Text);
  QString DeletedText(qint32 Count) const;

  // ---- Small helpers
  QDateTime Now() const;
  static QString DateTimeText(const QDateTime &Time);
  void LogAndMail(qint32 Level, const QString &Line);
  void ToMail(const QString &Line);
  void SetExitCode(TExitCode Code) { Job->SetExitCode(Code); }
  bool ExitCodeSet() const { return Job->ExitCode != ecOK; }
  QString UniqueTempName(const QString &Dir, const QString &Prefix, const QString &Ext) const;

  TBackupTaskModel &Task;
  TTaskLog &Log;
  const TBackupRunContext &Ctx;
  TProgressSink *const Progress;
  std::unique_ptr<TRunControl> FOwnControl;
  TRunControl *Control;
  std::unique_ptr<TBackupJob> Job;
  TMailReport Mail;
  TMailMode MailMode = mmNone;

  // Run state.
  TBuResult Result = brError;
  bool Ok = false;
  bool Stop = false;
  bool Locked = false;
  bool Stopped = false;  // the stop exit was taken
  qint32 DisplayDelay = 0;
  bool MayAsk = false;
  bool MayPrompt = false;
  bool Sync = false;
  bool Alternating = false;
  qint32 BackupKind = 0;
  QString BackupModeText;
  QString Title, Header, ModeSuffix, CycleText;
  QString BaseDest;
  TBackupCounters C;
  // The counts before the current entry.
  TBackupCounters Before;
  bool SyncErrors = false;
  bool PrgFailed = false;
  bool ZipFailed = false;
  bool ZipEmpty = false;
  bool DestOk = false;  // the destination checks passed
  bool CycleOk = true;  // the cycle folder exists (or there is none)
  QString ErrorText, StatusText;
  QString DeletionRefused;  // why the run deletes nothing (DeletionsAllowed)
  qint32 ActionCode = srNoAction;
  qint32 StatusCode = 0;
  QString ZipTemp, ZipFinal;
  QString EntryBase;
  QString LastDrive;  // the drive folder of the last entry (methods 0 and 6)
  bool LastDestIsBase = false;
  // The entry in work: its source, drive and source below the drive, the
  // source folder's times and attributes.
  QString FSrc, FDrive, FRel;
  TFileTimestamps FDirTimes;
  quint32 FDirAttr = 0;
  // The base of the names in the archive being written; its name on the
  // server.
  QString FArchiveBase, FZipUploadName;
  bool ShowLog = false;
  // The run failed (its entry counts are dropped, its slot does not move on),
  // whatever end action its final status gave.
  bool Failed = false;
  QDateTime FEndTime;
  QString FSummary;  // the summary lines, the last text of the mail
  // The shadow copy and its saved document.
  std::unique_ptr<TVssThread> Vss;
  QString VssDrive;
  QString VssDocument;
  qint32 VssWarnings = 0;  // nested subvolumes of the sources read live
};
