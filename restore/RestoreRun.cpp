/*
 * Carries a restore from the first check of its source to the log, the mail and the result code.
 * RestoreLocal and RestoreFtp each build a runner for one call; RunLocal and RunFtp find the
 * targets, let Scan fill List and hand over to Finish. Finish has Decide say whether to go on,
 * writes the log and mail heads, restores through RestoreListed and sends the mail. The stages
 * share R, Scan, List and DirCount and depend on their order: Decide reads the scan's counters,
 * FinalStatus the error counts in R, and SendMail the exit code and the last status line.
 */
#include "RestoreRun.h"

#include "ArchiveState.h"
#include "CvUtils.h"
#include "DeletionGuard.h"
#include "ExtFileTools.h"
#include "FileUtils.h"
#include "FtpPaths.h"
#include "FtpUtils.h"
#include "LongPathFileUtils.h"
#include "MailReport.h"
#include "PathUtils.h"
#include "ProgressSink.h"
#include "RestoreRunner.h"
#include "RestoreUi.h"
#include "RunControl.h"
#include "ExtFileToolsCopyThread.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "TaskLog.h"
#include "ToolTaskCommon.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "NetworkMount.h"
#include "WinNet.h"

#include <QScopeGuard>
#include "WorkerWait.h"
#include "ZipUtilsRead.h"

#include <QDir>
#include <QThread>

namespace {

const QString Indent2 = QStringLiteral("  ");
const QString Indent6 = QStringLiteral("      ");
const quint32 OkColour = 0xA07000;

// File systems that keep extended attributes and symbolic links: the POSIX
// ones.
bool KeepsLinksAndStreams(TFileSystem Fs) { return Fs == fsNtfs || Fs == fsBTRFS || Fs == fsExt4; }

QString LayoutText(TRestoreLayout Layout) {
  switch (Layout) {
    case rlZipPerDir: return _("Zip archives per directory");
    case rlSingleZip: return _("Single zip archive");
    default: return _("Separated files");
  }
}

QString RestoredText(qint32 Count) {
  return FormatCount(_("No files restored"), _("1 file restored"), _("%u files restored"), Count);
}

}  // namespace

// The runner's fallbacks when the caller gives no log or mail report.
namespace {
// One log per thread, so runs in different threads do not write into the same one. It outlives the
// runner, which keeps only a pointer to it; later runs in the thread get the same object again.
TTaskLog &FallbackLog() {
  thread_local TTaskLog log;
  return log;
}
TMailReport &FallbackMail() {
  thread_local TMailReport mail;
  return mail;
}
}  // namespace

// Log and Mail are set in either case, which is why the other methods use them without a null
// test. The remaining pointers in Ctx may be null and are tested where they are used. A buffer
// size of zero or less means the program's setting.
TRestoreRunner::TRestoreRunner(TRestoreTask &ATask, const TRestoreRunContext &Context)
    : Task(ATask), Ctx(Context) {
  Log = Ctx.Log ? Ctx.Log : &FallbackLog();
  Mail = Ctx.Mail ? Ctx.Mail : &FallbackMail();
  BufferSize = Ctx.BufferSize > 0 ? Ctx.BufferSize : ProgramSettings.CopySettings.BufferSize;
  FtpBufferSize =
      Ctx.FtpBufferSize > 0 ? Ctx.FtpBufferSize : ProgramSettings.CopySettings.FTPBufferSize;
  TempDir = Ctx.TempDir.isEmpty() ? GetProgramTempDir() : Ctx.TempDir;
  Clock.start();
}

TRestoreRunner::~TRestoreRunner() = default;

bool TRestoreRunner::Quiet() const { return IsQuietMode(Ctx.Interaction); }
bool TRestoreRunner::Prompt() const { return Ctx.Interaction == iaPrompt; }
// A quiet run replaces the caller's delay with -1; FinalStatus passes the value on to ShowStatus.
qint32 TRestoreRunner::Wait() const { return Quiet() ? -1 : Ctx.WaitDelay; }

// A stop can come from the runner itself, from the caller's control or from the progress display;
// the last two are optional, and a missing one counts as not stopped.
bool TRestoreRunner::Stopped() const {
  if (StopAll) return true;
  if (Ctx.Control && Ctx.Control->CancelRequest() != 0) return true;
  return Ctx.Progress && Ctx.Progress->Stopped();
}

// Only shows the text. What must also reach the log has to be recorded by the caller, as
// CheckFileSystemOptions does with FileSystemWarnings.
void TRestoreRunner::Info(const QString &Text) {
  if (Prompt() && Ctx.RestoreUi) Ctx.RestoreUi->ShowInfo(Text);
}

