#pragma once

#include <QList>
#include <QString>

// The small types of the mail sender that settings, dialogs and the mail
// report share without pulling in the sender itself. The ordinals of
// TSecTransfer are stored in task files ("UseTLS").

// Form of the message body.
enum TContentType : qint32 {
  ctAscii,  // plain text in ISO-8859-1
  ctHtml,   // HTML, with the plain text as alternative
  ctUtf8    // plain text in UTF-8
};

// Transport security of a send.
enum TSecTransfer : qint32 {
  stNone,      // no TLS
  stExplicit,  // STARTTLS when the server offers it
  stRequired,  // STARTTLS; the send fails when the server does not offer it
  stImplicit   // TLS from the first byte of the connection
};

// seCancelled: the caller stopped the send before the message was complete.
enum TSendErrorType : qint32 { seUnknown, seSmtp, seFailedRecipient, seNoSecure, seCancelled };

struct TSendError {
  TSendErrorType ErrType = seUnknown;
  QString ErrMsg;
};
using TSendErrors = QList<TSendError>;
