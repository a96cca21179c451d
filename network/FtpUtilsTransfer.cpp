// Data connections and stream transfers of TExtFtp.

#include "FtpUtils.h"

#include "FtpPaths.h"
#include "LongPathFileUtils.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int MaxRepairs = 3;
constexpr qint64 BlockSize = 256 * 1024;
// The longest a blocking wait lasts before the transfer looks at its stop
// flag and its keep-alive again.
constexpr int WaitSlice = 200;

// A transfer stopped by AbortTransfer.
class EFtpAborted : public EFtpError {
 public:
  EFtpAborted() : EFtpError(QStringLiteral("Transfer aborted.")) {}
};

// Accepts the server's data connection of an active transfer as a TLS-able
// socket.
class TDataListener : public QTcpServer {
 protected:
  void incomingConnection(qintptr Descriptor) override {
    auto *socket = new QSslSocket(this);
    if (socket->setSocketDescriptor(Descriptor))
      addPendingConnection(socket);
    else
      delete socket;
  }
};

// Sets a device back to Pos and drops everything written after it.
void TruncateDevice(QIODevice *Device, qint64 Pos) {
  if (auto *file = qobject_cast<QFileDevice *>(Device)) {
    file->resize(Pos);
  } else if (auto *buffer = qobject_cast<QBuffer *>(Device)) {
    buffer->buffer().truncate(Pos);
  }
  Device->seek(Pos);
}

// Closes the data connection of an upload so that the server gets all of
// it. Closing a socket that holds unread incoming bytes (a TLS 1.3
// server's session tickets, which nobody reads during an upload) makes the
// system reset the connection and drop what it has not delivered yet. So
// the connection is kept open by a second descriptor while the socket
// sends its close_notify and lets go of it; then the client ends its side,
// reads whatever still comes until the server closes, and only then closes.
void CloseAfterUpload(QSslSocket *Data, int TimeoutMs) {
  const int fd = Data->socketDescriptor() >= 0 ? ::dup(int(Data->socketDescriptor())) : -1;
  Data->disconnectFromHost();
  if (Data->state() != QAbstractSocket::UnconnectedState)
    Data->waitForDisconnected(TimeoutMs > 0 ? TimeoutMs : -1);
  if (fd < 0) return;
  ::shutdown(fd, SHUT_WR);
  QElapsedTimer waited;
  waited.start();
  char sink[4096];
  for (;;) {
    const int left = TimeoutMs > 0 ? int(TimeoutMs - waited.elapsed()) : 60000;
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = ::read(fd, sink, sizeof sink);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  ::close(fd);
}

}  // namespace

// ================================================================ data connections

// One data connection: opened before the command (passive) or accepted
// after it (active), secured after the server's preliminary reply.
class TFtpDataChannel {
 public:
  explicit TFtpDataChannel(TExtFtp &Ftp) : FFtp(Ftp) {}

