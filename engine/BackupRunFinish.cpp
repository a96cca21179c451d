// The end of a backup run: the single archive of method 4 (kept in place,
// rotated into security copies, or uploaded), the time-stamp file, the
// release of the shadow copy and the server connection, the program after,
// the final status, the summary and the mail report, and the result.

#include "BackupRunSteps.h"

#include "CvUtils.h"
#include "EventLog.h"
#include "ExtFileTools.h"
#include "ExternalPrograms.h"
#include "FileErrors.h"
#include "FtpPaths.h"
#include "FtpUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "SecurityCopyNames.h"
#include "SecurityCopyPlaces.h"
#include "StringUtils.h"
#include "SysError.h"
#include "TaskChecks.h"
#include "TaskLog.h"
#include "TimeStampFile.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "VssUtils.h"
#include "WinApiUtils.h"
#include "WinNet.h"
#include "ZipUtilsWrite.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Ends a run by turning what the entry loop left in the shared members into files at the
// destination, a status and a report. Errors found on the way go into ErrorText; Complete combines
// it with the counters in C, the job's stop state and its exit code, and AfterCompletion builds
// the mail from the summary, end time and action that Complete stored. FinishSingleZip,
// WriteTimeStampAndDocument and ReportDestination therefore have to run before Complete, which
// also disconnects the server, and AfterCompletion has to come last.
const QString Stars = QStringLiteral("  *** ");
constexpr quint32 clRed = 255;
constexpr quint32 clDone = 0x503000;
// Event identifiers of the event log.
constexpr quint32 EventRunFailed = 0xC0000011;
// One name serves both places: the entry inside the single archive and the separate file beside
// the backup.
const QString VssDocumentName = QStringLiteral("VssBackupDoc.xml");

QString ZipErrorText(const EZipError &e) {
  // The system's message is preferred because it names the cause; an error raised by the zip code
  // alone has none, and its own message is used.
  return e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg;
}

// The destination's archives, a split one with its parts.
class TArchiveCopyFiles : public TJobSecurityCopyFiles {
 public:
  using TJobSecurityCopyFiles::TJobSecurityCopyFiles;
  // A part count of -1 is passed because the caller knows only the path, and DeleteSplitZip
  // reports success as 0.
  bool Delete(const QString &Path) override { return DeleteSplitZip(Path, -1) == 0; }
  void Rename(const QString &From, const QString &To) override {
    // Rename returns nothing, so a failure is visible to the rotation's caller only through the
    // log and the counters that ReportFailure receives.
    if (const quint32 err = RenameSplitZip(From, To, Job.Settings.MaxWaitTime))
      Job.ReportFailure(Counters, QStringLiteral("B"),
                        SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), From, To}),
                        qint32(err));
  }
};

}  // namespace

// ---- The single archive (method 4) -------------------------------------------------------

