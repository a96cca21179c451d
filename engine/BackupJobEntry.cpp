// The job entry of a backup: a task file from start to end, and the small
// helpers of the entries (archive name, log destination, external programs).

#include "BackupRun.h"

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

TBackupRunResult DoBackupJob(const TBackupRunContext &Context) {
  TBackupRunResult result;
  TTaskLog log;
  log.Ui = Context.LogUi;
  log.CmdProtMode = Context.Options.CmdProtMode;
  log.IsPortable = Context.Options.IsPortable;
  if (Context.Now) log.Now = Context.Now;
  const QDateTime now = Context.Now ? Context.Now() : QDateTime::currentDateTime();
  result.StartTime = result.EndTime = now;
  try {
    if (!QFileInfo(Context.TaskPath).isFile()) {
      result.ExitCode = 1;
      ReportMissingTask(Context, log, now);
      log.RunExitCode = 1;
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
      result.ExitCode = error.isEmpty() ? 5 : 6;
      if (!error.isEmpty()) InteractionOf(Context.Ui).ShowError(QString(), error);
      return result;
    }
    result.TaskRead = true;
    task.ActTaskName = Context.TaskPath;
    const bool quiet = IsQuietMode(Context.Interaction);
    ScanDirEntries(task, task.ScanDirs, quiet ? nullptr : Context.Progress);
    log.ShowErrors = task.ShowErrors;
    log.TaskTitle = QFileInfo(Context.TaskPath).completeBaseName();
    const qint32 err =
        log.OpenLogFile(task.TaskProtMode,
                        ExpandLogName(task.TaskLogName, task.LoadedTaskName, LogDestination(task)),
                        task.MailMode != mmNone && task.MailData.LogMode != mmNone);
    log.CheckLogError(err, PromptMode(Context.Interaction));
    TBackupRunContext context = Context;
    context.ZipName =
        MakeZipName(task, Context.Options.CmdZip.isEmpty() ? task.ZipName : Context.Options.CmdZip);
    result = RunBackup(task, log, context);
    result.TaskRead = true;
    if (Context.Options.ReplSourceDir.isEmpty())
      result.StatusWritten = WriteTaskStatus(
          task, Context.TaskPath, result.Failed ? brError : result.Result, result.StartTime,
          [&log](const QString &Line) { log.WriteToLog(1, Line); });
  } catch (const std::exception &e) {
    // Nothing leaves the engine's thread: the run failed and says so.
    log.WriteToLog(1, QStringLiteral("  *** ") + _("Unexpected error during backup") +
                          QStringLiteral(" (") + QString::fromUtf8(e.what()) + u')');
    result.Result = brError;
    result.Failed = true;
    if (result.ExitCode == 0) result.ExitCode = 4;
  } catch (...) {
    log.WriteToLog(1, QStringLiteral("  *** ") + _("Unexpected error during backup"));
    result.Result = brError;
    result.Failed = true;
    if (result.ExitCode == 0) result.ExitCode = 4;
  }
  result.LogFile = log.LastLogFile();
  log.RunExitCode = result.ExitCode;
  log.CloseLogFile(true);
  return result;
}
