/*
 * Carries what the tool tasks have in common: opening and writing their files with exceptions
 * turned into results, paired helpers that read and write the shared sections, the FTP connection
 * and the report of a failed start. TToolEntry ties this together for one run: its constructor
 * opens and heads the log and points the run's context at its own log and mail, Fail reports
 * through them, and the destructor closes the log. A reader and its writer use the same section
 * and key names, so a change to one needs the same change in the other.
 */
#include "ToolTaskCommon.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "FtpConnect.h"
#include "FtpUtils.h"
#include "IniFileUtils.h"
#include "BackupTaskFile.h"
#include "MailReport.h"
#include "PasswordProtection.h"
#include "StringUtils.h"
#include "TaskLog.h"
#include "Translation.h"
#include "UserInteraction.h"

#include "Exception.h"

#include <QFileInfo>

namespace {
const QString User = QStringLiteral("User");
}

std::unique_ptr<TUnicodeIniFile> OpenToolTaskFile(const QString &FileName, QString *ErrorText) {
  if (ErrorText) ErrorText->clear();
  // Only Exception and its descendants become a null result; anything else passes through to the
  // caller.
  try {
    return std::make_unique<TUnicodeIniFile>(FileName, false, false);
  } catch (const Exception &e) {
    if (ErrorText) *ErrorText = e.Message();
    return nullptr;
  }
}

bool WriteToolTaskFile(const QString &FileName, const QString &Section,
                       const std::function<void(TUnicodeIniFile &)> &Body, bool Private,
                       QString *ErrorText) {
  if (ErrorText) ErrorText->clear();
  try {
    TUnicodeIniFile ini(FileName, true, false);
    ini.EraseSection(QStringLiteral("Global"));
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Corvane"));
    ini.WriteProgramInfo(QStringLiteral("Version"), ProgramFileVersion());
    // Erasing first means that a key Body no longer writes does not linger from an earlier write.
    ini.EraseSection(Section);
    Body(ini);
    // The mark has to be set before UpdateFile, the step that writes the file out. An exception
    // from Body skips both and is reported as the same save error.
    if (Private) ini.SetPrivateFile(true);
    ini.UpdateFile();
  } catch (const Exception &e) {
    if (ErrorText)
      *ErrorText = SafeFormat(_("Error saving task \"%s\"!"), {FileName}) + QStringLiteral("\r\n") +
                   e.Message();
    return false;
  }
  return true;
}

void ReadTaskRemote(const TMemIniFile &Ini, const QString &Section, TFtpParams &Ftp,
                    TMailMode &MailMode, TMailData &MailData, QString &Account, QString &Password) {
  // The reset makes the reading start from the same state, whatever the caller had in Ftp.
  ResetFtpParams(Ftp);
  ReadFtpParams(Ini, QStringLiteral("Ftp"), Ftp);
  ReadTaskMail(Ini, Section, MailMode, MailData);
  ReadTaskAccount(Ini, Account, Password);
}

void WriteTaskRemote(TUnicodeIniFile &Ini, const QString &Section, const TFtpParams &Ftp,
                     TMailMode MailMode, const TMailData &MailData, const QString &Account,
                     const QString &Password) {
  WriteFtpParams(Ini, QStringLiteral("Ftp"), Ftp);
  WriteTaskMail(Ini, Section, MailMode, MailData);
  WriteTaskAccount(Ini, Account, Password);
}

// Ctx is a copy that the body redirects to this entry, while Caller remains a reference, so the
// context passed in has to outlive the entry.
TToolEntry::TToolEntry(const QString &AAction, const QString &Why, const QString &ATaskFile,
                       const TRestoreRunContext &Context, qint32 CmdProtMode, qint32 ProtMode,
                       const QString &TaskLogName, TMailMode AMailMode, const TMailData &AMailData)
    : Awake(Why),
      Ctx(Context),
      Caller(Context),
      Action(AAction),
      TaskFile(ATaskFile),
      MailMode(AMailMode),
      MailData(AMailData) {
  Log.CmdProtMode = CmdProtMode;
  // The task's own log carries the prefix of its kind, as the log settings
  // name it ("R-", "V-", "C-" by the task file's suffix).
  const QString suffix = QFileInfo(TaskFile).suffix().toLower();
  // The suffix was lowered above, so "Docs.RSJ" gives the pattern "R-%taskname%.log"; a suffix
  // outside these three gives no prefix at all.
  const QString prefix = suffix == QLatin1String("rsj")   ? QStringLiteral("R-")
                         : suffix == QLatin1String("vfj") ? QStringLiteral("V-")
                         : suffix == QLatin1String("cuj") ? QStringLiteral("C-")
                                                          : QString();
  Log.OwnLogFile = ExpandLogName(prefix + QStringLiteral("%taskname%.log"), TaskFile);
  Log.Echo = Context.LogEcho;
  Log.Dialogs = Context.Ui;
  const bool mailLog = MailMode != mmNone && MailData.LogMode != mmNone;
  // A log that cannot be opened does not end the entry: the code goes to CheckLogError, together
  // with whether the run may prompt, and construction goes on.
  const qint32 logError = Log.OpenLogFile(
      ProtMode, TaskLogTarget(TaskLogName, ExpandLogName(TaskLogName, TaskFile), Log.OwnLogFile),
      mailLog);
  Log.CheckLogError(logError, Context.Interaction == iaPrompt);
  Log.InitLog(Action);
  // Ctx now points at members of this object, so no copy of it may be used after the entry is
  // gone.
  Ctx.TaskFile = TaskFile;
  Ctx.Log = &Log;
  Ctx.Mail = &Mail;
}