void TRestoreRunner::LogLine(qint32 Mode, const QString &Text) { Log->WriteToLog(Mode, Text); }

void TRestoreRunner::MailLine(const QString &Text) { Mail->AddToMail(Task.MailMode, Text); }

// The text is also kept as LastStatusLine, which SendMail passes on, so the last call before the
// mail decides what is reported there.
void TRestoreRunner::BothLines(const QString &Text) {
  LogLine(1, Text);
  MailLine(Text);
  LastStatusLine = Text;
}

// A TaskName given by the caller wins even when it is empty, and TaskText then says only
// "Restoring". The file name is the fallback when none is given.
QString ShownTaskName(const TRestoreRunContext &Context) {
  if (Context.TaskName) return *Context.TaskName;
  return Context.TaskFile.isEmpty() ? QString() : QFileInfo(Context.TaskFile).fileName();
}

QString TRestoreRunner::TaskText() const {
  const QString name = ShownTaskName(Ctx);
  return name.isEmpty() ? _("Restoring") : _("Restore task") + QStringLiteral(": ") + name;
}

QString TRestoreRunner::ModeText() const {
  switch (Task.Overwrite) {
    case owOlder: return _("overwrite older files");
    case owNone: return _("overwrite no files");
    default: return _("overwrite all files");
  }
}

// The texts keep their "%s" until the loop fills in the destination. The warnings wait in
// FileSystemWarnings because the log has no head yet; WriteHeads writes them. The task's own
// options stay as they are, and only the Keep flags are narrowed: CopyPermissions on a file system
// without permissions leaves KeepPermissions false.
void TRestoreRunner::CheckFileSystemOptions(TFileSystem Fs) {
  QStringList texts;
  if (Task.CopyPermissions && !FileSystemKeepsPermissions(Fs))
    texts << _("The file system at the %s does not support file permissions!");
  if (Task.CopySummary && !KeepsLinksAndStreams(Fs))
    texts << _("The file system at the %s does not support document summaries!");
  if (Task.CopyAltStreams && !KeepsLinksAndStreams(Fs))
    texts << _("The file system at the %s does not support alternate data streams!");
  if (Task.AllowJunctions && !KeepsLinksAndStreams(Fs))
    texts << _("The file system at the %s does not support creating of symbolic links!");
  for (const QString &t : texts) {
    const QString text = SafeFormat(t, {_("destination")});
    Info(text);
    FileSystemWarnings << QStringLiteral("  *** ") + text;
  }
  // What the destination cannot keep is not written (and not counted as a
  // failure of every file).
  KeepPermissions = Task.CopyPermissions && FileSystemKeepsPermissions(Fs);
  KeepStreams = Task.CopyAltStreams && KeepsLinksAndStreams(Fs);
  KeepSummary = Task.CopySummary && KeepsLinksAndStreams(Fs);
}

// ---- The local run ------------------------------------------------------------------

