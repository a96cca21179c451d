// The job entry of a backup: a task file from start to end, and the small
// helpers of the entries (archive name, log destination, external programs).

#include "BackupRun.h"

#include "BackupConsts.h"
#include "BackupScan.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "EventLog.h"
#include "ExternalProg.h"
#include "PathUtils.h"
#include "TaskLog.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "WinApiUtils.h"
#include "WinDevUtils.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The event of a task file that was not found.
constexpr quint32 EventTaskNotFound = 0xC000000E;

QString DateTimeText(const QDateTime &Time) {
  return FormatDateTimeText(DateDisplayFormat + u' ' + TimeSecDisplayFormat, Time,
                            ProgramFormatSettings);
}

bool PromptMode(TInteraction Mode) { return Mode == iaPrompt || Mode == iaErrorPrompt; }

// A task file that is not there: a line in a log with the default settings
// and the message by the interaction mode.
void ReportMissingTask(const TBackupRunContext &Context, TTaskLog &Log, const QDateTime &Now) {
  Log.CheckLogError(Log.OpenLogFile(1, QString(), false), PromptMode(Context.Interaction));
  Log.InitLog(_("Data backup"));
  const QString title =
      Context.Nr > 0 ? SafeFormat(_("Automatic backup %u: "), {Context.Nr}) + Context.Slot.TaskName
                     : _("Backup task") + QStringLiteral(": ") +
                           MakeRelativePath(AddTrailingDelimiter(CurrentTaskDir), Context.TaskPath);
  Log.BeginLog(Now, title);
  Log.WriteToLog(1, QStringLiteral("  *** ") + DateTimeText(Now) + QStringLiteral(" - ") +
                        _("File not found") + QStringLiteral(": ") + Context.TaskPath);
  if (Context.Interaction == iaQuiet) {
    if (EventLogAvailable)
      WriteEventLog(QStringLiteral("Corvane"), EVENTLOG_ERROR_TYPE, 1, EventTaskNotFound,
                    {Context.TaskPath});
    return;
  }
  const QString prefix =
      Context.Nr > 0 ? SafeFormat(_("Automatic backup %u: "), {Context.Nr}) : QString();
  InteractionOf(Context.Ui)
      .ShowError(QString(),
                 prefix + SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {Context.TaskPath}));
}

}  // namespace

QString GetFirstSourceVolume(const TBackupTaskModel &Task) {
  if (Task.DirList.empty()) return QString();
  const TExtensionList &first = Task.DirList.front();
  if (!first.VName.isEmpty()) return first.VName;
  QString label;
  return GetVolumeLabel(first.SPath, label) ? label : QString();
}

QString MakeZipName(const TBackupTaskModel &Task, const QString &Name) {
  const QString name =
      Name.isEmpty() ? QStringLiteral("CV-Zip-") + QDate::currentDate().toString(Qt::ISODate)
                     : ExpandTaskPlaceholders(Name, GetFirstSourceVolume(Task), Task.BackupCount);
  return AddFileExtension(name, QStringLiteral(".zip"), 0);
}

QString LogDestination(const TBackupTaskModel &Task) {
  if (Task.BuFtp) return QString();
  return ExpandTaskPlaceholders(Task.Destination, GetFirstSourceVolume(Task), Task.BackupCount);
}

bool ExtActive(qint32 PreFlags, qint32 PostFlags) { return ((PreFlags | PostFlags) & epEnabled); }

void ApplyRunResult(TBackupTaskModel &Task, const TBackupRunResult &Result) {
  const size_t n = std::min(Task.DirList.size(), Result.Entries.size());
  for (size_t i = 0; i < n; ++i) {
    TExtensionList &e = Task.DirList[i];
    const TBackupEntryState &s = Result.Entries[i];
    e.ICount = s.ICount;
    e.IBytes = s.IBytes;
    e.SyncCount = s.SyncCount;
    e.IsAvailable = s.IsAvailable;
  }
}