void TBackupRun::FinishSingleZip() {
  ZipEmpty = false;
  std::unique_ptr<TZipWrite> &zip = Job->ZipArchive;
  const QString shown = Task.BuFtp ? Ctx.ZipName : ZipFinal;
  // A stopped run may have an archive half written. It is discarded, and the sources waiting to be
  // deleted are kept, since no archive holds them.
  if (Job->BuStatus != bsOK || Job->Stopped()) {
    if (zip) {
      // The writer is destroyed before its file is deleted, because Windows may refuse to delete a
      // file that is still open.
      zip.reset();
      DeleteSplitZip(ZipTemp, -1);
      Log.WriteErrorToLog(QStringLiteral("B"),
                          SafeFormat(_("Zip archive \"%s\" was not created!"), {shown}));
    }
    Job->DeletePendingSources(false, MayAsk, C);
    return;
  }
  quint32 code = 0;
  // A failure already noted in ZipFailed skips the directory and the verification; the common
  // error exit below then removes the temporary archive.
  if (ZipFailed) {
    ErrorText = _("Error writing to zip archive");
  } else if (zip) {
    if (zip->ErrorFlag()) {
      ErrorText = _("Error writing to zip archive");
    } else {
      try {
        if (Task.UseVss && !VssDocument.isEmpty()) {
          // The inner handler keeps a failure to add the shadow copy's document from costing the
          // whole archive: it is logged, ErrorText stays empty and the directory is still written.
          try {
            zip->AddFile(VssDocument, VssDocumentName, true);
          } catch (const EZipError &e) {
            Log.WriteErrorToLog(QStringLiteral("B"),
                                FileErrorText(quint32(e.ZipError), VssDocumentName),
                                ZipErrorText(e), QString());
          }
        }
        // The directory has to follow the last added file and precede Verify, because a zip file
        // is read through the directory at its end.
        zip->WriteDirectory();
        // Only a local archive is verified here; for a server the Verify option shows up in the
        // message after the upload.
        if (Task.Verify && !Task.BuFtp) {
          if (Progress) {
            Progress->SetSourceType(ssZip);
            Progress->SetPrompt(QString());
            Progress->SetAction(acZipVerify);
          }
          zip->Verify();
          Log.WriteToLog(2, QStringLiteral("      ") +
                                SafeFormat(_("Zip archive \"%s\" was verified"), {shown}));
        }
        // Read while the writer still exists: the object is gone before the empty-archive tests
        // further down use the flag.
        ZipEmpty = zip->IsEmpty();
      } catch (const EZipError &e) {
        code = quint32(e.ZipError);
        ToMail(Stars + e.Message() + QStringLiteral(" (") + shown + u')');
        Log.WriteErrorToLog(QStringLiteral("B"), e.Message() + QStringLiteral(" (") + shown + u')',
                            ZipErrorText(e), QString());
        // The low byte of the code selects the text: a code whose low byte is 12 gives the
        // verification message, any other the writing message.
        ErrorText = (e.ZipError & 0xFF) == 12 ? _("Error verifying zip archive!")
                                              : _("Error writing to zip archive");
      }
    }
  } else {
    // Nothing was opened: no entry was backed up.
    Job->DeletePendingSources(false, MayAsk, C);
    return;
  }
  StatusText = ErrorText;
  // From here on the archive is only a file under ZipTemp, which the branches below delete, upload
  // or rename.
  zip.reset();
  if (!ErrorText.isEmpty()) {
    DeleteSplitZip(ZipTemp, -1);
    ZipTemp.clear();
    Log.WriteErrorToLog(QStringLiteral("B"),
                        SafeFormat(_("Zip archive \"%s\" was not created!"), {shown}),
                        code != 0 ? FileErrorText(code) : QString(), QString());
    Job->DeletePendingSources(false, MayAsk, C);
    return;
  }
  if (Task.BuFtp) {
    if (ZipEmpty && !TBackupJob::WritesEmptyArchive(Task, true)) {
      DeleteSplitZip(ZipTemp, -1);
      ZipTemp.clear();
      return;
    }
    TExtFtp *ftp = Job->FTP.get();
    bool connected = false;
    // Up to three attempts, ending at the first success. Without an FTP object the loop body never
    // runs and the case is handled as a failed connection.
    for (int i = 0; ftp && i < 3 && !connected; ++i)
      connected = ftp->ReConnect(Job->FtpBaseDir, true, true);
    if (!connected) {
      ErrorText = _("Connection to FTP server failed");
      LogAndMail(1, Stars + ErrorText);
      DeleteSplitZip(ZipTemp, -1);
      ZipTemp.clear();
      Job->DeletePendingSources(false, MayAsk, C);
      return;
    }
    if (Progress) {
      Progress->SetSourceType(ssTempZip);
      Progress->SetPrompt(QString());
    }
    qint32 count = 0;
    qint64 size = 0;
    if (const int err =
            Job->UploadZipArchive(ZipTemp, Job->FtpBaseDir, Ctx.ZipName, count, size, false)) {
      ErrorText = _("Error writing to FTP server: ") + Ctx.ZipName;
      StatusText = _("Failed");
      ToMail(Stars + FileErrorText(quint32(err)));
      Log.WriteToLog(1, Stars + _("Error writing to FTP server: ") + Ctx.ZipName +
                            TBackupJob::ZipSizeText(count, size));
      // This has to be the last use of ZipTemp on this path, as SaveFtpTempArchive deletes the
      // temporary archive and clears the name.
      SaveFtpTempArchive();
      Job->DeletePendingSources(false, MayAsk, C);
      return;
    }
    Log.WriteToLog(1,
                   QStringLiteral("   => ") +
                       SafeFormat(_("Zip archive \"%s\" was copied to FTP server"), {Ctx.ZipName}) +
                       (Task.Verify ? _(" and verified") : QString()) +
                       TBackupJob::ZipSizeText(count, size));
    DeleteSplitZip(ZipTemp, -1);
    ZipTemp.clear();
    // The one call here that passes true: the waiting sources may go only now that the upload has
    // reported success.
    Job->DeletePendingSources(true, MayAsk, C);
    return;
  }
  if (ZipEmpty && !TBackupJob::WritesEmptyArchive(Task, true)) {
    // Nothing was written: the previous archive stays.
    DeleteSplitZip(ZipTemp, -1);
    ZipTemp.clear();
    return;
  }
  // Rotation comes first because it moves the previous archive away from the name ZipFinal, which
  // the new archive takes in the next step.
  if (Task.BakFiles) RotateArchiveSecurityCopies(ZipFinal);
  // No DeletePendingSources call is needed on this path: PutArchiveInPlace settles the waiting
  // sources itself, depending on whether the rename worked.
  PutArchiveInPlace();
}

