/*
 * Carries one restore task file from reading to result. The task is read first because its log
 * mode, log name and mail settings go into the entry object, which then supplies the log and the
 * context for the run. One of three ways follows: refusal of the destination folder, an FTP run or
 * a local run. A refused task, or a run that failed before it started, gets a message here, and a
 * message is what leads to entry.Fail.
 */
#include "RestoreStart.h"

#include "CvUtils.h"
#include "FtpConnect.h"
#include "FtpUtils.h"
#include "KeepAwake.h"
#include "MailReport.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "TaskLog.h"
#include "ToolTaskCommon.h"
#include "Translation.h"
#include "UserInteraction.h"

#include <QFileInfo>

TRestoreStartResult StartRestore(const QString &TaskFile, const TRestoreRunContext &Context,
                                 qint32 CmdProtMode) {
  TRestoreStartResult result;
  TRestoreTask task;
  // ReadRestoreTaskFile takes its default for a missing LogFile key from this value, so it must be
  // set before the read.
  task.ProtMode = GetToolLogMode(16);
  ReadRestoreTaskFile(TaskFile, task);
  TToolEntry entry(_("Restore files from backup"), _("Restoring files"), TaskFile, Context,
                   CmdProtMode, task.ProtMode, task.TaskLogName, task.MailMode, task.MailData);
  TTaskLog &log = entry.Log;
  const TRestoreRunContext &ctx = entry.Ctx;
  result.LogFile = log.LastLogFile();
  QString message;
  // A folder to restore into that still holds a placeholder or is relative
  // would be made below the current folder: nothing is restored then.
  const QString refusal =
      task.Origin || task.DestDir.isEmpty() ? QString() : UnusableFolderText(task.DestDir);
  if (!refusal.isEmpty()) {
    message = _("Invalid task configuration") + QStringLiteral(": ") + refusal;
    result.Run.Result = brError;
    result.Run.ExitCode = ecInvalidTask;
  } else if (task.RsFtp) {
    TExitCode exitCode = ecOK;
    QString error;
    std::unique_ptr<TExtFtp> ftp = ConnectToolFtp(task.FtpPar, ctx, log, exitCode, error);
    if (ftp) {
      result.Run = RestoreFtp(task, *ftp, ctx);
    } else {
      result.Run.Result = brError;
      result.Run.ExitCode = exitCode;
    }
    // A run that failed after it started keeps its own result and exit code and gets no message.
    // Before that point, each code other than ecStopped ends as ecSource.
    if (result.Run.Result == brError && !result.Run.Started) {
      if (result.Run.ExitCode == ecStopped) {
        message = _("Canceled by user");
      } else {
        message =
            _("Connection to FTP server failed") + QStringLiteral(": ") + GetFtpUrl(task.FtpPar);
        result.Run.ExitCode = ecSource;
      }
    }
  } else {
    result.Run = RestoreLocal(task, ctx);
    task.ClearDest = false;
    if (result.Run.Result == brError && !result.Run.Started) {
      if (result.Run.ExitCode == ecStopped) {
        message = _("Canceled by user");
      } else {
        // Missing decides which folder is named: 1 stands for the source, marked (S), and any
        // other value names the destination, marked (D).
        message = SafeFormat(_("Could not find directory: \"%s\""),
                             {result.Run.Missing == 1 ? task.Source + QStringLiteral(" (S)")
                                                      : task.DestDir + QStringLiteral(" (D)")});
        result.Run.ExitCode = ecSource;
      }
    }
  }
  if (!message.isEmpty()) entry.Fail(_("Restore task"), _("Restore on "), message);
  result.Message = message;
  result.ExitCode = result.Run.ExitCode;
  result.Result = result.Run.Result;
  return result;
}
