/*
 * Collects the text of a job's mail report, turns it into a message value and sends it. InitMail
 * and AddToMail fill FBody while the job runs; SendMail copies it into an input that
 * BuildMailReport makes into recipients, subject, body and headers without touching a mailer.
 * SendMail then adds the log through LogAttachment, sets up its own or a borrowed mailer for one
 * delivery and puts the handlers back on leaving. FSize links the mailer's callbacks: the one at
 * the start of sending sets it, the progress one divides by it.
 */
#include "MailReport.h"

#include "CvUtils.h"
#include "Exception.h"
#include "ExtSysUtils.h"
#include "InitProg.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "SmtpMailer.h"
#include "TaskLog.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "WinApiUtils.h"
#include "WinExecute.h"
#include "ZipUtilsWrite.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <openssl/crypto.h>

#include <algorithm>
#include <memory>

namespace {

const QString Comma = QStringLiteral(",");

QString StartText(const QDateTime &Time) {
  return FormatDateTimeText(DateDisplayFormat + u' ' + TimeSecDisplayFormat, Time,
                            ProgramFormatSettings);
}

// CR LF stands first in the pattern, so the pair counts as one break. Empty parts are kept: "a",
// two CR LF and "b" give "a", "" and "b", so blank lines survive in the mail.
QStringList Lines(const QString &Text) {
  static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
  return Text.split(breaks);
}

// What "%status%" stands for: the run's status line without its indent and
// label ("  Status: OK" gives "OK"), so that a subject reads as it is written.
QString StatusValue(const QString &Line) {
  QString status = Line.trimmed();
  const QString label = _("Status: ").trimmed();
  // The label is translated like the line it is cut from. If the line does not start with it, the
  // whole trimmed line is the value.
  if (!label.isEmpty() && status.startsWith(label)) status = status.mid(label.size()).trimmed();
  return status;
}

}  // namespace

bool MailReportDue(TMailMode Mode, bool Error) {
  return Mode == mmAlways || (Mode == mmError && Error);
}

QStringList MailReportRecipients(const QString &Recipients, bool Error, const QString &UserName) {
  QStringList out;
  for (QString entry : Recipients.split(Comma)) {
    // Trimming comes before the tests for the marks, so a blank after a comma hides neither. "a,
    // *b, # c" gives "a" without errors and "a", "c" with them.
    entry = entry.trimmed();
    if (entry.isEmpty() || entry.startsWith(u'*')) continue;
    if (entry.startsWith(u'#')) {
      if (!Error) continue;
      entry = entry.mid(1).trimmed();
      if (entry.isEmpty()) continue;
    }
    // The user name goes in after the split, so a comma in it cannot break one entry into two.
    out << SubstituteArguments({entry}, {{QStringLiteral("%username%"), UserName}}).value(0);
  }
  return out;
}

QString MailDurationText(const QDateTime &Start, const QDateTime &End) {
  // A clock set back during the job would give a negative span; it counts as 0. 3725 seconds give
  // 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "1:02:05".
  const qint64 seconds = qMax<qint64>(0, Start.secsTo(End));
  return QString::number(seconds / 3600) + u':' +
         QString::number(seconds / 60 % 60).rightJustified(2, u'0') + u':' +
         QString::number(seconds % 60).rightJustified(2, u'0');
}

QString ExpandMailPlaceholders(const QString &Text, const TMailPlaceholderValues &Values) {
  const QString format = QStringLiteral("yyyy-mm-dd hh:nn");
  // Paired by index with MailPlaceholders, so the order here must be the order there. The computer
  // name stands twice because two placeholders ask for it. A new placeholder needs its value at
  // the same position.
  const QString values[MailPlaceholderCount] = {
      QFileInfo(Values.TaskFile).completeBaseName(),
      Values.UserName,
      Values.ComputerName,
      FormatDateTimeText(format, Values.Start),
      FormatDateTimeText(format, Values.End),
      MailDurationText(Values.Start, Values.End),
      Values.Status,
      Values.ComputerName,
  };
  QList<TArgumentValue> list;
  for (int i = 0; i < MailPlaceholderCount; ++i)
    list << TArgumentValue{QLatin1String(MailPlaceholders[i]), values[i]};
  return SubstituteArguments({Text}, list).value(0);
}

TEmailAddress MailReportSender(const TMailData &MailData) {
  if (MailData.Sender.contains(u'@')) return {QStringLiteral("Corvane"), MailData.Sender};
  return {MailData.Sender, MailData.ReplyTo};
}

TMailReportInput MailReportInputDefaults() {
  TMailReportInput input;
  input.UserName = GetCurrentUserName();
  input.ComputerName = GetLocalComputerName();
  input.ProgramTitle = ProgramTitleText(3);
  return input;
}