// After a failed upload the user may keep the archive that was built.
void TBackupRun::SaveFtpTempArchive() {
  const auto drop = [this] {
    DeleteSplitZip(ZipTemp, -1);
    ZipTemp.clear();
  };
  // An unattended run, or one without a folder dialog, has nobody to choose a place, so the
  // temporary archive is dropped at once.
  if (!MayAsk || !Ctx.SelectFolder) {
    drop();
    return;
  }
  // The progress display is put into the question state while the dialogs are open and has to be
  // set back to normal before returning.
  if (Progress) Progress->SetLockStatus(lsQuestion);
  QString dir;
  if (InteractionOf(Ctx.Ui).Confirm(
          _("Backup to zip archive"),
          _("Error copying zip archive to FTP server!\r\nSave temporary zip archive?"), false) &&
      Ctx.SelectFolder(_("Copy temporary zip archive file to"), dir) && !dir.isEmpty()) {
    const QString target = JoinPath(dir, Ctx.ZipName);
    // Counted for the log line only: three parts add " (3 S)", a single file adds nothing.
    const int parts = GetZipSegmentCount(ZipTemp);
    quint32 err = CopySplitZip(ZipTemp, target);
    if (err == 0)
      Log.WriteToLog(3, QStringLiteral("      => ") +
                            SafeFormat(_("Temporary zip archive saved as \"%s\""), {target}) +
                            (parts >= 2 ? QStringLiteral(" (%1 S)").arg(parts) : QString()));
    else
      Log.WriteErrorToLog(QStringLiteral("B"),
                          SafeFormat(_("Error copying file: \"%s\""), {target}), qint32(err));
  }
  drop();
  if (Progress) Progress->SetLockStatus(lsNormal);
}

// The previous archive becomes security copy 01; older copies move up to
// the number the task keeps, and beyond it or their age they go.
void TBackupRun::RotateArchiveSecurityCopies(const QString &Archive) {
  // On the first run there is no previous archive, so no copy folder is created and nothing is
  // rotated.
  if (!FileExistsXL(Archive, false)) return;
  const TSecSettings &sec = Task.BakSec;
  if (sec.DirMode != sdNone &&
      !Job->CreateDestDirectory(ArchiveSecurityCopyFolder(sec, Archive), QStringLiteral("B"), true))
    return;
  // The rotation renames and deletes through this object, so a split archive moves or goes
  // together with its parts.
  TArchiveCopyFiles files(*Job, C);
  RotateSecurityCopiesOfArchive(sec, Archive, Job->Now(), files);
}

// ---- Time-stamp file and the shadow copy's document ----------------------------------------