  // Before the command.
  void Prepare() {
    QSslSocket *control = FFtp.Control();
    const bool tunnel = FFtp.FProxy.Mode == fpcmHttpProxyWithFtp;
    if (FFtp.FPassive || tunnel) {
      int port = -1;
      if (FFtp.FExtsActive) {
        FFtp.SendLine(QStringLiteral("EPSV"));
        const TExtFtp::TReply reply = FFtp.ReadReply();
        static const QRegularExpression form(QStringLiteral(R"(\((.)\1\1(\d+)\1\))"));
        const QRegularExpressionMatch m = form.match(reply.Lines.value(0));
        if (reply.Code == 229 && m.hasMatch()) port = m.captured(2).toInt();
      }
      if (port < 0) {
        FFtp.SendLine(QStringLiteral("PASV"));
        const TExtFtp::TReply reply = FFtp.ReadReply();
        static const QRegularExpression form(
            QStringLiteral(R"((\d+),(\d+),(\d+),(\d+),(\d+),(\d+))"));
        const QRegularExpressionMatch m = form.match(reply.Lines.value(0));
        if (reply.Code != 227 || !m.hasMatch())
          throw EFtpReplyError(
              reply.Code, QString::number(reply.Code) + QLatin1Char(' ') + reply.Lines.value(0));
        port = m.captured(5).toInt() * 256 + m.captured(6).toInt();
      }
      // The address the server names is not used: the data connection goes
      // where the control connection goes (no bounce to a third host, and
      // servers behind NAT that name their inner address still work).
      const QString host = tunnel ? FFtp.FHost : control->peerAddress().toString();
      FSocket = FFtp.OpenSocket(host, port, FFtp.FConnectTimeout);
      FFtp.FLog.Status(QStringLiteral("Data connection to %1:%2").arg(host).arg(port));
    } else {
      FListener = std::make_unique<TDataListener>();
      if (!FListener->listen(control->localAddress(), 0))
        throw EFtpSocketError(FListener->errorString());
      const QHostAddress address = control->localAddress();
      const quint16 port = FListener->serverPort();
      if (FFtp.FExtsActive) {
        const int family = address.protocol() == QAbstractSocket::IPv6Protocol ? 2 : 1;
        FFtp.SendCmd(
            QStringLiteral("EPRT |%1|%2|%3|").arg(family).arg(address.toString()).arg(port), {200});
      } else {
        FFtp.SendCmd(QStringLiteral("PORT %1,%2,%3")
                         .arg(address.toString().replace(QLatin1Char('.'), QLatin1Char(',')))
                         .arg(port >> 8)
                         .arg(port & 0xFF),
                     {200});
      }
    }
  }

  // After a preliminary reply to the command.
  void Open() {
    if (FListener) {
      QSslSocket *control = FFtp.Control();
      QElapsedTimer waited;
      waited.start();
      const int limit = FFtp.FListenTimeout > 0 ? FFtp.FListenTimeout : 60000;
      while (!FSocket) {
        const int left = int(limit - waited.elapsed());
        if (left <= 0 || !FListener->waitForNewConnection(left))
          throw EFtpSocketError(QStringLiteral("The server opened no data connection."));
        auto *socket = static_cast<QSslSocket *>(FListener->nextPendingConnection());
        if (!socket) continue;
        socket->setParent(nullptr);
        // Only the server itself may deliver the data.
        if (socket->peerAddress().isEqual(control->peerAddress(), QHostAddress::TolerantConversion))
          FSocket.reset(socket);
        else
          delete socket;
      }
      FListener.reset();
    }
    if (FFtp.FDataProtected) {
      QSslConfiguration config = FFtp.Control()->sslConfiguration();
      config.setPeerVerifyMode(QSslSocket::QueryPeer);
      FSocket->setSslConfiguration(config);
      FFtp.StartTls(FSocket.get(), FFtp.FConnectTimeout);
      FFtp.FLog.Status(QStringLiteral("Data connection secured (%1, session %2)")
                           .arg(FSocket->sessionProtocol() == QSsl::TlsV1_3 ? "TLS 1.3" : "TLS 1.2")
                           .arg(FSocket->sslConfiguration().sessionTicket().isEmpty()
                                    ? QStringLiteral("new")
                                    : QStringLiteral("resumed")));
      if (FSocket->peerCertificate() != FFtp.FServerCert)
        throw EFtpSocketError(
            QStringLiteral("The data connection shows another certificate than the server."));
    }
  }

  QSslSocket *Socket() { return FSocket.get(); }

 private:
  TExtFtp &FFtp;
  std::unique_ptr<QSslSocket> FSocket;
  std::unique_ptr<TDataListener> FListener;
};