TMailReportMessage BuildMailReport(const TMailReportInput &Input) {
  const TMailData &data = Input.MailData;
  TMailReportMessage report;
  TMailContent &content = report.Content;
  // The entries stay as text for the log line about the delivery, while the content takes them
  // parsed.
  report.Recipients = MailReportRecipients(data.Recipients, Input.Error, Input.UserName);
  for (const QString &entry : report.Recipients) {
    TEmailAddressList one;
    one.SetEMailAddresses(entry);
    content.Recipients << one;
  }
  content.From = MailReportSender(data);
  // Only a subject from the settings has its placeholders replaced. The default is put together as
  // it is: "Backup on " gives "Corvane: Backup on " and the start time.
  if (data.Subject.isEmpty())
    content.Subject = QStringLiteral("Corvane: ") + Input.DefaultSubject + StartText(Input.Start);
  else
    content.Subject =
        ExpandMailPlaceholders(data.Subject, {Input.TaskFile, Input.UserName, Input.ComputerName,
                                              Input.Start, Input.End, StatusValue(Input.Status)});
  content.Body = Input.Body;
  // Splitting an empty text would still give one empty line, hence the test. The text must be
  // added before the loop below, which makes its lines readable too.
  if (!Input.LastText.isEmpty()) content.Body << Lines(Input.LastText);
  // A name with bytes that are no text reads as in the log ("\xNN"): its
  // lone surrogates have no UTF-8 form and would spoil the message.
  for (QString &line : content.Body) line = ReadableFileName(line);
  // Done after the placeholders are replaced, since the task's file name can bring such bytes into
  // the subject.
  content.Subject = ReadableFileName(content.Subject);
  content.ContentType = ctUtf8;
  content.Priority = Input.Error ? mpHigh : mpNormal;
  // Reads content.From, which must be set by now.
  content.ExtraHeaders = {{QStringLiteral("User-Agent"), Input.ProgramTitle},
                          {QStringLiteral("Sender"), content.From.Address}};
  if (!data.ReplyTo.isEmpty())
    content.ExtraHeaders << qMakePair(QStringLiteral("Reply-To"), data.ReplyTo);
  for (const QString &entry : data.Attachments.split(Comma)) {
    const QString file = entry.trimmed();
    // An entry that is missing or is a folder is left out silently; the mail goes without it.
    if (!file.isEmpty() && QFileInfo(file).isFile()) content.AttachedFiles << file;
  }
  // Only the decision is kept here. SendMail makes the attachment later through LogAttachment.
  report.AttachLog = MailReportDue(data.LogMode, Input.Error);
  report.ZipMode = data.ZipMode;
  return report;
}

// ---- The report of one job -----------------------------------------------------------

TMailReport::TMailReport()
    : ProtocolLog(ProgramSettings.OtherSettings.SMTPLog),
      ProtocolLogName(GetLogDir() + QStringLiteral("CvSmtp.log")) {}

void TMailReport::WriteLog(qint32 Level, const QString &Line) {
  if (Log) Log->WriteToLog(Level, Line);
}

void TMailReport::InitMail(TMailMode Mode, const QDateTime &Dt, const QString &Action,
                           const QString &AText) {
  // Returns before the body is cleared, so with mmNone lines from an earlier job would stay.
  if (Mode == mmNone) return;
  FBody.clear();
  QString first = ProgramVersionInfo.InternalName + BitnessText() + QStringLiteral(" (") +
                  ProgramVersionText(4, QStringLiteral("0.0.0.0")) + u')';
  if (!Action.isEmpty()) first += QStringLiteral(" - ") + Action;
  FBody << first
        << QStringLiteral("  ==> ") + _("Start: ") + StartText(Dt) + QStringLiteral(" - ") + AText;
}

void TMailReport::AddToMail(TMailMode Mode, const QString &AText) {
  if (Mode != mmNone) FBody << AText;
}