void TBackupRun::WriteTimeStampAndDocument() {
  TExtFtp *ftp = Job->FTP.get();
  if (Task.BuFtp) {
    if (!ftp) return;
    // Zip methods leave the connection closed: it is made again for the
    // files that go into the destination folder.
    const bool needed =
        Task.ClearDest || Task.WriteTsFile || (Task.UseVss && !VssDocument.isEmpty());
    // When nothing has to be written the connection stays closed and the function goes on; when it
    // is needed and fails, neither time stamp nor document is attempted.
    if (needed && !ftp->ReConnect(Job->FtpBaseDir, true, false)) return;
  }
  // The last argument says whether the run changed anything at the destination: one copied file,
  // one deletion or one folder change is enough.
  Job->FinishTimeStamp(
      Alternating, Task.Destination, LastDestIsBase,
      C.CopiedCount > 0 || Job->DeletedCount > 0 || Job->SyncDeleted > 0 || Job->FolderChanges > 0);
  // The single archive of method 4 already received the document in FinishSingleZip, so no
  // separate file is written for it.
  if (!Task.UseVss || Task.DestMethod() == TDestMethod::OneZip || VssDocument.isEmpty()) return;
  if (Task.BuFtp) {
    if (FoldersPerDrive(Task.DestMethod()))
      ftp->ForceDir(JoinFtpPath(Job->FtpBaseDir, MakeDriveDirName(Task.DriveId, LastDrive)));
    Job->NoteFtpUpload();
    // Only a bare file name is passed, so the document lands in the server's current folder; the
    // base folder is restored afterwards.
    const int err = ftp->CopyFile(VssDocument, VssDocumentName);
    if (err != 0)
      Log.WriteErrorToLog(QStringLiteral("B"), FileErrorText(quint32(err), VssDocumentName));
    ftp->ChangeToDir(Job->FtpBaseDir);
    return;
  }
  // Method 5 has no folder per entry: the document goes beside the archives.
  const QString dir = EntryBase.isEmpty() ? Job->BaseDir : EntryBase;
  const QString target = JoinPath(dir, VssDocumentName);
  // QFile::copy does not overwrite, so a document from an earlier run has to go first. A missing
  // file makes remove fail, which does no harm.
  QFile::remove(target);
  if (!QFile::copy(VssDocument, target))
    Log.WriteErrorToLog(QStringLiteral("B"), SafeFormat(_("Error copying file: \"%s\""), {target}));
}

// Turns the destination flags into ErrorText for the final status. A missing cycle folder sets no
// exit code here; Complete adds ecFileErrors later because ErrorText is not empty.
void TBackupRun::ReportDestination() {
  if (DestOk && !CycleOk) {
    LogAndMail(1, Stars + SafeFormat(_("Could not create directory: \"%s\""), {Job->BaseDir}));
    ErrorText = SafeFormat(_("Could not create directory:\r\n\"%s\""), {Job->BaseDir});
  }
  if (DestOk) return;
  SetExitCode(ecDestination);
  // DeletionsAllowed has already logged and mailed the refusal, so it is only passed on as the
  // error text.
  if (!DeletionRefused.isEmpty()) {
    ErrorText = DeletionRefused;
    return;
  }
  if (Task.BuFtp) {
    LogAndMail(1, QStringLiteral("  ==> ") + SafeFormat(_("FTP server: %s"), {BaseDest}));
    // A more specific text from an earlier step is kept.
    if (ErrorText.isEmpty()) ErrorText = _("Connection to FTP server failed");
    return;
  }
  // Rebuilds the folder for the message: with base "D:\Backup", a relative BuDir of "Mon" gives
  // "D:\Backup\Mon", while an absolute one replaces the base.
  QString path = BaseDest;
  if (!Ctx.Options.BuDir.isEmpty())
    path =
        IsAbsolutePath(Ctx.Options.BuDir) ? Ctx.Options.BuDir : JoinPath(path, Ctx.Options.BuDir);
  ErrorText = SafeFormat(_("Directory \"%s\" not available for backup!"), {path});
  LogAndMail(1, Stars + ErrorText);
}

// ---- The guarded completion ----------------------------------------------------------------

qint32 TBackupRun::ShowFinalStatus(TResultStatus Mode, const QString &Hint, const QString &Status1,
                                   const QString &Status2, qint32 Count, qint64 Bytes,
                                   quint32 Color) {
  // Without a progress display the result is derived from the status and the task's end action
  // alone.
  if (!Progress) return StatusResult(Mode, false, Ctx.BuAction, false);
  // Callers pass a count of 0 when no total should be shown, as for a run that ends with
  // ErrorText.
  if (Count > 0 && !Progress->Stopped())
    Progress->SetTotalAmount(Job->Settings.SizeProgress ? FormatSize(Bytes) : FileCountText(Count));
  return Progress->ShowStatus(Mode, Hint, Status1, Status2, Color, DisplayDelay);
}

void TBackupRun::WriteEvent(quint32 Id, const QString &Text) {
  if (EventLogAvailable)
    WriteEventLog(QStringLiteral("Corvane"), EVENTLOG_ERROR_TYPE, 1, Id, {Text});
}

QString TBackupRun::DeletedText(qint32 Count) const {
  return FormatCount(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), Count,
                     true);
}

