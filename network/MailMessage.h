#pragma once

#include "SmtpTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The content of one e-mail and its assembly into the bytes of an Internet
// message (RFC 5322 with MIME), as the SMTP sender hands it to the server.

// One address: "Name <address>" or a bare address.
struct TEmailAddress {
  QString Name;
  QString Address;

  bool operator==(const TEmailAddress &) const = default;
};

// A list of addresses that also takes and gives a comma-separated text
// ("a@x.org, Name <b@y.org>, \"Last, First\" <c@z.org>").
class TEmailAddressList : public QList<TEmailAddress> {
 public:
  void SetEMailAddresses(const QString &Text);
  QString EMailAddresses() const;
};

enum TMessagePriority : qint32 { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

struct TMailContent {
  QStringList Body;      // lines of the plain-text body
  QStringList HTMLBody;  // lines of the HTML body (ctHtml)
  // One file per line: its path, optionally "|" and a type. An empty type
  // is looked up from the file name's extension; a type holding "/" is the
  // content type itself; any other type T means "application/T".
  QStringList AttachedFiles;
  TEmailAddress From;
  TEmailAddressList Recipients;  // To
  TEmailAddressList CCList;
  TEmailAddressList BCCList;  // envelope only, never a header
  QString Subject;
  TContentType ContentType = ctAscii;
  TMessagePriority Priority = mpNormal;
  // Further headers in order (names compare ignoring case). One of the
  // names the message writes itself (From, To, Cc, Subject, Date,
  // Message-ID) replaces that header; the MIME headers cannot be replaced.
  QList<QPair<QString, QString>> ExtraHeaders;
};

// The message for Content as sent on the wire: CR LF line ends, headers
// encoded (RFC 2047/2231) where they hold more than ASCII, and line breaks
// in header values removed so that no value can add headers of its own.
// Text parts go as "8bit" unless a line is too long for that (then
// quoted-printable); a body or HTML text that ISO-8859-1 cannot hold goes
// as UTF-8 rather than losing characters. Attachments go as base64, a
// "text/plain" one as "8bit" when its bytes travel unchanged that way (CR
// LF line ends, no NUL, no line over 998 bytes). Domain names the
// Message-ID when the sender address has none. Raises EFOpenError when an
// attachment cannot be read.
QByteArray AssembleMessage(const TMailContent &Content, const QString &Domain,
                           const QDateTime &Date = QDateTime::currentDateTime());

// An address as the envelope and the headers carry it: without blanks,
// angle brackets and control characters, which could end the address or
// the command that holds it.
QString PlainAddress(const QString &Address);

// The content type of an attachment line's type part and file name, as
// the rules of TMailContent::AttachedFiles give it.
QString AttachmentContentType(const QString &Path, const QString &Type);