// An empty result means that the mail goes without the log, not that it fails. ZipFile is set only
// once the archive exists; the caller then has to delete it after sending, as the mailer needs it
// until then.
QString TMailReport::LogAttachment(const TMailData &MailData, QString &ZipFile) {
  const QString log = Log ? Log->TempLogName() : QString();
  if (log.isEmpty() || !QFileInfo(log).isFile()) return QString();
  if (MailData.ZipMode == zmNo) return log + QStringLiteral("|text/plain; charset=utf-8");
  const QString zip = SetFileExtension(log, QStringLiteral(".zip"));
  QByteArray key = MailData.ZipMode == zmEncrypt ? MailData.CryptKey.toUtf8() : QByteArray();
  // Declared before the try block, so the key's bytes are overwritten on each way out, and only
  // after the archive that was given the key is gone.
  const auto wipe = qScopeGuard([&] { OPENSSL_cleanse(key.data(), size_t(key.size())); });
  try {
    TZipWrite archive(zip, GetParentDir(log), key);
    archive.SetTempDir(GetProgramTempDir());
    archive.AddFile(log, true);
    // Must follow the last file: a zip archive ends with its directory, through which readers find
    // the entries.
    archive.WriteDirectory();
  } catch (const Exception &e) {
    WriteLog(1, QStringLiteral("  *** ") +
                    SafeFormat(_("Error creating zip compressed log file as mail attachment (%s)"),
                               {e.Message()}));
    // The archive object was destroyed when the exception left the try block, so nothing of it is
    // still at work on the half-written file.
    DeleteFileIfExistsXL(zip, false);
    return QString();
  }
  if (!QFileInfo(zip).isFile()) return QString();
  ZipFile = zip;
  return zip + QStringLiteral("|zip");
}

