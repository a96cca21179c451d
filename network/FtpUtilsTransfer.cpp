// Data connections and stream transfers of TExtFtp.

#include "FtpUtils.h"

#include "FtpPaths.h"
#include "LongPathFileUtils.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QRegularExpression>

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

// Sets a device back to Pos and drops everything written after it.
void TruncateDevice(QIODevice *Device, qint64 Pos) {
  if (auto *file = qobject_cast<QFileDevice *>(Device)) {
    file->resize(Pos);
  } else if (auto *buffer = qobject_cast<QBuffer *>(Device)) {
    buffer->buffer().truncate(Pos);
  }
  Device->seek(Pos);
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
    TFtpSocket *control = FFtp.Control();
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
      const QString host = tunnel ? FFtp.FHost : control->PeerAddress().toString();
      FSocket = FFtp.OpenSocket(host, port, FFtp.FConnectTimeout);
      FFtp.FLog.Status(QStringLiteral("Data connection to %1:%2").arg(host).arg(port));
    } else {
      FListener = std::make_unique<TFtpListener>();
      const QHostAddress address = control->LocalAddress();
      FListener->Listen(address);
      const int port = FListener->Port();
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
      FSocket = std::make_unique<TFtpSocket>();
      FListener->Accept(FFtp.Control()->PeerAddress(),
                        FFtp.FListenTimeout > 0 ? FFtp.FListenTimeout : 60000, *FSocket);
      FListener.reset();
    }
    if (FFtp.FDataProtected) {
      FFtp.StartTls(FSocket.get(), true, FFtp.FConnectTimeout);
      FFtp.FLog.Status(QStringLiteral("Data connection secured (%1, session %2)")
                           .arg(FSocket->ProtocolName(), FSocket->SessionReused()
                                                             ? QStringLiteral("resumed")
                                                             : QStringLiteral("new")));
      if (FSocket->PeerCertificateDer() != FFtp.FServerCert)
        throw EFtpSocketError(
            QStringLiteral("The data connection shows another certificate than the server."));
    }
  }

  TFtpSocket *Socket() { return FSocket.get(); }

 private:
  TExtFtp &FFtp;
  std::unique_ptr<TFtpSocket> FSocket;
  std::unique_ptr<TFtpListener> FListener;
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
  TFtpSocket *data = channel.Socket();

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
    data->Abort();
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
  QElapsedTimer stall;
  stall.start();
  auto checkStall = [&] {
    if (FReadTimeout > 0 && stall.elapsed() > FReadTimeout) {
      DropConnection();
      throw EFtpReadTimeout(QStringLiteral("Read timed out."));
    }
  };

  std::unique_ptr<char[]> buffer(new char[BlockSize]);
  qint64 total = 0;
  if (Source) {
    // Upload: the data connection ends with the data.
    bool broken = false;
    QString dataError;
    for (;;) {
      if (Aborted()) abort();
      const qint64 n = Source->read(buffer.get(), BlockSize);
      if (n < 0)
        throw EFtpError(QStringLiteral("Error reading the data to upload: ") +
                        Source->errorString());
      if (n == 0) break;
      qint64 done = 0;
      try {
        while (done < n) {
          const qint64 w = data->WriteSome(buffer.get() + done, n - done, WaitSlice);
          if (w > 0) {
            done += w;
            stall.restart();
          } else {
            if (Aborted()) abort();
            checkStall();
            keepAlive();
          }
        }
      } catch (const EFtpSocketError &e) {
        broken = true;
        dataError = e.Message();
        break;
      }
      total += n;
      if (OnWork) OnWork(TFtpWorkMode::Write, total);
      keepAlive();
    }
    if (broken) {
      // The server broke off: its reply says why.
      const TReply r = finalReply(FReadTimeout);
      if (r.Code >= 400)
        throw EFtpReplyError(r.Code, QString::number(r.Code) + QLatin1Char(' ') + r.Lines.value(0));
      throw EFtpSocketError(QStringLiteral("The data connection broke: ") + dataError);
    }
    // The server gets everything before the connection ends; the session
    // it handed out on the way is the next data connection's.
    data->CloseGracefully(FReadTimeout > 0 ? std::min(FReadTimeout, 10000) : 10000);
    if (FDataProtected) KeepDataSession(data);
  } else {
    // Download: the data ends when the server closes the connection.
    for (;;) {
      if (Aborted()) abort();
      const qint64 n = data->Read(buffer.get(), BlockSize, WaitSlice);
      if (n == 0) break;
      if (n < 0) {
        checkStall();
        keepAlive();
        continue;
      }
      stall.restart();
      if (Dest->write(buffer.get(), n) != n)
        throw EFtpError(QStringLiteral("Error writing the downloaded data: ") +
                        Dest->errorString());
      total += n;
      if (OnWork) OnWork(TFtpWorkMode::Read, total);
      keepAlive();
    }
    data->CloseGracefully(1000);
    if (FDataProtected) KeepDataSession(data);
  }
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
// connection, a time-out or a transient refusal (a data connection that
// broke or failed its TLS) is repaired on a new connection, with a new TLS
// session, and tried again (at most MaxRepairs times, never after
// AbortTransfer); any other failure ends it.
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
      tryAgain = e.Transient();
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
  const QString target = AAppend ? serverName : FtpPartFileName(serverName);
  bool started = false;
  int result = TryTransfer(true, [&](int) {
    Source->seek(0);
    started = true;
    RunTransfer(
        (AAppend ? QStringLiteral("APPE ") : QStringLiteral("STOR ")) + MakeQuotedPath(target),
        Source, nullptr, true);
  });
  // The upload is not deleted after a failure while it could be the only
  // copy left (when the old file did not get its name back).
  bool oldAside = false;
  if (result == ftpOk && !AAppend) {
    try {
      // Both commands at once: RNTO follows RNFR without waiting.
      RenameOver(target, serverName, true, &oldAside);
    } catch (const std::exception &e) {
      StoreException(e);
      result = ftpWriteError;
    }
  }
  if (result != ftpOk && !AAppend && started && !oldAside) {
    // No partial upload stays behind, also after a stop; the old file is
    // still under its name.
    try {
      if (!Connected()) ReConnect(FCurrentDir, false, false);
      if (Connected()) {
        SendLine(QStringLiteral("DELE ") + MakeQuotedPath(target));
        ReadReply();
      }
    } catch (const std::exception &) {
      // The connection is gone; the next run that writes here removes it.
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
