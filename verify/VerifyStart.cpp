/*
 * Takes a verify task file from disk to a finished result. The task is read first, because the
 * entry that holds the log and mail report is built from its values. Then either an FTP connection
 * is made and handed to VerifyFtp, or the local paths are checked and VerifyLocal runs. A failure
 * that kept the run from starting ends up in one message, which decides at the end whether the
 * entry reports it.
 */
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
  TVerifyTask task;
  ReadVerifyTaskFile(TaskFile, task);
  TToolEntry entry(_("Verify backed-up files"), _("Verifying files"), TaskFile, Context,
                   CmdProtMode, task.ProtMode, task.TaskLogName, task.MailMode, task.MailData);
  TTaskLog &log = entry.Log;
  const TRestoreRunContext &ctx = entry.Ctx;
  result.LogFile = log.LastLogFile();
  QString message;
  if (task.VfFtp) {
    std::unique_ptr<TExtFtp> ftp =
        ConnectToolFtp(task.FtpPar, ctx, log, result.Run.ExitCode, message);
    // The pointer owns the connection for the whole run; VerifyFtp only borrows it.
    if (ftp) result.Run = VerifyFtp(task, *ftp, ctx);
  } else if (task.Source.isEmpty()) {
    message = _("Please specify the directory to be verified!");
    result.Run.ExitCode = ecInvalidTask;
  } else if (!task.Origin && task.DestDir.isEmpty()) {
    message = _("Please specify the directory used for verification!");
    result.Run.ExitCode = ecInvalidTask;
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
  // A run that reported for itself leaves the message empty, so it is not reported a second time.
  if (!message.isEmpty()) {
    result.Run.Result = brError;
    entry.Fail(_("Verify task"), _("Verified on "), message);
  }
  result.Message = message;
  result.ExitCode = result.Run.ExitCode;
  result.Result = result.Run.Result;
  return result;
}
