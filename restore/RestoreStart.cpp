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
  const TKeepAwake awake(_("Restoring files"));
  TRestoreTask task;
  task.ProtMode = GetToolLogMode(16);
  ReadRestoreTaskFile(TaskFile, task);

  TTaskLog log;
  log.CmdProtMode = CmdProtMode;
  TMailReport mail;
  const bool mailLog = task.MailMode != mmNone && task.MailData.LogMode != mmNone;
  const qint32 logError =
      log.OpenLogFile(task.ProtMode, ExpandLogName(task.TaskLogName, TaskFile), mailLog);
  log.CheckLogError(logError, Context.Interaction == iaPrompt);
  log.InitLog(_("Restore files from backup"));
  result.LogFile = log.LastLogFile();

  TRestoreRunContext ctx = Context;
  ctx.TaskFile = TaskFile;
  ctx.Log = &log;
  ctx.Mail = &mail;
  QString message;
  if (task.RsFtp) {
    qint32 exitCode = 0;
    QString error;
    std::unique_ptr<TExtFtp> ftp = ConnectToolFtp(task.FtpPar, ctx, log, exitCode, error);
    if (ftp) {
      result.Run = RestoreFtp(task, *ftp, ctx);
    } else {
      result.Run.Result = brError;
      result.Run.ExitCode = exitCode;
    }
    if (result.Run.Result == brError && !result.Run.Started) {
      if (result.Run.ExitCode == 5) {
        message = _("Canceled by user");
      } else {
        message =
            _("Connection to FTP server failed") + QStringLiteral(": ") + GetFtpUrl(task.FtpPar);
        result.Run.ExitCode = 3;
      }
    }
  } else {
    result.Run = RestoreLocal(task, ctx);
    task.ClearDest = false;
    if (result.Run.Result == brError && !result.Run.Started) {
      if (result.Run.ExitCode == 5) {
        message = _("Canceled by user");
      } else {
        message = SafeFormat(_("Could not find directory: \"%s\""),
                             {result.Run.Missing == 1 ? task.Source + QStringLiteral(" (S)")
                                                      : task.DestDir + QStringLiteral(" (D)")});
        result.Run.ExitCode = 3;
      }
    }
  }
  if (!message.isEmpty())
    ReportStartFailure(log, mail, Context, _("Restore files from backup"),
                       _("Restore task") + QStringLiteral(": ") + QFileInfo(TaskFile).fileName(),
                       _("Restore on "), message, task.MailMode, task.MailData, TaskFile);
  log.CloseLogFile(false);
  result.Message = message;
  result.ExitCode = result.Run.ExitCode;
  result.Result = result.Run.Result;
  return result;
}