TRestoreRunResult TRestoreRunner::RunLocal() {
  R = TRestoreRunResult();
  // A share destination is used through its connection folder for this
  // run only; the task keeps naming the share.
  const QString chosenDest = Task.DestDir;
  // Runs on every way out of the method, early returns and exceptions included.
  const auto keepDest = qScopeGuard([&] { Task.DestDir = chosenDest; });
  // 2. Location and destination given.
  if (Task.Source.isEmpty())
    R.Missing = 1;
  else if (!Task.Origin && Task.DestDir.isEmpty())
    R.Missing = 2;
  // 3. The location can be reached.
  QString s, n;
  // In R.Missing, 1 stands for the location and 2 for the destination. The later tests run only
  // while it is 0, so the first fault found is the one reported.
  if (R.Missing == 0) {
    // A separate backup is a folder, a zip backup names a file: "/b/set.zip" gives s "/b/" and n
    // "set.zip".
    if (Task.RestMode == rlSeparate) {
      s = AddTrailingDelimiter(Task.Source);
    } else {
      s = AddTrailingDelimiter(GetParentDir(Task.Source));
      n = QFileInfo(Task.Source).fileName();
    }
    // Access comes before the test for existence, since a share has to be connected before its
    // files can be seen. Only a single zip must exist as a file; with zips per directory the
    // folder is enough here.
    if (!CheckPathAccess(_("Restore files"), Task.UserAccount, Task.UserPwd, s, Quiet(), Ctx.Ui))
      R.Missing = 1;
    else if (Task.RestMode == rlSingleZip ? !FileExistsXL(s + n) : !DirectoryExistsXL(s))
      R.Missing = 1;
    // A share as the destination is written through its connection.
    else if (!Task.Origin && IsSharePath(Task.DestDir) &&
             !CheckPathAccess(_("Restore files"), Task.UserAccount, Task.UserPwd, Task.DestDir,
                              Quiet(), Ctx.Ui))
      R.Missing = 2;
  }
  // This return comes before Finish, so there is no scan, log head or mail. The connection is
  // closed here because SendMail, which does it otherwise, is not reached; R.Missing tells the
  // caller what to ask for.
  if (R.Missing != 0) {
    CloseNetworkConnection();
    R.Result = brError;
    return R;
  }
  SourceText = Task.RestMode == rlSeparate ? s : Task.RestMode == rlSingleZip ? s + n : s;

  // 5. The scan.
  if (!Quiet() && Ctx.RestoreUi)
    Ctx.RestoreUi->OpenScanWindow(Task.RestMode == rlSingleZip ? _("Scanning zip archive")
                                                               : _("Scanning directories"));
  Scan = std::make_unique<TRestoreScan>(Task, List);
  Scan->Ui = Ctx.RestoreUi;
  // Without a prompt the scan gets no user interface to ask through.
  Scan->Interaction = Prompt() ? Ctx.Ui : nullptr;
  // Looks only at the control: the progress display is not opened until RestoreListed. Capturing
  // this is fine as long as Scan stays a member and does not outlive the runner.
  Scan->StopRequested = [this] { return Ctx.Control && Ctx.Control->CancelRequest() != 0; };
  Scan->Caption = _("Restore files from backup");
  Scan->FileAttributes = Log->CurrentLogMode() > lmLong;

  // 7. Targets and scans.
  TFileSystem fs = fsNotAvail;
  const TDriveRootResolver root =
      Ctx.DriveRoot ? Ctx.DriveRoot : TDriveRootResolver(MountedDriveRoot);
  // DirCount tells Decide how the search for targets went: above 0 there are targets, 0 means that
  // no original place was found, and -1 marks a failed zip check. For an original place it starts
  // at 0 and grows with each target; a chosen folder counts as 1 at once.
  if (Task.Origin) {
    Targets = OriginTargets(s, Task.DriveId, Task.RestMode == rlSeparate, LocalSubDirs(s), root);
    DirCount = 0;
  } else {
    Targets = {TRestoreTarget{s, AddTrailingDelimiter(Task.DestDir), QString()}};
    DirCount = 1;
  }
  QStringList targetTexts;
  for (const TRestoreTarget &t : Targets) {
    if (Scan->Stopped()) break;
    if (Task.Origin) {
      ++DirCount;
      // A heading entry that goes ahead of the target's files in the list.
      List.AddItem(QStringLiteral("=> ") + t.Dest, ftTarget, QString(), QString(), QDateTime(), 0);
      targetTexts << t.Dest;
    }
    // The destination may not have been created yet, so the file system is asked of the nearest
    // folder above it that exists.
    fs = GetFileSystem(NearestExistingDir(t.Dest, QStringLiteral("/")));
    const bool withLinks = Task.AllowJunctions && KeepsLinksAndStreams(fs);
    if (Task.RestMode == rlSeparate) {
      // Backups and targets where no run has reset an archive bit (most):
      // the folders' and files' lookups in the store ask nothing, neither
      // the scan's nor the workers' nor the folder pass's.
      if (const auto store = GetArchiveStateStore()) {
        store->NoteTreeWithoutRecords(t.Source);
        store->NoteTreeWithoutRecords(t.Dest);
      }
      Scan->ScanBackupDir(t.Source, t.Dest, QString(), withLinks);
    } else if (Task.RestMode == rlZipPerDir || Task.Origin) {
      // Only 1 leads to a scan. With any other answer the list gets no files from the archives.
      const int check = Scan->CheckZipNamePassword(s, n);
      if (check == 1) {
        Scan->ScanZipDirs(t.Source, n, t.Dest, QString());
        TRestoreScan::SelectNewestEntries(List);
      } else if (check == 3) {
        // There is at most one target in this branch, because OriginTargets lists drive
        // directories only for separate files. Nothing raises the count again, and Decide ends the
        // run with ecSource.
        DirCount = -1;
      }
    } else {
      Scan->ScanZipArchive(GetParentDir(s + n), n, t.Dest);
    }
  }
  TargetText = targetTexts.join(QStringLiteral(", "));
  DestText = Task.Origin
                 ? _("to source directory") + QStringLiteral(" (") + TargetText + QLatin1Char(')')
                 : _("to: ") + Task.DestDir;
  // 8. What the destination can keep.
  if (DirCount > 0) CheckFileSystemOptions(fs);
  // 9. The scan window closes.
  const bool stopped = Scan->Stopped();
  if (!Quiet() && Ctx.RestoreUi) Ctx.RestoreUi->CloseScanWindow();
  // A stop during the scan returns before Finish: nothing is restored, and neither a log head nor
  // a mail is written.
  if (stopped) {
    R.ExitCode = ecStopped;
    R.Result = brError;
    return R;
  }
  return Finish(false, nullptr);
}

