#include "RestoreStart.h"

#include "CvUtils.h"
#include "FtpConnect.h"
#include "FtpUtils.h"
#include "MailReport.h"
#include "Power.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "TaskLog.h"
#include "Translation.h"
#include "UserInteraction.h"

#include <QFileInfo>

namespace {

// The computer neither sleeps nor goes idle while the object lives (as far
// as logind lets it; the run goes on without).
class TKeepAwake {
 public:
  TKeepAwake() {
    FHeld = TakeInhibitor(Key(), QStringLiteral("sleep:idle"), QStringLiteral("Corvane"),
                          _("Restoring files"), TInhibitMode::Block);
  }
  ~TKeepAwake() {
    if (FHeld) ReleaseInhibitor(Key());
  }
  TKeepAwake(const TKeepAwake &) = delete;
  TKeepAwake &operator=(const TKeepAwake &) = delete;

 private:
  uintptr_t Key() const { return reinterpret_cast<uintptr_t>(this); }
  bool FHeld = false;
};

}  // namespace

TRestoreStartResult StartRestore(const QString &TaskFile, const TRestoreRunContext &Context,
                                 qint32 CmdProtMode) {
  TRestoreStartResult result;
  const TKeepAwake awake;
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
    TFtpConnectOptions options;
    options.Certs = Context.FtpCerts;
    options.TempDir = Context.TempDir.isEmpty() ? GetProgramTempDir() : Context.TempDir;
    options.LogName = GetLogDir() + QStringLiteral("CvFtp.log");
    options.MayAsk = Context.Interaction == iaPrompt || Context.Interaction == iaErrorPrompt;
    options.Ui = Context.Ui;
    options.CreateDirectory = false;
    QString error;
    bool cancelled = false;
    std::unique_ptr<TExtFtp> ftp = ConnectFtp(task.FtpPar, options, error, &cancelled);
    if (ftp) {
      result.Run = RestoreFtp(task, *ftp, ctx);
    } else {
      result.Run.Result = brError;
      result.Run.ExitCode = cancelled ? 5 : 3;
      if (!error.isEmpty()) log.WriteToLog(2, QStringLiteral("      ") + error);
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
  if (!message.isEmpty()) {
    if (Context.Interaction == iaPrompt && Context.Ui)
      Context.Ui->ShowError(_("Restore files from backup"), message);
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = _("Restore task") + QStringLiteral(": ") + QFileInfo(TaskFile).fileName();
    log.BeginLog(now, text);
    log.WriteToLog(QStringLiteral("  *** ") + message);
    mail.Log = &log;
    mail.Ui = Context.Ui;
    mail.InitMail(task.MailMode, now, _("Restore files from backup"), text);
    mail.SendMail(task.MailMode, task.MailData, now, now, TaskFile, _("Restore on "),
                  QStringLiteral("  *** ") + message,
                  QStringLiteral("  ") + _("Status: ") + message, true, Context.Interaction);
  }
  log.CloseLogFile(false);
  result.Message = message;
  result.ExitCode = result.Run.ExitCode;
  result.Result = result.Run.Result;
  return result;
}
