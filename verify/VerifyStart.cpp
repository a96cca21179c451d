#include "VerifyStart.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "FtpConnect.h"
#include "FtpUtils.h"
#include "KeepAwake.h"
#include "MailReport.h"
#include "StringUtils.h"
#include "TaskLog.h"
#include "ToolTaskCommon.h"
#include "Translation.h"
#include "UserInteraction.h"

#include <QFileInfo>

TVerifyStartResult StartVerify(const QString &TaskFile, const TVerifyRunContext &Context,
                               qint32 CmdProtMode) {
  TVerifyStartResult result;
  const TKeepAwake awake(_("Verifying files"));
  TVerifyTask task;
  ReadVerifyTaskFile(TaskFile, task);

  TTaskLog log;
  log.CmdProtMode = CmdProtMode;
  TMailReport mail;
  const bool mailLog = task.MailMode != mmNone && task.MailData.LogMode != mmNone;
  const qint32 logError =
      log.OpenLogFile(task.ProtMode, ExpandLogName(task.TaskLogName, TaskFile), mailLog);
  log.CheckLogError(logError, Context.Interaction == iaPrompt);
  log.InitLog(_("Verify backed-up files"));
  result.LogFile = log.LastLogFile();

  TVerifyRunContext ctx = Context;
  ctx.TaskFile = TaskFile;
  ctx.Log = &log;
  ctx.Mail = &mail;
  QString message;
  if (task.VfFtp) {
    std::unique_ptr<TExtFtp> ftp =
        ConnectToolFtp(task.FtpPar, ctx, log, result.Run.ExitCode, message);
    if (ftp) result.Run = VerifyFtp(task, *ftp, ctx);
  } else if (task.Source.isEmpty()) {
    message = _("Please specify the directory to be verified!");
    result.Run.ExitCode = 6;
  } else if (!task.Origin && task.DestDir.isEmpty()) {
    message = _("Please specify the directory used for verification!");
    result.Run.ExitCode = 6;
  } else {
    result.Run = VerifyLocal(task, ctx);
    if (result.Run.Missing == 2)
      message = SafeFormat(_("Could not find directory: \"%s\""),
                           {task.DestDir + QStringLiteral(" (D)")});
    else if (result.Run.Missing == 1 && task.VerifyMode != vlSeparate)
      message = SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {task.Source});
    else if (result.Run.Missing == 1)
      message =
          SafeFormat(_("Could not find directory: \"%s\""), {task.Source + QStringLiteral(" (S)")});
  }
  if (!message.isEmpty()) {
    result.Run.Result = brError;
    ReportStartFailure(log, mail, Context, _("Verify backed-up files"),
                       _("Verify task") + QStringLiteral(": ") + QFileInfo(TaskFile).fileName(),
                       _("Verified on "), message, task.MailMode, task.MailData, TaskFile);
  }
  log.CloseLogFile(false);
  result.Message = message;
  result.ExitCode = result.Run.ExitCode;
  result.Result = result.Run.Result;
  return result;
}
