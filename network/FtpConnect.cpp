/*
 * Builds a connected FTP client from stored parameters, asking the user for missing passwords
 * where allowed. The stored parameters go in first, then the user name, password and proxy
 * settings that may replace them, and only then is the connection made and the directory entered.
 * Every failure returns null with ErrorText set.
 */
#include "FtpConnect.h"

#include "FtpUtils.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "Translation.h"
#include "UserInteraction.h"

namespace {

// False also when no question may be asked, so callers treat a missing password and a refused
// prompt alike.
bool AskFor(const TFtpConnectOptions &Options, const QString &Prompt, QString &Password) {
  return Options.MayAsk && Options.Ui &&
         Options.Ui->AskPassword(_("FTP connection"), Prompt, Password);
}

}  // namespace

std::unique_ptr<TExtFtp> ConnectFtp(const TFtpParams &Params, const TFtpConnectOptions &Options,
                                    QString &ErrorText, bool *Cancelled) {
  ErrorText.clear();
  if (Cancelled) *Cancelled = false;
  // One given entry is enough to use the caller's set; the defaults apply only when both are
  // empty.
  const bool noCerts = Options.Certs.CertDir.isEmpty() && Options.Certs.RootCertFile.isEmpty();
  auto ftp = std::make_unique<TExtFtp>(noCerts ? DefaultCertInfos() : Options.Certs);
  ftp->SetTempDir(Options.TempDir);
  if (!Options.LogName.isEmpty()) ftp->SetLogname(Options.LogName);
  ftp->SetParams(Params);
  if (Options.MayAsk && Options.Ui) {
    UserInteraction *ui = Options.Ui;
    // The hook stays in the returned client and holds a bare pointer, so the UserInteraction
    // object must outlive it.
    ftp->OnConfirmCert = [ui](const TCerticateInfo &Info) {
      return ui->Confirm(_("FTP connection"),
                         SafeFormat(_("The certificate of \"%s\" cannot be verified.\r\nIssuer: "
                                      "%s\r\nSHA-256: %s\r\nConnect anyway?"),
                                    {Info.Server, Info.Issuer, Info.Sha256Fingerprint}),
                         false);
    };
  }
  QString user = Params.Username;
  QString password = Params.Password;
  if (!user.isEmpty() && password.isEmpty() &&
      !AskFor(Options,
              SafeFormat(_("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a "
                           "password!"),
                         {Params.Host, Params.Port, user}),
              password)) {
    // With MayAsk off this is a plain error, not a cancel by the user.
    if (Cancelled) *Cancelled = Options.MayAsk;
    ErrorText = _("No password for the FTP server");
    return nullptr;
  }
  if (user.isEmpty()) ftp->SetUsername(QStringLiteral("anonymous"));
  ftp->SetPassword(password);
  password.fill(QLatin1Char(' '));
  if (Params.Proxy.Mode != fpcmNone) {
    // A copy, because Params is const and the prompt writes the password into it.
    TFtpProxyParams proxy = Params.Proxy;
    if (!proxy.Username.isEmpty() && proxy.Password.isEmpty() &&
        !AskFor(Options,
                SafeFormat(_("Connection to FTP proxy server: %s:%u\r\nfor user: %s\r\nrequires "
                             "a password!"),
                           {proxy.Server, proxy.Port, proxy.Username}),
                proxy.Password)) {
      if (Cancelled) *Cancelled = Options.MayAsk;
      ErrorText = _("No password for the FTP proxy server");
      return nullptr;
    }
    ftp->SetProxy(proxy);
  }
  // A count of 0 or less still makes one attempt.
  if (!ftp->DoConnect(qMax(1, Params.ConnAttempts), true)) {
    ErrorText = ftp->IndyError();
    return nullptr;
  }
  // An empty directory leaves the client where the login put it. A directory that can't be entered
  // fails the whole call.
  if (Options.EnterDirectory && !Params.Directory.isEmpty() &&
      !(Options.CreateDirectory ? ftp->ForceDir(Params.Directory)
                                : ftp->ChangeToDir(Params.Directory))) {
    // The text is fetched before Disconnect, which could replace it.
    ErrorText = ftp->IndyError();
    ftp->Disconnect();
    return nullptr;
  }
  return ftp;
}