// ---- The FTP run ---------------------------------------------------------------------

TRestoreRunResult TRestoreRunner::RunFtp(TExtFtp &Ftp) {
  // The client has to be connected already, as nothing here connects it before the first listing.
  // That connection serves only the scan.
  R = TRestoreRunResult();
  const QString r = IncludeLeadingSlash(Task.FtpPar.Directory);
  SourceText = GetFtpDirUrl(Task.FtpPar, r);
  if (!Quiet() && Ctx.RestoreUi) Ctx.RestoreUi->OpenScanWindow(_("Scanning directories"));
  Scan = std::make_unique<TRestoreScan>(Task, List);
  Scan->Ui = Ctx.RestoreUi;
  Scan->StopRequested = [this] { return Ctx.Control && Ctx.Control->CancelRequest() != 0; };
  Scan->Caption = _("Restore files from backup");
  const TDriveRootResolver root =
      Ctx.DriveRoot ? Ctx.DriveRoot : TDriveRootResolver(MountedDriveRoot);
  QStringList targetTexts;
  TFileSystem fs = fsNotAvail;
  try {
    if (Task.Origin) {
      QStringList dirs;
      TDirectoryList list;
      // The names come from the client's current directory but are appended to r, so the client
      // has to stand in r when it is handed over. A failed listing leaves dirs empty; a start
      // directory inside a per-drive directory still gives its target then.
      if (Ftp.GetDirList(list)) dirs = list.Names();
      Targets = OriginTargets(r, Task.DriveId, true, dirs, root);
      DirCount = 0;
    } else {
      Targets = {TRestoreTarget{r, AddTrailingDelimiter(Task.DestDir), QString()}};
      DirCount = 1;
    }
    for (const TRestoreTarget &t : Targets) {
      if (Scan->Stopped()) break;
      fs = GetFileSystem(NearestExistingDir(t.Dest, QStringLiteral("/")));
      const bool withLinks = Task.AllowJunctions && KeepsLinksAndStreams(fs);
      if (Task.Origin) {
        ++DirCount;
        List.AddItem(QStringLiteral("=> ") + t.Dest, ftTarget, t.DirName, QString(), QDateTime(),
                     0);
        targetTexts << t.Dest;
      }
      // A per-drive directory below the start directory is entered; a start
      // directory inside one is scanned as it is.
      Scan->ScanFtpDir(Ftp, t.Dest, QString(),
                       t.Source == AddTrailingDelimiter(r) ? QString() : t.DirName, withLinks);
    }
  } catch (const std::exception &e) {
    // An exception becomes a scan error and the run goes on to Finish. There it counts in
    // R.ScanErrors, so even a run that restores what was listed so far does not end as OK.
    Scan->Errors << QString::fromUtf8(e.what());
  }
  TargetText = targetTexts.join(QStringLiteral(", "));
  DestText = Task.Origin
                 ? _("to source directory") + QStringLiteral(" (") + TargetText + QLatin1Char(')')
                 : _("to: ") + Task.DestDir;
  const bool stopped = Scan->Stopped();
  if (!Quiet() && Ctx.RestoreUi) Ctx.RestoreUi->CloseScanWindow();
  // The transfers connect again.
  FtpTlsUsed = Ftp.TlsActive();
  // Whether TLS was active has to be asked before this line, since WriteHeads reports it when the
  // connection is already closed.
  Ftp.Disconnect();
  if (stopped) {
    R.ExitCode = ecStopped;
    R.Result = brError;
    return R;
  }
  // Of the four checks that CheckFileSystemOptions makes for a local run, only the one for links
  // is made here.
  if (DirCount > 0 && Task.AllowJunctions && !KeepsLinksAndStreams(fs)) {
    const QString text =
        SafeFormat(_("The file system at the %s does not support creating of symbolic links!"),
                   {_("destination")});
    Info(text);
    FileSystemWarnings << QStringLiteral("  *** ") + text;
  }
  return Finish(true, &Ftp);
}