int TExtFtp::RunTransfer(const QString &Command, QIODevice *Source, QIODevice *Dest,
                         bool KeepAlive) {
  TFtpDataChannel channel(*this);
  channel.Prepare();
  SendLine(Command);
  TReply reply = ReadReply();
  if (reply.Code >= 200) {
    if (reply.Code >= 400)
      throw EFtpReplyError(reply.Code,
                           QString::number(reply.Code) + QLatin1Char(' ') + reply.Lines.value(0));
    return reply.Code;  // done without data
  }
  channel.Open();
  QSslSocket *data = channel.Socket();
  QSslSocket *control = Control();

  int pendingNoops = 0;
  QElapsedTimer sinceControl;  // the control connection's idle time
  sinceControl.start();
  QElapsedTimer sinceNoop;
  bool noopSent = false;
  auto keepAlive = [&] {
    if (!KeepAlive || !FUseKeepAlive) return;
    if (sinceControl.elapsed() < FKeepAliveIdle) return;
    if (noopSent && sinceNoop.elapsed() < FKeepAliveInterval) return;
    SendLine(QStringLiteral("NOOP"));
    ++pendingNoops;
    noopSent = true;
    sinceNoop.start();
  };
  // The reply after the data, past the replies to the keep-alive NOOPs
  // (which a server may give before or after it).
  auto finalReply = [&](int TimeoutMs) {
    TReply r = ReadReply(TimeoutMs);
    while (r.Code == 200 && pendingNoops > 0) {
      --pendingNoops;
      r = ReadReply(TimeoutMs);
    }
    for (; pendingNoops > 0; --pendingNoops) ReadReply(TimeoutMs);
    return r;
  };
  // A stopped transfer: the data connection goes, and ABOR tells the
  // server at once (a server that is busy with the data may notice the
  // closed connection only much later). Two replies follow: the transfer's
  // (426, or 226 when it had ended) and the one to ABOR (226 or 225).
  auto abort = [&] {
    data->abort();
    try {
      SendLine(QStringLiteral("ABOR"));
      const int timeout = FReadTimeout > 0 ? std::min(FReadTimeout, 10000) : 10000;
      finalReply(timeout);
      ReadReply(timeout);
    } catch (const EFtpError &) {
      DropConnection();
    }
    throw EFtpAborted();
  };
  auto checkStall = [&](QElapsedTimer &Stall) {
    if (FReadTimeout > 0 && Stall.elapsed() > FReadTimeout) {
      DropConnection();
      throw EFtpReadTimeout(QStringLiteral("Read timed out."));
    }
  };

  std::unique_ptr<char[]> buffer(new char[BlockSize]);
  qint64 total = 0;
  QElapsedTimer stall;
  stall.start();
  if (Source) {
    // Upload: the data connection ends with the data.
    bool sentAll = false;
    for (;;) {
      if (Aborted()) abort();
      const qint64 n = Source->read(buffer.get(), BlockSize);
      if (n < 0)
        throw EFtpError(QStringLiteral("Error reading the data to upload: ") +
                        Source->errorString());
      if (n == 0) {
        sentAll = true;
        break;
      }
      if (data->write(buffer.get(), n) != n) break;
      while (data->bytesToWrite() + data->encryptedBytesToWrite() > 4 * BlockSize) {
        const qint64 before = data->bytesToWrite() + data->encryptedBytesToWrite();
        if (!data->waitForBytesWritten(WaitSlice) &&
            data->error() != QAbstractSocket::SocketTimeoutError)
          break;
        if (data->bytesToWrite() + data->encryptedBytesToWrite() < before) stall.restart();
        if (data->state() != QAbstractSocket::ConnectedState) break;
        if (Aborted()) abort();
        checkStall(stall);
        keepAlive();
      }
      if (data->state() != QAbstractSocket::ConnectedState) break;
      total += n;
      if (OnWork) OnWork(TFtpWorkMode::Write, total);
      keepAlive();
    }
    // Everything goes out, encrypted too, before the connection closes.
    while ((data->bytesToWrite() > 0 || data->encryptedBytesToWrite() > 0) &&
           data->state() == QAbstractSocket::ConnectedState) {
      const qint64 before = data->bytesToWrite() + data->encryptedBytesToWrite();
      data->waitForBytesWritten(WaitSlice);
      if (data->bytesToWrite() + data->encryptedBytesToWrite() < before) stall.restart();
      if (Aborted()) abort();
      checkStall(stall);
      keepAlive();
    }
    const bool complete = sentAll && data->state() == QAbstractSocket::ConnectedState;
    const QString dataError = data->errorString();
    if (complete) {
      CloseAfterUpload(data, FReadTimeout > 0 ? std::min(FReadTimeout, 10000) : 10000);
    } else {
      // The server broke off: its reply says why.
      const TReply r = finalReply(FReadTimeout);
      if (r.Code >= 400)
        throw EFtpReplyError(r.Code, QString::number(r.Code) + QLatin1Char(' ') + r.Lines.value(0));
      throw EFtpSocketError(QStringLiteral("The data connection broke: ") + dataError);
    }
  } else {
    // Download: the data ends when the server closes the connection (a
    // TLS server may send its close_notify and wait for the client's).
    // The close shows only as the error of the wait that saw it, also
    // when data came with it.
    bool closed = false;
    for (;;) {
      if (Aborted()) abort();
      if (data->bytesAvailable() == 0) {
        if (closed || data->state() != QAbstractSocket::ConnectedState) break;
        const bool ready = data->waitForReadyRead(WaitSlice);
        const QAbstractSocket::SocketError error = data->error();
        if (error == QAbstractSocket::RemoteHostClosedError) closed = true;
        if (data->bytesAvailable() == 0) {
          if (closed || data->state() != QAbstractSocket::ConnectedState) break;
          if (!ready && error != QAbstractSocket::SocketTimeoutError)
            throw EFtpSocketError(data->errorString());
          checkStall(stall);
          keepAlive();
          continue;
        }
      }
      const qint64 n = data->read(buffer.get(), BlockSize);
      if (n < 0) throw EFtpSocketError(data->errorString());
      if (n == 0) continue;
      stall.restart();
      if (Dest->write(buffer.get(), n) != n)
        throw EFtpError(QStringLiteral("Error writing the downloaded data: ") +
                        Dest->errorString());
      total += n;
      if (OnWork) OnWork(TFtpWorkMode::Read, total);
      keepAlive();
    }
    if (data->state() == QAbstractSocket::ConnectedState) {
      data->disconnectFromHost();
      if (data->state() != QAbstractSocket::UnconnectedState) data->waitForDisconnected(1000);
    }
    data->abort();
  }
  (void)control;
  reply = finalReply(-1);
  if (reply.Code >= 400)
    throw EFtpReplyError(reply.Code,
                         QString::number(reply.Code) + QLatin1Char(' ') + reply.Lines.value(0));
  return reply.Code;
}

