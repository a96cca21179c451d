/*
 * Runs one clean-up task file from start to end and hands back its outcome. The task is read
 * first, because the entry that carries log, mail and context is built from its settings. Control
 * then takes one of four branches: FTP, no folder, refused folder or local run. Each leaves its
 * outcome in result.Run, from which the outer result is copied last.
 */
#include "CleanupStart.h"

#include "BackupJobs.h"
#include "CvUtils.h"
#include "FtpUtils.h"
#include "KeepAwake.h"
#include "MailReport.h"
#include "TaskLog.h"
#include "ToolTaskCommon.h"
#include "Translation.h"

#include <QFileInfo>

TCleanupStartResult StartCleanup(const QString &TaskFile, const TCleanupRunContext &Context,
                                 qint32 CmdProtMode) {
  TCleanupStartResult result;
  TCleanupTask task;
  ReadCleanupTaskFile(TaskFile, task);
  TToolEntry entry(_("Clean up backup directory"), _("Cleaning up backups"), TaskFile, Context,
                   CmdProtMode, task.ProtMode, task.TaskLogName, task.MailMode, task.MailData);
  TTaskLog &log = entry.Log;
  const TRestoreRunContext &ctx = entry.Ctx;
  result.LogFile = log.LastLogFile();
  if (task.CuFtp) {
    std::unique_ptr<TExtFtp> ftp =
        ConnectToolFtp(task.FtpPar, ctx, log, result.Run.ExitCode, result.Run.Message);
    // Without a connection result.Run keeps the exit code and message that ConnectToolFtp was
    // given to fill.
    if (ftp) result.Run = CleanupFtp(task, *ftp, ctx);
  } else if (task.Directory.isEmpty()) {
    result.Run.ExitCode = ecSource;
    result.Run.Message = _("No directory specified!");
  } else if (const QString refusal = UnusableFolderText(task.Directory); !refusal.isEmpty()) {
    // A relative folder, or one with a placeholder, would be looked for
    // below whatever folder the program was started in: nothing is
    // deleted on such a guess.
    result.Run.ExitCode = ecInvalidTask;
    result.Run.Message = _("Invalid task configuration") + QStringLiteral(": ") + refusal;
  } else {
    result.Run = CleanupLocal(task, ctx);
  }
  // A run that has started is not reported a second time here.
  if (!result.Run.Started && !result.Run.Message.isEmpty()) {
    result.Run.Result = brError;
    entry.Fail(_("Cleanup task"), _("Cleanup on "), result.Run.Message);
  }
  result.Message = result.Run.Message;
  result.ExitCode = result.Run.ExitCode;
  result.Result = result.Run.Result;
  return result;
}
