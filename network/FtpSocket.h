#pragma once

// The connections of the FTP client: blocking TCP sockets, plain or with
// TLS (OpenSSL), with time-outs on every wait. They are plain descriptors
// with no tie to a thread: the client hands its connection to a transfer
// thread and takes it back without any cost, one thread at a time.
//
// Errors raise EFtpSocketError (EFtpConnClosed when the peer ended the
// connection, EFtpReadTimeout when a wait ran out); see FtpUtils.h.

#include "Exception.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <memory>

// The errors of the protocol layer. Operations turn them into results.
class EFtpError : public Exception {
 public:
  using Exception::Exception;
};
// No reply or data within the read time-out.
class EFtpReadTimeout : public EFtpError {
 public:
  using EFtpError::EFtpError;
};
// The connection failed or broke.
class EFtpSocketError : public EFtpError {
 public:
  using EFtpError::EFtpError;
};
// The server closed the connection.
class EFtpConnClosed : public EFtpSocketError {
 public:
  using EFtpSocketError::EFtpSocketError;
};
// A reply with a code the command did not expect.
class EFtpReplyError : public EFtpError {
 public:
  EFtpReplyError(int Code, const QString &Message) : EFtpError(Message), FCode(Code) {}
  int Code() const { return FCode; }
  // A failure of the moment that a new connection may not meet: the server
  // closes (421), a data connection broke (426), the file was busy (450,
  // 451), or a data connection's TLS failed (522, also where the server
  // wants the control connection's session resumed). A data connection the
  // server could not open (425) is not one of them.
  bool Transient() const {
    return FCode == 421 || FCode == 426 || FCode == 450 || FCode == 451 || FCode == 522;
  }

 private:
  int FCode;
};

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_session_st SSL_SESSION;

class TFtpSocket {
 public:
  TFtpSocket() = default;
  ~TFtpSocket();
  TFtpSocket(const TFtpSocket &) = delete;
  TFtpSocket &operator=(const TFtpSocket &) = delete;

  // Connects to Host (a name or an address; IPv6 or IPv4 only) within
  // TimeoutMs (<= 0: the system's limit).
  void Connect(const QString &Host, int Port, bool IPv6, int TimeoutMs);
  // Takes an accepted connection over.
  void Adopt(int Fd);
  bool IsOpen() const { return FFd >= 0; }
  int Descriptor() const { return FFd; }
  QHostAddress PeerAddress() const;
  QHostAddress LocalAddress() const;

  // TLS as the client, checking nothing yet (VerifyErrors tells): the name
  // or address Host is what the certificate must name; Session, when given,
  // is resumed.
  void StartTls(SSL_CTX *Context, const QString &Host, SSL_SESSION *Session, int TimeoutMs);
  bool Encrypted() const { return FSsl != nullptr; }
  // The TLS session for a resumption (a new reference, or null).
  SSL_SESSION *Session() const;
  // The newest session the server gave on this connection (TLS 1.3 sends
  // tickets after the handshake, each good for one resumption): records
  // that came are taken first. A new reference, or null when there is none
  // that can be resumed.
  SSL_SESSION *NewestSession();
  // The newest session the server handed out on this connection, caught
  // as it came (also while the connection closed, and after it closed):
  // the caller owns it; null when none came.
  SSL_SESSION *TakeReceivedSession();
  // For the context's callback: Session came on this connection (taken over).
  void KeepReceivedSession(SSL_SESSION *Session);
  bool SessionReused() const;
  QString ProtocolName() const;
  // The server's certificate in DER form (empty without TLS).
  QByteArray PeerCertificateDer() const;
  // What is wrong with the server's certificate for the trust store and
  // the host name; empty when nothing is.
  QStringList VerifyErrors() const;

  // Writes all of Data within TimeoutMs (no progress for that long).
  void WriteAll(const char *Data, qint64 Count, int TimeoutMs);
  // Writes what can be written within WaitMs: the number of bytes taken (0
  // when none could be).
  qint64 WriteSome(const char *Data, qint64 Count, int WaitMs);
  // Reads what comes within WaitMs: the number of bytes, 0 at the end of
  // the data, -1 when nothing came.
  qint64 Read(char *Buffer, qint64 Count, int WaitMs);
  // A line without its line end, waiting at most TimeoutMs for it.
  QByteArray ReadLine(int TimeoutMs);
  // True when the peer sent something (or ended the connection) that has
  // not been read: on an idle control connection that means it is gone.
  bool HasPendingInput();
  // Bytes that came but were not read yet (the tunnel's leftovers too).
  QByteArray TakeBuffered();

  // Ends the connection so that the peer gets everything: TLS close_notify,
  // end of the sending side, then whatever still comes is read (at most
  // TimeoutMs) until the peer closes. Never raises.
  void CloseGracefully(int TimeoutMs);
  // Closes at once.
  void Abort();

 private:
  // Waits for the descriptor; false when WaitMs ran out.
  bool WaitFor(bool Write, int WaitMs);
  [[noreturn]] void Fail(const QString &Message);
  int FFd = -1;
  SSL *FSsl = nullptr;
  SSL_SESSION *FReceived = nullptr;
  QByteArray FIn;  // read but not yet taken
};

// A listening socket for the server's data connection in active mode.
class TFtpListener {
 public:
  TFtpListener() = default;
  ~TFtpListener();
  TFtpListener(const TFtpListener &) = delete;
  TFtpListener &operator=(const TFtpListener &) = delete;

  // Listens on a free port of Address; raises EFtpSocketError.
  void Listen(const QHostAddress &Address);
  int Port() const { return FPort; }
  // The next connection from Peer within TimeoutMs (others are refused);
  // raises EFtpSocketError.
  void Accept(const QHostAddress &Peer, int TimeoutMs, TFtpSocket &Socket);

 private:
  int FFd = -1;
  int FPort = 0;
};

// The OpenSSL context of a client: TLS 1.2 at least, the system's trusted
// certificates and RootFile (when it exists), and the client certificate
// and key (when both exist; the key's pass phrase is given).
SSL_CTX *CreateFtpTlsContext(const QString &RootFile, const QString &CertFile,
                             const QString &KeyFile, const QByteArray &KeyPassword);
void FreeFtpTlsContext(SSL_CTX *Context);
void FreeFtpTlsSession(SSL_SESSION *Session);