QList<TFtpListEntry> TExtFtp::ReadListing() {
  const bool mlsd = UsesMlsd();
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  // "-a" shows the names that begin with a dot, which Unix servers hide.
  const QString command = mlsd ? QStringLiteral("MLSD")
                          : FSystem.startsWith(QLatin1String("UNIX"), Qt::CaseInsensitive)
                              ? QStringLiteral("LIST -a")
                              : QStringLiteral("LIST");
  const TFtpWorkEvent work = std::move(OnWork);
  OnWork = nullptr;
  try {
    RunTransfer(command, nullptr, &buffer, false);
  } catch (...) {
    OnWork = work;
    throw;
  }
  OnWork = work;
  QStringList lines;
  for (const QByteArray &line : buffer.data().split('\n')) lines.append(DecodeText(line));
  QStringList skipped;
  QList<TFtpListEntry> entries =
      ParseFtpListing(lines, mlsd, QDateTime::currentDateTime(), &skipped);
  for (const QString &line : skipped)
    FLog.Error(QStringLiteral("Listing entry skipped (no plain name): ") + line);
  return entries;
}

// ================================================================ Flush, Fill, CopyFile

// Runs Try (given the number of repairs so far) until it succeeds: a broken
// connection or a time-out is repaired and tried again (at most MaxRepairs
// times, never after AbortTransfer); any other failure ends it.
int TExtFtp::TryTransfer(bool Upload, const std::function<void(int Repairs)> &Try) {
  const int failure = Upload ? ftpWriteError : ftpReadError;
  for (int repairs = 0;; ++repairs) {
    int result = failure;
    bool tryAgain = false;
    try {
      Try(repairs);
      return ftpOk;
    } catch (const EFtpAborted &e) {
      StoreException(e);
    } catch (const EFtpReadTimeout &e) {
      StoreException(e);
      result = ftpTimeout;
      tryAgain = true;
    } catch (const EFtpSocketError &e) {
      StoreException(e);
      result = ftpConnClosed;
      tryAgain = true;
    } catch (const EFtpReplyError &e) {
      StoreException(e);
      if (Upload && e.Code() == 425) result = ftpDataConnError;
    } catch (const std::exception &e) {
      StoreException(e);
    }
    if (!tryAgain || Aborted() || repairs >= MaxRepairs) return result;
    ReconnectMessage();
    Pause200();
    if (!ReConnect(FCurrentDir, false, true)) return ftpConnectError;
  }
}