// ---- From the decision to the mail -----------------------------------------------------

TRestoreRunResult TRestoreRunner::Finish(bool Ftp, TExtFtp *Client) {
  // Decide comes before the heads, so the log's start time lies after the user's answer, and a run
  // canceled in the list is still logged and mailed.
  const TScanCounters &c = Scan->Counters;
  R.Selected = c.Selected;
  R.Skipped = c.Skipped;
  R.ScanErrors = qint32(Scan->Errors.size());
  QString status;
  bool failed = false;
  const bool restore = Decide(Ftp, status, failed);
  WriteHeads(Ftp, Client);
  if (!restore) {
    // 12. Nothing to restore.
    R.Status = failed ? status : _("OK");
    if (failed) {
      // A status made for a message box may hold a line break; in the log and the mail it has to
      // stay on one line.
      BothLines(QStringLiteral("  *** ") +
                status.replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
      R.Result = brError;
    } else {
      BothLines(QStringLiteral("  ==> ") +
                status.replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
      R.Result = brOK;
    }
    SendMail();
    return R;
  }
  // RestoreListed returns false only when the destination folder could not be created. That is
  // before ConnectForTransfer, so there is no connection to close then.
  if (RestoreListed(Ftp, Client) && Client) Client->Disconnect();
  SendMail();
  return R;
}

// Status is filled only on the ways that refuse or find nothing selected. Failed separates an
// error from a run that simply had nothing to do. The tests of DirCount come first because the
// counters mean nothing without a valid target.
bool TRestoreRunner::Decide(bool Ftp, QString &Status, bool &Failed) {
  const TScanCounters &c = Scan->Counters;
  bool restore = false;
  // 10. Decision.
  if (DirCount == 0) {
    Status = _("No information found to which source the files are to be restored!");
    Failed = true;
    R.ExitCode = ecSource;
  } else if (DirCount < 0) {
    Status = _(" - Error on restore!");
    Failed = true;
    R.ExitCode = ecSource;
  } else if (c.Selected > 0) {
    // Without a prompt, or without a window to show it in, the list counts as confirmed.
    if (Prompt() && Ctx.RestoreUi) {
      TConfirmListRequest req;
      req.Mode = Task.RestMode == rlSingleZip && !Ftp ? cmRestoreZip : cmRestore;
      req.Context = Ftp ? cmNone : cmAll;
      req.TaskName = ShownTaskName(Ctx);
      req.Source = SourceText;
      req.Dest = Task.Origin ? _("to source directory") + QStringLiteral(" (") +
                                   ShortenPath(TargetText, 80) + QLatin1Char(')')
                             : _("to: ") + ShortenPath(Task.DestDir, 80);
      req.Lines << SafeFormat(_("Mode: %s"), {ModeText()})
                << SafeFormat(_("Age: %s"), {Scan->Age.Text})
                << SafeFormat(_("Filter: %s"), {FilterText(Task.Filter)});
      // The password and key mode come from reading zip archives, which an FTP scan does not do
      // here.
      if (!Ftp) {
        req.Password = Scan->CryptPwd.toUtf8();
        req.KeyMode = Scan->KeyMode;
      }
      req.EmptyDirs = Task.EmptyDirs;
      req.Selected = c.Selected;
      restore = Ctx.RestoreUi->ConfirmFileList(req, List);
      if (!restore) {
        Status = _("Canceled by user");
        R.ExitCode = ecStopped;
        Failed = true;
      }
    } else {
      restore = true;
    }
  } else {
    Status = _("No matching files for Restore found!");
    // With 5 skipped files and owOlder the text goes on in a new line with "5 files are up to
    // date!"; with the other rules it ends in "already existing!".
    if (c.Skipped > 0)
      Status += QStringLiteral("\r\n") +
                FormatCount(QString(), _("1 file is "), _("%u files are "), c.Skipped) +
                (Task.Overwrite == owOlder ? _("up to date!") : _("already existing!"));
    Info(Status);
    // A backup that holds nothing at all (an empty or unmounted location,
    // say) or could not be read is a failure, and the destination is left
    // alone. A readable backup in which the filter or the age rule matches
    // nothing is a run that did all it was asked: it says so and ends well.
    if (c.Stored == 0 || !Scan->Errors.isEmpty()) {
      Failed = true;
      // An empty backup read without errors gives ecSource. Once the scan has reported an error it
      // is ecFileErrors, even when nothing was found.
      R.ExitCode = c.Stored == 0 && Scan->Errors.isEmpty() ? ecSource : ecFileErrors;
    } else if (c.Found > 0) {
      // Nothing needs copying, but the destination may still hold files to delete, so the run goes
      // on to reach Synchronize. When the filter or age rule found nothing, this is not reached
      // and nothing is deleted.
      restore = !Ftp && Task.SyncMode && Task.RestMode == rlSeparate;
    }
  }
  // When the user has confirmed the list, the selection made there must stand. Otherwise every
  // entry is selected, headings included.
  if (restore && !(Prompt() && Ctx.RestoreUi))
    for (int i = 0; i < List.Count(); ++i) List.SetSelected(i, true);
  return restore;
}

// Opens the log and the mail before any line goes into them. What the scan and the file system
// check collected is written here, after the head, in the order in which it was found.
void TRestoreRunner::WriteHeads(bool Ftp, TExtFtp *Client) {
  // 11. Log and mail head.
  R.Started = true;
  // A log with its own Now supplies the time. The same StartTime is used for the log head, the
  // mail head and SendMail.
  StartTime = Ctx.Log && Ctx.Log->Now ? Ctx.Log->Now() : QDateTime::currentDateTime();
  Log->BeginLog(StartTime, TaskText());
  Mail->InitMail(Task.MailMode, StartTime, _("Restore files from backup"), TaskText());
  if (Ftp) {
    if (AsksForTls(Task.FtpPar.SecureMode)) {
      if (Client && FtpTlsUsed)
        LogLine(2, Indent6 + QStringLiteral("=> ") + _("Using secure connection (TLS)"));
      else
        LogLine(1, QStringLiteral("  *** ") +
                       SafeFormat(_("Requested secure connection is not available%son "
                                    "connection with \"%s\"!"),
                                  {QStringLiteral(" "), Task.FtpPar.Host}));
    }
  } else {
    LogLine(1, Indent2 + _("Restore from") + QLatin1Char(' ') + LayoutText(Task.RestMode));
  }
  const QString from = Indent2 + _("From: ") + SourceText + QLatin1Char(' ') + DestText;
  LogLine(1, from);
  MailLine(from);
  QString ageText = Scan->Age.Text;
  if (Task.Filter.Mode() != fmOff) ageText += QStringLiteral(" [") + Task.Filter.Filter() + ']';
  LogLine(1, Indent2 + _("Selection: ") + ageText);
  for (const QString &w : FileSystemWarnings) LogLine(2, w);
  for (const QString &e : Scan->Errors) Log->WriteErrorToLog(QStringLiteral("R"), e);
}

// The order counts: the destination is created, then cleared, then filled, and only then
// synchronized, so that deleting never follows a failed restore. Apart from a folder that cannot
// be created, it returns true, even after an error, and Finish then closes the FTP connection.
bool TRestoreRunner::RestoreListed(bool Ftp, TExtFtp *Client) {
  const TScanCounters &c = Scan->Counters;
  // 13. Restoring.
  try {
    if (!Task.Origin && !DirectoryExistsXL(Task.DestDir) && !ForceDirectoriesXL(Task.DestDir)) {
      const QString text = SafeFormat(_("Could not create directory: \"%s\""), {Task.DestDir});
      if (Prompt() && Ctx.Ui)
        Ctx.Ui->ShowError(_("Restore files from backup"),
                          SafeFormat(_("Could not create directory:\r\n\"%s\""), {Task.DestDir}));
      R.Status = text;
      BothLines(QStringLiteral("  *** ") + text);
      R.ExitCode = ecDestination;
      R.Result = brError;
      return false;
    }
    if (Ctx.Progress) {
      TProgressOptions options;
      options.Include(poAction);
      options.Include(poPause);
      Ctx.Progress->ShowProgress(Ctx.Control, TaskText(), _("Destination"),
                                 Task.Origin ? _("to source directory") : Task.DestDir, options,
                                 Ctx.SelAction, Quiet(), false);
    }
    // On failure this leaves R.Errors at -1. The tests for 0 below then skip both the restoring
    // and the synchronizing, while FinalStatus still runs and reports it.
    if (Task.ClearDest && !Ftp) ClearDestination();
    if (R.Errors == 0 && c.Selected > 0) {
      if (Ftp) {
        // The scan has closed its connection, so a new one is needed. A failure is only noted
        // here; the status is written further down, in place of FinalStatus.
        if (ConnectForTransfer(*Client))
          RestoreFtpFiles(*Client);
        else
          FtpConnectFailed = true;
      } else {
        RestoreFiles();
      }
    }
    if (Ctx.Progress) Ctx.Progress->SetSpeed(QString());
    if (!Ftp && Task.SyncMode && Task.RestMode == rlSeparate && R.Errors == 0 && !Stopped())
      Synchronize();
    if (FtpConnectFailed) {
      R.Status = _("Connection to FTP server failed");
      BothLines(QStringLiteral("  *** ") + R.Status);
      R.ExitCode = ecSource;
      R.Result = brError;
    } else {
      FinalStatus(Ftp);
    }
    // Comes after FinalStatus to replace its outcome. When clearing was refused, FinalStatus has
    // set ecFileErrors and a general text; the refusal and ecDestination are what SendMail and the
    // caller get.
    if (!SyncRefusal.isEmpty()) {
      R.Status = SyncRefusal;
      R.ExitCode = ecDestination;
      R.Result = brError;
    }
  } catch (const std::exception &e) {
    // The progress display is ended here because FinalStatus, which would show the final state,
    // may not have been reached.
    if (Ctx.Progress) Ctx.Progress->Terminate();
    LogLine(1, QStringLiteral("  *** ") + _("Unexpected error") + QStringLiteral(" (") +
                   QString::fromUtf8(e.what()) + QLatin1Char(')'));
    R.Status = _("Unexpected error");
    R.ExitCode = ecFileErrors;
    R.Result = brError;
  }
  return true;
}

// Each failure sets R.Errors to -1, a marker and not a count, and writes its reason to the log.
// Nothing is deleted until the refusal and the scan errors have been ruled out.
void TRestoreRunner::ClearDestination() {
  const QString dest = Task.DestDir;
  // Never the original places, a whole drive, the home folder, the
  // settings or a folder that holds the backup or lies in it.
  const QString refusal =
      Task.Origin ? SafeFormat(_("The contents of \"%s\" are not deleted: the folder holds "
                                 "the backup, a drive or the home folder"),
                               {dest})
                  : DeletionRefusal(dest, {Task.Source});
  if (!refusal.isEmpty()) {
    Log->WriteErrorToLog(QStringLiteral("R"), refusal);
    // Kept as well, so that the run ends with this reason as its status. The two failures below
    // leave it unset and get the text of FinalStatus.
    SyncRefusal = refusal;
    R.Errors = -1;
    return;
  }
  // What a part of the backup that could not be read would have put back
  // stays where it is: nothing is cleared, and so nothing is restored.
  if (!Scan->Errors.isEmpty()) {
    Log->WriteErrorToLog(
        QStringLiteral("R"),
        SafeFormat(_("The contents of \"%s\" are not deleted: the backup could not be read "
                     "completely"),
                   {dest}));
    R.Errors = -1;
    return;
  }
  if (DeleteDirTree(dest, false)) {
    LogLine(2, Indent6 + SafeFormat(_("Contents of directory was deleted: \"%s\""), {dest}));
  } else {
    Log->WriteErrorToLog(QStringLiteral("R"),
                         SafeFormat(_("Error deleting the contents of directory: \"%s\""), {dest}));
    R.Errors = -1;
  }
}

bool TRestoreRunner::ConnectForTransfer(TExtFtp &Ftp) {
  // At least one attempt is made, even with ConnAttempts at 0. The certificate is checked unless
  // the task says fcvNone.
  if (!Ftp.DoConnect(qMax(1, Task.FtpPar.ConnAttempts), Task.FtpPar.CertVerify != fcvNone))
    return false;
  if (!Task.FtpPar.Directory.isEmpty() && !Ftp.ChangeToDir(Task.FtpPar.Directory)) return false;
  // Read after the change of directory, so FtpRoot is the path as the server names it and not as
  // the task spells it.
  FtpRoot = AddTrailingDelimiter(Ftp.GetCurrentDir());
  return true;
}

// Sorts the run into four outcomes: the destination could not be cleared, no faults, warnings
// only, and errors. The negative marker must be tested first, as the later tests treat R.Errors as
// a count. A stop without faults gets its own status within the second.
void TRestoreRunner::FinalStatus(bool Ftp) {
  qint32 code = srNoAction;
  TResultStatus mode = psOK;
  QString s1, s2;
  quint32 colour = 0x0000FF;
  const bool stopped = Stopped();
  if (R.Errors < 0) {
    mode = psError;
    s1 = SafeFormat(_("The contents of \"%s\" could not be deleted"), {Task.DestDir});
    R.Status = _(" - Error on restore!");
    R.ExitCode = ecFileErrors;
    // The marker becomes an ordinary count of one error for whoever reads R.
    R.Errors = 1;
  } else if (R.Errors == 0 && R.Warnings == 0 && R.ScanErrors == 0) {
    // SyncText stays empty when nothing was deleted, and the status line then leaves that part
    // out.
    if (!Ftp && Task.SyncMode && R.Deleted > 0)
      SyncText =
          FormatCount(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), R.Deleted);
    if (stopped) {
      mode = psCancel;
      s1 = _("Canceled by user") + QStringLiteral(" - ") + RestoredText(R.Restored);
      s2 = SyncText;
      R.Status = _("Canceled by user");
      R.ExitCode = ecStopped;
    } else {
      if (Ctx.Progress) Ctx.Progress->SetTotalProgress(100);
      s1 = RestoredText(R.Restored);
      s2 = SyncText;
      colour = OkColour;
      R.Status = _("OK");
    }
  } else if (R.Warnings > 0 && R.Errors == 0 && R.ScanErrors == 0) {
    mode = psError;
    s1 = SafeFormat(_("%u warning(s) during restore"), {R.Warnings}) + QStringLiteral(" - ") +
         SafeFormat(_("%u files restored"), {R.Restored});
    R.Status = SafeFormat(_("%u warning(s) during restore"), {R.Warnings});
    R.ExitCode = ecFileErrors;
  } else {
    // Scan errors count too: 2 failed files and 1 unreadable folder give "3 error(s) during
    // restore".
    const qint32 errors = R.Errors + R.ScanErrors;
    R.Restored = RestoredCount(Ftp);
    mode = psError;
    s1 = RestoredText(R.Restored) + QStringLiteral(" - ") +
         FormatCount(QString(), _("1 error"), _("%u errors"), errors);
    R.Status = SafeFormat(_("%u error(s) during restore"), {errors});
    // When the run was stopped as well, the exit code says so, while the status text still names
    // the errors.
    R.ExitCode = stopped ? ecStopped : ecFileErrors;
  }
  // Without a progress display, code stays srNoAction.
  if (Ctx.Progress)
    code = Ctx.Progress->ShowStatus(mode, _("Restore finished"), s1, s2, colour, Wait());
  R.ShowLog = (code & srShowLog) != 0;
  // srShowLog is a flag on top of the answer, so it is read first and then masked out before the
  // answer is turned into an action. A run with a failing exit code gives brError whatever was
  // answered.
  R.Result = R.ExitCode == ecOK ? StatusResultToAction(code & ~srShowLog) : brError;
  // An answer that maps to brError must not make a good run look failed.
  if (R.Result == brError && R.ExitCode == ecOK) R.Result = brOK;
  // 13.7 The end of the log.
  Log->WriteErrorSummary();
  const QString end = RunEndLine();
  LogLine(1, end);
  MailLine(end);
  QString line =
      Indent2 + _("Status: ") + R.Status + QStringLiteral(" (") +
      (Ftp ? SafeFormat(_("%u files restored"), {R.Restored}) : RestoredText(R.Restored));
  if (!SyncText.isEmpty()) line += QStringLiteral(" - ") + SyncText;
  line += QLatin1Char(')');
  LogLine(1, line);
  // An FTP run leaves this line out of the mail's lines; it still reaches SendMail through
  // LastStatusLine.
  if (!Ftp) MailLine(line);
  LastStatusLine = line;
}

// Needs StartTime from WriteHeads and the final R, so it comes last on both ways through Finish.
// Whether it reports an error depends on the exit code and not on R.Result, which may hold the
// user's answer.
void TRestoreRunner::SendMail() {
  const bool error = R.ExitCode != ecOK;
  Mail->Log = Log;
  Mail->Ui = Ctx.Ui;
  Mail->SendMail(Task.MailMode, Task.MailData, StartTime, QDateTime::currentDateTime(),
                 Ctx.TaskFile, _("Restore on "), LastStatusLine, Indent2 + _("Status: ") + R.Status,
                 error, Ctx.Interaction);
  // Closed only now, when neither the source nor a share destination is needed any more.
  CloseNetworkConnection();
}

// During the call Task.DestDir may name the connection folder of a share; it is put back before
// the return, so the task must not be used elsewhere meanwhile.
TRestoreRunResult RestoreLocal(TRestoreTask &Task, const TRestoreRunContext &Context) {
  TRestoreRunner runner(Task, Context);
  return runner.RunLocal();
}

// The caller's client is disconnected after the scan and connected again for the transfers. It
// comes back disconnected and has to be connected anew before further use.
TRestoreRunResult RestoreFtp(TRestoreTask &Task, TExtFtp &Ftp, const TRestoreRunContext &Context) {
  TRestoreRunner runner(Task, Context);
  return runner.RunFtp(Ftp);
}