void TBackupRun::Complete() {
  ReleaseShadowCopy();
  if (Job->FTP) {
    // An exception while disconnecting must not keep the run from reporting its result.
    try {
      Job->FTP->Disconnect();
    } catch (...) {
    }
    Job->FTP->SetWriteLogFile(false);
  }
  // Taken before the program after the backup starts, so that program's running time counts
  // neither in the elapsed time nor in the mail.
  const QDateTime end = Now();
  FEndTime = end;
  SyncErrors = SyncErrors || Job->SyncErrors;
  const qint32 syncDeleted = Job->SyncDeleted;
  // Settled before the program below, which receives it: 5 for a stopped run, 4 for counted errors
  // or warnings or an error text without an exit code, otherwise the job's exit code. Two warnings
  // alone give 4; an unreachable destination without counted errors passes on ecDestination.
  if (Job->BuStatus != bsOK)
    StatusCode = 5;
  else if (C.ErrCount + C.WarnCount >= 1 || (!ExitCodeSet() && !ErrorText.isEmpty()))
    StatusCode = 4;
  else
    StatusCode = Job->ExitCode;
  LogAndMail(1, QStringLiteral("  ==> ") + _("End") + QStringLiteral(": ") + DateTimeText(end) +
                    QStringLiteral(" - ") + Header);

  if (Task.BuPostCmd.Enabled()) {
    const TExtProgEnv env = ProgramEnv(false);
    const TExtProgStep step = RunProgramAfter(Task.BuPostCmd, env, StatusCode, C.CopiedCount);
    if (!step.MailLine.isEmpty()) ToMail(step.MailLine);
    // A failing program does not make the backup itself fail: it sets PrgFailed, not Failed, and
    // AfterCompletion adds a remark to the status.
    PrgFailed = PrgFailed || step.Failed;
  }

  // This default survives only when the run ends with ErrorText and no final status is shown; the
  // other branches replace it.
  ActionCode = ActionToStatusResult(Ctx.BuAction);
  const QString copied = CopiedFilesText(C.CopiedCount, C.FoundCount, C.CopiedBytes, C.FoundBytes);
  const QString hint = _("Backup completed");
  if (Job->BuStatus != bsOK) {
    const QString text = Job->BuStatus == bsFull ? _("Canceled because of full destination volume")
                         : Job->BuStatus == bsBroken ? _("FTP connection lost!")
                                                     : _("Canceled by user");
    StatusText = text;
    ToMail(Stars + text);
    SetExitCode(ecStopped);
    Failed = true;
    if (DisplayDelay != -1)
      ActionCode = ShowFinalStatus(psCancel, hint, text + QStringLiteral(" - ") + copied,
                                   QStringLiteral(" "), C.FoundCount, C.FoundBytes, clRed);
    else {
      // Nobody sees a final status: a cancelled run is never taken for a
      // good one by the runs that follow it.
      WriteEvent(EventRunFailed, text);
      ActionCode = srCanceled;
    }
  } else {
    const QString line2 =
        SyncErrors ? _("Warning: There were errors during synchronization!") : QStringLiteral(" ");
    if (!ErrorText.isEmpty()) {
      // An exit code set earlier, such as ecDestination, is more precise and is not overwritten.
      if (!ExitCodeSet()) SetExitCode(ecFileErrors);
      Failed = true;
      if (DisplayDelay != -1)
        ActionCode = ShowFinalStatus(psError, hint, ErrorText, QString(), 0, 0, clRed);
      else
        WriteEvent(EventRunFailed, ErrorText);
    } else if (C.ErrCount == 0 && C.WarnCount == 0) {
      QString text = copied;
      if (Sync && syncDeleted >= 1) text += QStringLiteral(" (") + DeletedText(syncDeleted) + u')';
      ActionCode = ShowFinalStatus(psOK, hint, text, line2, C.FoundCount, C.FoundBytes, clDone);
      // ErrorText doubles as the status text, which is copied from it after the branches.
      ErrorText = _("OK");
      Result = brOK;
    } else {
      // Warnings alone leave the exit code untouched; counted errors set ecFileErrors unless a
      // code is already there.
      if (C.ErrCount == 0) {
        ErrorText = FormatCount(QString(), _("1 warning"), _("%u warnings"), C.WarnCount, true) +
                    _(" during backup");
      } else {
        ErrorText = FormatCount(QString(), _("1 error"), _("%u errors"), C.ErrCount, true) +
                    _(" during backup");
        if (C.FailedBytes >= 1)
          ErrorText += QStringLiteral(" (") + FormatSize(C.FailedBytes) + u')';
        if (!ExitCodeSet()) SetExitCode(ecFileErrors);
      }
      if (DisplayDelay == -1) {
        WriteEvent(EventRunFailed, ErrorText);
        ActionCode = Progress ? Progress->Terminate() : ActionToStatusResult(Ctx.BuAction);
      } else {
        ActionCode = ShowFinalStatus(C.ErrCount == 0 ? psWarning : psError, hint,
                                     ErrorText + QStringLiteral(" - ") + copied, line2,
                                     C.FoundCount, C.FoundBytes, clRed);
      }
      // Counted file errors still end as brOK, so this branch does not mark the run as Failed; the
      // mail learns of them through C.ErrCount.
      Result = brOK;
    }
    StatusText = ErrorText;
  }

  QString share, user;
  // Returns 0 when a connection was closed and a system error code when that failed; a negative
  // value is not logged.
  const qint32 closed = CloseNetworkConnectionEx(share, user);
  if (closed == 0)
    Log.WriteToLog(
        1, QStringLiteral("  ==> ") +
               SafeFormat(_("Connection as \"%1:s\" to \"%0:s\" was terminated"), {share, user}));
  else if (closed >= 1)
    Log.WriteToLog(1, Stars + SafeFormat(_("Error on terminating the connection as \"%1:s\" to "
                                           "\"%0:s\": %2:s"),
                                         {share, user, SystemErrorMessage(quint32(closed))}));

  // The lower bound of 0 covers a clock set back during the run. An elapsed 3725 seconds becomes
  // 01:02:05.
  const qint64 secs = qMax<qint64>(0, Job->StartTime.secsTo(end));
  const QString elapsed = QStringLiteral("%1:%2:%3")
                              .arg(secs / 3600, 2, 10, QLatin1Char('0'))
                              .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(secs % 60, 2, 10, QLatin1Char('0'));
  const QString lead = QStringLiteral("  ") + _("Status: ");
  // The later lines are indented by the length of the lead, so they stay aligned whatever length
  // the translated "Status: " has.
  QStringList lines{lead + StatusText + QStringLiteral(" - ") + _("Elapsed time: ") + elapsed,
                    QString(lead.size(), u' ') + _("Backup: ") + copied};
  if (Sync) lines << QString(lead.size(), u' ') + _("Synchronization: ") + DeletedText(syncDeleted);
  for (const QString &line : lines) Log.WriteToLog(1, line);
  FSummary = lines.join(QStringLiteral("\r\n"));
}

