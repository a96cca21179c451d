#pragma once

#include "FtpSettings.h"
#include "MailMessage.h"
#include "PeerCert.h"
#include "ProtocolLog.h"
#include "SmtpTypes.h"

#include <QString>

#include <functional>
#include <memory>

// The SMTP sender of mail reports and test mails: sends one prepared
// message with optional TLS and authentication, and reports every problem
// of a send as an entry of ErrorList instead of raising.
//
// Security. The server's certificate is checked against the system trust
// store and the root certificate of the TCertInfos given at creation, and
// must name the host; the only other certificate accepted is the one whose
// SHA-256 fingerprint the user chose to trust (TrustedFingerprint). A
// password never travels in clear: without TLS only CRAM-MD5 may log in,
// and stExplicit with a password insists on STARTTLS. The protocol log
// never holds the AUTH exchange.
//
// Use: set what the mail needs (the message fields of TMailContent, Host,
// Port, UserId, Password, SetSecureTransfer, HeloName, the log), call Send,
// read ErrorList. The settings persist between sends. Send blocks the
// calling thread until the dialogue ends or a time-out strikes; one mailer
// is used by one thread at a time.

enum TWorkMode : qint32 { wmRead, wmWrite };

class TSmtpMailer;
using TMailerWork = std::function<void(TSmtpMailer &Sender, TWorkMode Mode, qint64 Count)>;
using TMailerWorkEnd = std::function<void(TSmtpMailer &Sender, TWorkMode Mode)>;

// The list of files to attach (one line each: path, optionally "|" type).
class TAttachement {
 public:
  explicit TAttachement(QStringList &Files) : FFiles(Files) {}
  QStringList &AttachedFiles() { return FFiles; }
  const QStringList &AttachedFiles() const { return FFiles; }
  void SetAttachedFiles(const QStringList &Files) { FFiles = Files; }
  void Clear() { FFiles.clear(); }

 private:
  QStringList &FFiles;
};

class TSmtpMailer : public TMailContent {
 public:
  // A mailer whose TLS trusts the system store only and has no client
  // certificate.
  TSmtpMailer();
  // Certs: the root certificate in CertDir is trusted besides the system
  // store (when the file exists); the client certificate and key are shown
  // to servers that ask for one (when both files exist), the key opened
  // with Certs.Password.
  explicit TSmtpMailer(const TCertInfos &Certs);
  ~TSmtpMailer();
  TSmtpMailer(const TSmtpMailer &) = delete;
  TSmtpMailer &operator=(const TSmtpMailer &) = delete;

  QString About() const;

  TAttachement &Attachments() { return FAttachments; }
  void ClearBody() { Body.clear(); }
  void AddToBody(const QString &AText) { Body << AText; }
  void ClearExtraHeaders() { ExtraHeaders.clear(); }
  // Sets header Id to Contents; a header of that name (ignoring case) is
  // replaced.
  void AddExtraHeader(const QString &Id, const QString &Contents);

  QString Host;
  qint32 Port = 25;
  QString UserId;
  QString Password;  // logs in only when both UserId and Password are set
  QString HeloName = QStringLiteral("Test");
  bool ContinueOnFailedRecipient = false;
  // SHA-256 fingerprint ("ab:cd:...", colons and case ignored) of a server
  // certificate the user chose to trust although no trusted root vouches
  // for it or it names another host; empty: none.
  QString TrustedFingerprint;

  void SetSecureTransfer(TSecTransfer Mode) { FSecureMode = Mode; }
  TSecTransfer SecureTransfer() const { return FSecureMode; }

  // The errors of the last Send.
  const TSendErrors &ErrorList() const { return FErrorList; }

  // The protocol log; "SmtpLog.txt" in the program's temporary folder
  // unless set. The name cannot change while the log is written: false.
  const QString &Logname() const { return FLog.FileName(); }
  bool SetLogname(const QString &FileName);
  void SetWriteLogFile(bool Value) { FLog.SetActive(Value); }
  bool WriteLogFile() const { return FLog.Active(); }

  // The certificate the server showed in the last Send that reached TLS
  // (for asking the user whether to trust it); false when there was none.
  bool PeerCertificate(TCerticateInfo &Info) const;

  // Progress of the message transfer: the begin notice carries the size of
  // the whole message, the work notices the bytes sent so far.
  TMailerWork OnBeginSend;
  TMailerWork OnSending;
  TMailerWorkEnd OnEndSend;
  // Called while a send waits on the server (several times a second). The
  // mailer runs no event loop of its own: a caller that sends on a thread
  // that shows windows lets them repaint here.
  std::function<void()> OnIdle;
  // Asked as often as OnIdle: true stops the send, unless the whole message
  // has gone to the server already (its answer is then awaited, so that a
  // mail is never both delivered and reported as stopped). A stopped send
  // has one seCancelled entry in ErrorList.
  std::function<bool()> OnCancel;

  // Writes the assembled message to a file; false on any failure.
  bool SaveToFile(const QString &AFilename);
  // Sends the message; true exactly when ErrorList is empty afterwards.
  // Never raises: a file that cannot be attached is an seUnknown entry
  // and nothing is sent.
  bool Send();

 private:
  struct Transfer;
  void AddError(TSendErrorType Type, const QString &Text);

  TAttachement FAttachments{AttachedFiles};
  TCertInfos FCerts;
  TSecTransfer FSecureMode = stNone;
  TSendErrors FErrorList;
  TProtocolLog FLog;
  QByteArray FPeerCertDer;
  bool FBusy = false;
};