// False covers four outcomes: no report due, no recipients, cancelled by the user, and a failed
// delivery. A caller that must tell them apart finds the last three in the log.
bool TMailReport::SendMail(TMailMode Mode, const TMailData &MailData, const QDateTime &ATime,
                           const QDateTime &ETime, const QString &ATask, const QString &ASubj,
                           const QString &AText, const QString &AStat, bool Error,
                           TInteraction IaMode) {
  // Stands before the first return, so it happens for jobs that mail nothing as well.
  // LogAttachment relies on it to read a finished file.
  if (Log && Log->TempProt()) Log->CloseTempLog();
  const bool quiet = IaMode == iaQuiet || IaMode == iaQuietError;
  if (!MailReportDue(Mode, Error)) return false;

  TMailReportInput input = MailReportInputDefaults();
  input.MailData = MailData;
  input.Body = FBody;
  input.Start = ATime;
  input.End = ETime;
  input.TaskFile = ATask;
  input.DefaultSubject = ASubj;
  input.LastText = AText;
  input.Status = AStat;
  input.Error = Error;
  TMailReportMessage report = BuildMailReport(input);

  // An error adds 4 to the number of the mode, so one figure shows both: a mode numbered 1 is
  // logged as 1 or 5.
  QString prepare = QStringLiteral("  ==> ") +
                    SafeFormat(_("Preparing mail delivery (Mode: %u - SMTP: %s:%u - Security: %s)"),
                               {qint32(Mode) + (Error ? 4 : 0), MailData.SMTP, MailData.Port,
                                SecTransferName(MailData.SecureMode)});
  if (report.AttachLog) {
    prepare += u' ' + _("with attached log");
    if (MailData.ZipMode != zmNo) prepare += QStringLiteral(" (") + _("zip") + u')';
  }
  WriteLog(3, prepare);

  // The list can be empty although the task names recipients, for instance when all of them are
  // "#" entries and the job had no errors. No window is open and no mailer changed yet, so nothing
  // has to be undone.
  if (report.Recipients.isEmpty()) {
    WriteLog(1, QStringLiteral("  *** ") +
                    _("No recipients specified to receive a mail after backup without errors"));
    return false;
  }
  // Null in quiet runs, without a log, or when the log has no window part; the uses below test it.
  TTaskLogUi *const status = quiet || !Log ? nullptr : Log->Ui;
  if (status)
    status->ShowStatusWindow(
        StatusTitle.isEmpty() ? _("Corvane - ") + QFileInfo(ATask).completeBaseName() : StatusTitle,
        _("Sending mail"));

  // Declared before the guard below, because locals are destroyed in reverse order and the guard
  // still uses the mailer.
  std::unique_ptr<TSmtpMailer> own;
  TSmtpMailer *mailer = Mailer;
  if (!mailer) {
    own = std::make_unique<TSmtpMailer>();
    mailer = own.get();
  }
  QString zipFile;
  const TMailerWork oldBegin = mailer->OnBeginSend, oldSending = mailer->OnSending;
  const TMailerWorkEnd oldEnd = mailer->OnEndSend;
  const std::function<bool()> oldCancel = mailer->OnCancel;
  // Runs on each return from here on. A borrowed mailer outlives this call, while the handlers set
  // below hold pointers to this report and its window, so they must not stay in it. The archive
  // can go only now that sending is over.
  const auto restore = qScopeGuard([&] {
    mailer->OnBeginSend = oldBegin;
    mailer->OnSending = oldSending;
    mailer->OnEndSend = oldEnd;
    mailer->OnCancel = oldCancel;
    mailer->Password.clear();
    mailer->SetWriteLogFile(false);
    if (!zipFile.isEmpty()) DeleteFileIfExistsXL(zipFile, false);
  });

  static_cast<TMailContent &>(*mailer) = report.Content;
  // The assignment above brought the further attachments along. They are cleared and added again
  // below so that the log comes first.
  mailer->AttachedFiles.clear();
  if (report.AttachLog) {
    const QString line = LogAttachment(MailData, zipFile);
    if (!line.isEmpty()) mailer->AttachedFiles << line;
  }
  mailer->AttachedFiles << report.Content.AttachedFiles;
  mailer->Host = MailData.SMTP;
  mailer->Port = MailData.Port;
  mailer->UserId = MailData.Username;
  mailer->Password = MailData.Password;
  mailer->SetSecureTransfer(MailData.SecureMode);
  mailer->TrustedFingerprint = MailData.PeerFingerprint;
  mailer->HeloName = QStringLiteral("Corvane");
  // One refused address does not keep the mail from the others. It still leaves an entry in the
  // error list, so the delivery counts as failed below.
  mailer->ContinueOnFailedRecipient = true;
  // Stays 0 until the mailer reports the size. The progress handler tests for that, which avoids a
  // division by zero and a percentage of the previous message. 512 of 2048 bytes show as 25.
  FSize = 0;
  mailer->OnBeginSend = [this](TSmtpMailer &, TWorkMode Work, qint64 Count) {
    if (Work == wmWrite) FSize = Count;
  };
  if (status) {
    mailer->OnSending = [this, status](TSmtpMailer &, TWorkMode Work, qint64 Count) {
      if (Work == wmWrite && FSize > 0)
        status->StatusProgress(qint32(qRound(Count * 100.0 / FSize)));
    };
    mailer->OnEndSend = [status](TSmtpMailer &, TWorkMode Work) {
      if (Work == wmWrite) status->StatusProgress(100);
    };
    mailer->OnCancel = [status] { return status->StatusCancelled(); };
  } else {
    // A borrowed mailer may carry handlers of its own; without this they would run during a send
    // that shows no window.
    mailer->OnSending = nullptr;
    mailer->OnEndSend = nullptr;
    mailer->OnCancel = nullptr;
  }
  // When the name is not accepted, the mail is sent without a protocol.
  if (ProtocolLog && mailer->SetLogname(ProtocolLogName)) mailer->SetWriteLogFile(true);

  bool sent = false;
  try {
    // An exception counts like a failed send. The error list may then be empty, and the log gets
    // just the general line.
    sent = mailer->Send() && mailer->ErrorList().isEmpty();
  } catch (const std::exception &) {
    sent = false;
  }
  if (status) status->HideStatusWindow();

  if (sent) {
    WriteLog(1, QStringLiteral("  ==> ") + SafeFormat(_("Mail notifications were sent to: %s"),
                                                      {report.Recipients.join(Comma)}));
    return true;
  }
  const QString failure =
      SafeFormat(_("Error during mail delivery (SMTP: %s:%u)"), {MailData.SMTP, MailData.Port});
  const TSendErrors &errors = mailer->ErrorList();
  // One cancelled entry outweighs other errors: their details are not logged.
  if (std::any_of(errors.begin(), errors.end(),
                  [](const TSendError &e) { return e.ErrType == seCancelled; })) {
    // The user stopped it: said in the log, not in a box.
    WriteLog(1, QStringLiteral("  *** ") + failure + QStringLiteral(": ") + _("Canceled by user"));
    return false;
  }
  WriteLog(1, QStringLiteral("  *** ") + failure);
  if (Log && Log->CurrentLogMode() == lmVerbose) {
    for (const TSendError &e : mailer->ErrorList())
      WriteLog(1, QStringLiteral("      - ") +
                      (e.ErrType == seFailedRecipient
                           ? SafeFormat(_("Could not deliver mail to %s!"), {e.ErrMsg})
                           : e.ErrMsg));
  }
  // The quiet modes leave the failure to the log alone.
  if (IaMode == iaPrompt || IaMode == iaErrorPrompt)
    InteractionOf(Ui).ShowError(QString(), failure);
  return false;
}

bool TMailReport::SendMail(TMailMode Mode, const TMailData &MailData, const QDateTime &ATime,
                           const QDateTime &ETime, const QString &ATask, const QString &ASubj,
                           const QString &AText, const QString &AStat, bool Error, bool Prompt) {
  return SendMail(Mode, MailData, ATime, ETime, ATask, ASubj, AText, AStat, Error,
                  Prompt ? iaPrompt : iaQuiet);
}