// The body runs before the members are destroyed, so the log is closed while Awake still exists.
TToolEntry::~TToolEntry() { Log.CloseLogFile(false); }

// The interaction mode and the dialogs come from Caller; the shown task name comes from Ctx, which
// carries the task file.
void TToolEntry::Fail(const QString &TaskKind, const QString &Subject, const QString &Message) {
  ReportStartFailure(Log, Mail, Caller, Action,
                     TaskKind + QStringLiteral(": ") + ShownTaskName(Ctx), Subject, Message,
                     MailMode, MailData, TaskFile);
}

QString DecryptedTaskPassword(const QString &Stored) {
  return Stored.isEmpty() ? QString() : DecryptPassword(CryptKey(), Stored);
}

void ReadTaskFilter(const TMemIniFile &Ini, const QString &Section, TTextFilter &Filter) {
  // Set before the text, so that SetFilter judges the text by the syntax the file asks for.
  Filter.SetRegular(Ini.ReadBool(Section, QStringLiteral("Regular"), false));
  Filter.SetMode(
      EnumInRange(Ini.ReadInteger(Section, QStringLiteral("FilterMode"), fmOff), fmExclude, fmOff));
  const QString previous = Filter.Filter();
  try {
    Filter.SetFilter(Ini.ReadString(Section, QStringLiteral("Filter"), Filter.MatchAll()));
  } catch (const EFilterError &) {
    // The previous text can fail too, as it is now judged under the new Regular flag: "*.txt" is a
    // mask but not a valid regular expression. That second failure is swallowed.
    try {
      Filter.SetFilter(previous);
    } catch (const EFilterError &) {
    }
  }
}

void WriteTaskFilter(TUnicodeIniFile &Ini, const QString &Section, const TTextFilter &Filter) {
  Ini.WriteBool(Section, QStringLiteral("Regular"), Filter.Regular());
  Ini.WriteInteger(Section, QStringLiteral("FilterMode"), Filter.Mode());
  Ini.WriteString(Section, QStringLiteral("Filter"), Filter.Filter());
}

std::unique_ptr<TUnicodeIniFile> OpenBackupTaskFile(const QString &BuTask) {
  // Opening a missing file need not fail, as it can read as a file without keys; this test is what
  // turns it into null.
  if (BuTask.isEmpty() || !QFileInfo::exists(BuTask)) return nullptr;
  try {
    return std::make_unique<TUnicodeIniFile>(BuTask, false, false);
  } catch (const Exception &) {
    return nullptr;
  }
}

void CopyIniKeys(const TMemIniFile &From, TMemIniFile &To, const QString &Section,
                 const QStringList &Keys) {
  // Values travel as text, whatever their type. Without the test a missing key would be written as
  // an empty value and no longer take its read default.
  for (const QString &key : Keys)
    if (From.ValueExists(Section, key))
      To.WriteString(Section, key, From.ReadString(Section, key, QString()));
}

void ReadTaskMail(const TMemIniFile &Ini, const QString &Section, TMailMode &Mode,
                  TMailData &Data) {
  ResetMailData(Data);
  ReadMailData(Ini, QString::fromLatin1(MailSectionName), Data);
  Mode = EnumInRange(Ini.ReadInteger(Section, QStringLiteral("SendMail"), mmNone), mmError, mmNone);
  // Needs Data already read: a stored mode counts only when there is a server to send through and
  // somebody to send to.
  if (Data.SMTP.isEmpty() || Data.Recipients.isEmpty()) Mode = mmNone;
}