namespace {

// The log every entry opens before its run, with the task's settings.
void PrepareLog(TTaskLog &Log, const TBackupRunContext &Context) {
  Log.Ui = Context.LogUi;
  Log.Dialogs = Context.Ui;
  Log.Echo = Context.LogEcho;
  Log.CmdProtMode = Context.Options.CmdProtMode;
  Log.IsPortable = Context.Options.IsPortable;
  if (Context.Now) Log.Now = Context.Now;
}

// The run of a loaded task: the task log opened, the run with the archive
// name ZipName (again while it answers brRepeat when Repeat is set; the log
// stays open), the status written back into the task file (unless
// "directory:" replaced the sources). The caller closes the log.
// The task's log opened for a run of it (MailLog: with the temporary log
// of the mail report), its open error reported.
void OpenTaskLog(const TBackupTaskModel &Task, TTaskLog &Log, const TBackupRunContext &Context,
                 qint32 Mode, bool MailLog) {
  Log.ShowErrors = Task.ShowErrors;
  Log.TaskTitle = QFileInfo(Context.TaskPath).completeBaseName();
  Log.OwnLogFile = ExpandLogName(QStringLiteral("%taskname%.log"), Task.LoadedTaskName);
  const QString logName = TaskLogTarget(
      Task.TaskLogName, ExpandLogName(Task.TaskLogName, Task.LoadedTaskName, LogDestination(Task)),
      Log.OwnLogFile);
  const qint32 err = Log.OpenLogFile(Mode, logName, MailLog);
  Log.CheckLogError(err, PromptMode(Context.Interaction));
}

TBackupRunResult RunLoadedTask(TBackupTaskModel &Task, TTaskLog &Log,
                               const TBackupRunContext &Context, const QString &ZipName,
                               bool Repeat) {
  OpenTaskLog(Task, Log, Context, Task.TaskProtMode,
              Task.MailMode != mmNone && Task.MailData.LogMode != mmNone);
  TBackupRunContext context = Context;
  context.ZipName = ZipName;
  TBackupRunResult result;
  do {
    result = RunBackup(Task, Log, context);
  } while (Repeat && result.Result == brRepeat);
  result.TaskRead = true;
  if (Context.Options.ReplSourceDir.isEmpty() && !Context.TaskPath.isEmpty())
    result.StatusWritten =
        WriteTaskStatus(Task, Context.TaskPath, result.Failed ? brError : result.Result,
                        result.StartTime, [&Log](const QString &Line) { Log.WriteToLog(1, Line); });
  return result;
}

// What an exception that left the run makes of the result.
void RunBroke(TTaskLog &Log, TBackupRunResult &Result, const char *What) {
  QString line = QStringLiteral("  *** ") + _("Unexpected error during backup");
  if (What) line += QStringLiteral(" (") + QString::fromUtf8(What) + u')';
  Log.WriteToLog(1, line);
  Result.Result = brError;
  Result.Failed = true;
  if (Result.ExitCode == ecOK) Result.ExitCode = ecFileErrors;
}

TBackupRunResult CloseRunLog(TTaskLog &Log, TBackupRunResult Result) {
  Result.LogFile = Log.LastLogFile();
  Log.RunExitCode = Result.ExitCode;
  Log.CloseLogFile(true);
  // The log was to be printed and was not: not everything asked was done.
  if (Log.PrintFailed() && Result.ExitCode == ecOK) Result.ExitCode = ecFileErrors;
  return Result;
}

}  // namespace

TBackupRunResult DoBackupJob(const TBackupRunContext &Context) {
  TBackupRunResult result;
  TTaskLog log;
  PrepareLog(log, Context);
  const QDateTime now = Context.Now ? Context.Now() : QDateTime::currentDateTime();
  result.StartTime = result.EndTime = now;
  try {
    if (!QFileInfo(Context.TaskPath).isFile()) {
      result.ExitCode = ecTaskNotFound;
      ReportMissingTask(Context, log, now);
      log.RunExitCode = ecTaskNotFound;
      log.CloseLogFile(true);
      return result;
    }
    TBackupTaskModel task;
    task.CmdTmPeriod = Context.Options.CmdTmPeriod;
    task.ReplSourceDir = Context.Options.ReplSourceDir;
    task.CmdAltUser = Context.Options.CmdAltUser;
    QString error;
    if (!ReadTaskFile(task, Context.TaskPath, true, Context.Interaction, &error)) {
      // Unreadable: the configuration cannot be used; without a message the
      // user stopped at a missing medium.
      result.ExitCode = error.isEmpty() ? ecStopped : ecInvalidTask;
      if (!error.isEmpty()) InteractionOf(Context.Ui).ShowError(QString(), error);
      return result;
    }
    result.TaskRead = true;
    task.ActTaskName = Context.TaskPath;
    const bool quiet = IsQuietMode(Context.Interaction);
    ScanDirEntries(task, task.ScanDirs, quiet ? nullptr : Context.Progress);
    result = RunLoadedTask(
        task, log, Context,
        MakeZipName(task, Context.Options.CmdZip.isEmpty() ? task.ZipName : Context.Options.CmdZip),
        false);
  } catch (const std::exception &e) {
    // Nothing leaves the engine's thread: the run failed and says so.
    RunBroke(log, result, e.what());
  } catch (...) {
    RunBroke(log, result, nullptr);
  }
  return CloseRunLog(log, result);
}

TBackupRunResult DoDirectBackup(TBackupTaskModel &Task, const TBackupRunContext &Context) {
  TBackupRunResult result;
  TTaskLog log;
  PrepareLog(log, Context);
  result.StartTime = result.EndTime = Context.Now ? Context.Now() : QDateTime::currentDateTime();
  try {
    if (Task.ScanDirs) ScanDirEntries(Task, true, Context.Progress);
    result = RunLoadedTask(Task, log, Context, Context.ZipName, true);
  } catch (const std::exception &e) {
    RunBroke(log, result, e.what());
  } catch (...) {
    RunBroke(log, result, nullptr);
  }
  return CloseRunLog(log, result);
}

TBackupRunResult DoSimulatedBackup(const TBackupTaskModel &Task, const TBackupRunContext &Context) {
  TBackupRunResult result;
  TTaskLog log;
  PrepareLog(log, Context);
  result.StartTime = result.EndTime = Context.Now ? Context.Now() : QDateTime::currentDateTime();
  try {
    // The task's log at its level (at least Short), never printed, never
    // emptied first: a simulation adds its section to the task's history.
    const qint32 level = std::max<qint32>(Task.TaskProtMode & lmLevelMask, lmShort);
    OpenTaskLog(Task, log, Context, level | (Task.TaskProtMode & (lmErrorSummary | lmWarnings)),
                false);
    result.TaskRead = true;
    result.ExitCode = SimulateBackup(Task, log, Context);
    result.Failed = result.ExitCode != ecOK;
    result.Result = result.Failed ? brError : brOK;
  } catch (const std::exception &e) {
    RunBroke(log, result, e.what());
  } catch (...) {
    RunBroke(log, result, nullptr);
  }
  result.LogFile = log.LastLogFile();
  log.CloseLogFile(false);
  return result;
}
