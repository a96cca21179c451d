// FTP destinations: the connection and directory checks before a run, the
// cycle folder, link files and the time-stamp file on the server. File
// uploads go through the FTP transfer threads, which this build does not
// have yet: until they exist, the per-directory backup of an FTP
// destination reports that and stops (FtpNotAvailableText), it never
// reports success.

#include "BackupJob.h"

#include "BackupCycle.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "FtpPaths.h"
#include "FtpSettings.h"
#include "FtpUtils.h"
#include "LinkFiles.h"
#include "PathUtils.h"
#include "TimeStampFile.h"
#include "Translation.h"
#include "UserInteraction.h"

#include <QBuffer>

namespace {

QString TwoLines(const QString &Text) {
  return QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

}  // namespace

TCertInfos TBackupJob::DefaultFtpCerts() {
  return TCertInfos{AddTrailingDelimiter(ProgramFilesDir), QStringLiteral("corvaneroot.pem"),
                    QStringLiteral("corvane.crt"), QStringLiteral("corvane.key"), QString()};
}

bool TBackupJob::CheckFtpDestination(const QString &BuDir, QString &ErrorText) {
  const TFtpParams &par = Task.FtpPar;
  FTP = std::make_unique<TExtFtp>(FtpCerts);
  FTP->SetTempDir(Settings.TempDir);
  if (par.SecureMode >= 1) {
    if (FTP->CanUseTls()) {
      Log.WriteToLog(2, QStringLiteral("   => ") + _("Using secure connection (TLS)"));
    } else {
      Log.WriteToLog(
          1, QStringLiteral("  *** ") +
                 SafeFormat(
                     _("Requested secure connection is not available%son connection with \"%s\"!"),
                     {QStringLiteral(" "), par.Host}));
    }
  }
  FTP->SetLogname(GetLogDir() + QStringLiteral("CvFtp.log"));
  FTP->SetParams(par);
  // Only a run that may ask lets the user confirm an unknown certificate;
  // an unattended one is never kept waiting.
  if (Ui && MayAsk)
    FTP->OnConfirmCert = [this](const TCerticateInfo &Info) {
      return Ui->Confirm(_("FTP connection"),
                         SafeFormat(_("The certificate of \"%s\" cannot be verified.\r\nIssuer: "
                                      "%s\r\nSHA-256: %s\r\nConnect anyway?"),
                                    {Info.Server, Info.Issuer, Info.Sha256Fingerprint}),
                         false);
    };
  bool ok = true;
  QString user = par.Username;
  if (!user.isEmpty() && par.Password.isEmpty()) {
    QString pwd;
    ok = MayAsk &&
         InteractionOf(Ui).AskPassword(
             _("FTP connection"),
             TwoLines(SafeFormat(
                 _("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                 {par.Host, par.Port, user})),
             pwd);
    FTP->SetPassword(pwd);
  } else {
    FTP->SetPassword(par.Password);
  }
  if (ok && par.Proxy.Mode != fpcmNone) {
    TFtpProxyParams proxy = par.Proxy;
    if (!proxy.Username.isEmpty() && proxy.Password.isEmpty()) {
      ok = MayAsk && InteractionOf(Ui).AskPassword(
                         _("FTP connection"),
                         TwoLines(SafeFormat(_("Connection to FTP proxy server: %s:%u\r\nfor user: "
                                               "%s\r\nrequires a password!"),
                                             {proxy.Server, proxy.Port, proxy.Username})),
                         proxy.Password);
    }
    FTP->SetProxy(proxy);
  }
  if (Progress) Progress->SetPrompt(_("Trying to connect to FTP server"));
  bool connected = false;
  if (ok) {
    if (user.isEmpty()) {
      user = QStringLiteral("anonymous");
      FTP->SetUsername(user);
    }
    Log.WriteToLog(2, QStringLiteral("   => ") + _("Trying to connect to FTP server") +
                          QStringLiteral(": ") + GetFtpUrl(par));
    connected = FTP->DoConnect(std::max(1, par.ConnAttempts), true);
  }
  if (!ok) {
    Log.WriteToLog(1, QStringLiteral("  *** ") + _("Canceled by user"));
    ErrorText = _("Connection to FTP server failed");
    return false;
  }
  if (!connected) {
    SetExitCode(2);
    const QString text = _("Connection to FTP server failed");
    if (Progress) Progress->SetPrompt(text);
    Log.WriteToLog(1,
                   QStringLiteral("  *** ") + text + QStringLiteral(" (") + FTP->IndyError() + ')');
    ErrorText = text;
    return false;
  }
  if (Progress) Progress->SetPrompt(_("Connection to FTP server established"));
  Log.WriteToLog(2, QStringLiteral("   => ") + _("Connection to FTP server established"));
  Log.WriteToLog(2, QStringLiteral("   => ") + _("User name: ") + user);
  if (Log.CurrentLogMode() >= 3)
    Log.WriteToLog(
        3, QStringLiteral("   => ") + _("Supported features: ") + FTP->CapabilitiesString());

  QString remote = ExpandTaskPlaceholders(
      par.Directory, Task.DirList.empty() ? QString() : Task.DirList.front().VName,
      Task.BackupCount);
  QString path = GetFtpUrl(par);
  if (!FTP->SetRemoteDir(remote)) {
    ok = false;
  } else if (BuDir.isEmpty()) {
    Log.WriteToLog(3, QStringLiteral("      => ") + _("Directory") + QStringLiteral(": ") + remote);
  } else {
    if (BuDir.startsWith(u'/') || BuDir.startsWith(u'\\') || BuDir.contains(u':')) {
      Log.WriteToLog(1,
                     QStringLiteral("  *** ") + _("Invalid FTP destination directory: ") + BuDir);
    } else {
      remote = IncludeTrailingSlash(remote) + BuDir;
      path = IncludeTrailingSlash(path) + BuDir;
      if (FTP->ForceDir(remote)) {
        Log.WriteToLog(3,
                       QStringLiteral("   => ") + _("Directory") + QStringLiteral(": ") + remote);
      } else {
        ok = false;
      }
    }
  }
  if (!ok) {
    Log.WriteErrorToLog(QStringLiteral("B"),
                        SafeFormat(_("Could not create directory: \"%s\""), {remote}),
                        _("Response code: ") + QString::number(FTP->LastResponseCode()), QString());
    ErrorText = SafeFormat(_("Could not create directory:\r\n\"%s\""), {remote});
    SetExitCode(2);
    return false;
  }
  FtpBaseDir = FTP->CurrentDir();
  BaseDir = path;
  TargetType = fsRemote;
  return true;
}

bool TBackupJob::ApplyFtpCycleFolder(const QString &Folder) {
  if (!FTP || !FTP->ForceDir(IncludeTrailingSlash(FtpBaseDir) + Folder)) return false;
  FtpBaseDir = FTP->CurrentDir();
  BaseDir = IncludeTrailingSlash(BaseDir) + Folder;
  return true;
}

void TBackupJob::WriteFtpLinkFile(const QString &DestDir, const QString &Target,
                                  TReparseType Kind) {
  if (!FTP) return;
  QByteArray bytes = LinkFileContent(Target, Kind);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  // The client stands in the parent folder (a link folder is not entered);
  // an error leaves the backup without the link file.
  FTP->Flush(&buffer, LinkFileName(DestDir).section(u'/', -1), false);
}

void TBackupJob::WriteFtpTimeStamp(const QDateTime &Value) {
  if (!FTP) return;
  QByteArray bytes = TimeStampBytes(Value);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  FTP->Flush(&buffer, QLatin1String(TimeStampFileName), false);
}

QDateTime TBackupJob::ReadFtpTimeStamp() {
  if (!FTP || !FTP->FtpFileExists(QLatin1String(TimeStampFileName))) return {};
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  if (FTP->Fill(QLatin1String(TimeStampFileName), &buffer) != 0) return {};
  return TimeStampFromBytes(buffer.data());
}