int TExtFtp::Flush(QIODevice *Source, const QString &ADestFile, bool AAppend) {
  FAborted.store(false);
  if (!ReConnect(FCurrentDir, true, true)) return ftpConnectError;
  const QString serverName = ModifyName(ADestFile);
  // A new file is written under a unique name beside its final one.
  QString target = serverName;
  if (!AAppend) {
    const qsizetype slash = serverName.lastIndexOf(QLatin1Char('/'));
    target = serverName.left(slash + 1) + QLatin1Char('.') + serverName.mid(slash + 1) +
             QStringLiteral(".cvpart-") +
             QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull, 36);
  }
  bool started = false;
  int result = TryTransfer(true, [&](int) {
    Source->seek(0);
    started = true;
    RunTransfer(
        (AAppend ? QStringLiteral("APPE ") : QStringLiteral("STOR ")) + MakeQuotedPath(target),
        Source, nullptr, true);
  });
  if (result == ftpOk && !AAppend) {
    // Both commands at once: RNTO follows RNFR without waiting.
    try {
      SendLine(QStringLiteral("RNFR ") + MakeQuotedPath(target));
      SendLine(QStringLiteral("RNTO ") + MakeQuotedPath(serverName));
      const int from = ReadReply().Code;
      const TReply to = ReadReply();
      if (from != 350 || to.Code >= 400) {
        // A server that renames over no existing file: the old one goes first.
        if (from == 350) {
          SendCmd(QStringLiteral("DELE ") + MakeQuotedPath(serverName));
          SendCmd(QStringLiteral("RNFR ") + MakeQuotedPath(target), {350});
          SendCmd(QStringLiteral("RNTO ") + MakeQuotedPath(serverName));
        } else {
          throw EFtpReplyError(to.Code,
                               QString::number(to.Code) + QLatin1Char(' ') + to.Lines.value(0));
        }
      }
    } catch (const std::exception &e) {
      StoreException(e);
      result = ftpWriteError;
    }
  }
  if (result != ftpOk && !AAppend && started) {
    // No partial upload stays behind, also after a stop.
    try {
      if (!Connected()) ReConnect(FCurrentDir, false, false);
      if (Connected()) {
        SendLine(QStringLiteral("DELE ") + MakeQuotedPath(target));
        ReadReply();
      }
    } catch (const std::exception &) {
      // The connection is gone; nothing more can be done about it.
    }
  }
  if (result == ftpOk && !ReConnect(FCurrentDir, true, true)) result = ftpConnClosed;
  return result;
}

int TExtFtp::Fill(const QString &ASourceFile, QIODevice *Dest) {
  FAborted.store(false);
  if (!ReConnect(FCurrentDir, true, true)) return ftpConnectError;
  const QString name = MakeQuotedPath(ModifyName(ASourceFile));
  const qint64 start = Dest->pos();
  const int result = TryTransfer(false, [&](int Repairs) {
    // The bytes of a broken try do not stay.
    if (Repairs > 0) TruncateDevice(Dest, start);
    RunTransfer(QStringLiteral("RETR ") + name, nullptr, Dest, Repairs == 0);
    Dest->seek(start);
  });
  if (result == ftpOk && !ReConnect(FCurrentDir, true, true)) return ftpConnClosed;
  return result;
}

int TExtFtp::CopyFile(const QString &ASourceFile, const QString &ADestFile) {
  if (!FileExistsXL(ASourceFile, true)) return ftpNoSource;
  if (ADestFile.isEmpty()) return ftpNoDestName;
  QFile source(ASourceFile);
  if (!source.open(QIODevice::ReadOnly)) return ftpNoSource;
  return Flush(&source, ADestFile, false);
}