void WriteTaskMail(TUnicodeIniFile &Ini, const QString &Section, TMailMode Mode,
                   const TMailData &Data) {
  Ini.WriteInteger(Section, QStringLiteral("SendMail"), Mode);
  WriteMailData(Ini, QString::fromLatin1(MailSectionName), Data);
}

void ReadTaskAccount(const TMemIniFile &Ini, QString &Account, QString &Password) {
  Account = Ini.ReadString(User, QStringLiteral("Username"), QString());
  // A password stored without an account reads as empty, so writing the task back stores it empty
  // as well.
  Password =
      Account.isEmpty()
          ? QString()
          : DecryptedTaskPassword(Ini.ReadString(User, QStringLiteral("Password"), QString()));
}

void WriteTaskAccount(TUnicodeIniFile &Ini, const QString &Account, const QString &Password) {
  Ini.WriteString(User, QStringLiteral("Username"), Account);
  // An empty password is stored as an empty value and not enciphered, which matches
  // DecryptedTaskPassword leaving empty text alone.
  Ini.WriteString(User, QStringLiteral("Password"),
                  Password.isEmpty() ? QString() : EncryptPassword(CryptKey(), Password));
}

std::unique_ptr<TExtFtp> ConnectToolFtp(const TFtpParams &Params, const TRestoreRunContext &Context,
                                        TTaskLog &Log, TExitCode &ExitCode, QString &Message) {
  TFtpConnectOptions options;
  options.Certs = Context.FtpCerts;
  options.TempDir = Context.TempDir.isEmpty() ? GetProgramTempDir() : Context.TempDir;
  options.LogName = GetLogDir() + QStringLiteral("CvFtp.log");
  options.MayAsk = Context.Interaction == iaPrompt || Context.Interaction == iaErrorPrompt;
  options.Ui = Context.Ui;
  // These runs read from the server, so the directory is expected to be there already.
  options.CreateDirectory = false;
  QString error;
  bool cancelled = false;
  std::unique_ptr<TExtFtp> ftp = ConnectFtp(Params, options, error, &cancelled);
  // ExitCode and Message are set only here and keep the caller's values after a success. The
  // client's own error text goes to the log at level 2, not into Message.
  if (!ftp) {
    ExitCode = cancelled ? ecStopped : ecSource;
    Message = cancelled
                  ? _("Canceled by user")
                  : _("Connection to FTP server failed") + QStringLiteral(": ") + GetFtpUrl(Params);
    if (!error.isEmpty()) Log.WriteToLog(2, QStringLiteral("      ") + error);
  }
  return ftp;
}

void ReportStartFailure(TTaskLog &Log, TMailReport &Mail, const TRestoreRunContext &Context,
                        const QString &Action, const QString &TaskText, const QString &Subject,
                        const QString &Message, TMailMode MailMode, const TMailData &MailData,
                        const QString &TaskFile) {
  if (Context.Interaction == iaPrompt && Context.Ui) Context.Ui->ShowError(Action, Message);
  // The box above shows the message with its line breaks, while log and mail need one line:
  // "a\r\nb" becomes "a b".
  const QString line = QString(Message).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  const QDateTime now = QDateTime::currentDateTime();
  Log.BeginLog(now, TaskText);
  Log.WriteToLog(QStringLiteral("  *** ") + line);
  // No run has set up the mail yet, so it is done here. Start and end are the same moment, as
  // nothing ran in between.
  Mail.Log = &Log;
  Mail.Ui = Context.Ui;
  Mail.InitMail(MailMode, now, Action, TaskText);
  Mail.SendMail(MailMode, MailData, now, now, TaskFile, Subject, QStringLiteral("  *** ") + line,
                QStringLiteral("  ") + _("Status: ") + line, true, Context.Interaction);
}

QString RunEndLine() {
  return QStringLiteral("  ==> ") + _("End") + QStringLiteral(": ") +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void LogSecureConnection(TTaskLog &Log, TMailReport &Mail, TMailMode MailMode,
                         const TFtpParams &Params, bool TlsActive) {
  if (!AsksForTls(Params.SecureMode)) return;
  if (TlsActive) {
    Log.WriteToLog(2, QStringLiteral("      => ") + _("Using secure connection (TLS)"));
    return;
  }
  // The first placeholder touches the word after it, so the separator passed in is the only gap: a
  // blank keeps the log entry on one line, a line break splits the sentence in the mail.
  const QString text =
      _("Requested secure connection is not available%son connection with \"%s\"!");
  Log.WriteToLog(1,
                 QStringLiteral("  *** ") + SafeFormat(text, {QStringLiteral(" "), Params.Host}));
  Mail.AddToMail(
      MailMode, QStringLiteral("  *** ") + SafeFormat(text, {QStringLiteral("\r\n"), Params.Host}));
}