void TBackupRun::AfterCompletion() {
  // srShowLog is a flag combined with the end action, so it is tested on its own and masked out
  // before the switch.
  if (ActionCode & srShowLog) {
    Log.FlushLogFile(1);
    ShowLog = true;
  }
  switch (ActionCode & ~srShowLog) {
    case srShutdown: LogAndMail(1, QStringLiteral("  ==> The system will be shut down!")); break;
    case srLogOff: LogAndMail(1, QStringLiteral("  ==> The user will be logged off!")); break;
    case srStandby:
      LogAndMail(1, QStringLiteral("  ==> The system will enter the standby state!"));
      break;
    case srHibernate:
      LogAndMail(1, QStringLiteral("  ==> The system will enter the hibernate state!"));
      break;
    default: break;
  }
  // Result still holds the outcome here; the last line of this function replaces it with the end
  // action, so this test has to come earlier.
  if (Result == brError) Failed = true;
  // Failed has to be final at this point, since it decides both the restored counts and the error
  // mark of the mail.
  if (Failed) Task.RestoreDirCounts();
  if (PrgFailed) StatusText += QStringLiteral(" (") + _("External program failed") + u')';
  // A mail that cannot be sent is logged and changes neither the outcome nor the end action.
  try {
    Mail.SendMail(MailMode, Task.MailData, Job->StartTime, FEndTime, Task.LoadedTaskName,
                  _("Backup on "), FSummary, QStringLiteral("  ") + _("Status: ") + StatusText,
                  C.ErrCount >= 1 || Failed, Ctx.Interaction);
  } catch (const Exception &e) {
    Log.WriteToLog(1, Stars + _("Sending mail") + QStringLiteral(" (") + e.Message() + u')');
  } catch (const std::exception &e) {
    Log.WriteToLog(
        1, Stars + _("Sending mail") + QStringLiteral(" (") + QString::fromUtf8(e.what()) + u')');
  }
  Result = StatusResultToAction(ActionCode);
}
