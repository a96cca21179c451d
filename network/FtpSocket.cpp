/*
 * Carries the bytes of FTP control and data connections over non-blocking descriptors, with poll
 * limiting each wait and OpenSSL laid over the descriptor once StartTls has run. A socket gets its
 * descriptor from Connect or, in active mode, from a listener's Accept through Adopt; reads,
 * writes and the handshake then try first and wait only when told to. A failure on an open
 * connection closes it through Abort before raising. Session tickets take a side path: the
 * context's callback hands them to the socket they came on, where they outlive the closing until
 * they are taken or the socket is destroyed.
 */
#include "FtpSocket.h"

#include "NativeNames.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Milliseconds left of a wait that began at Timer; -1 for no limit.
int Left(const QElapsedTimer &Timer, int TimeoutMs) {
  if (TimeoutMs <= 0) return -1;
  // An overrun is clamped to 0, because poll takes a negative time as no limit: with TimeoutMs
  // 5000 and 5200 ms gone, -200 becomes 0 and the next poll returns at once.
  return int(std::max<qint64>(0, TimeoutMs - Timer.elapsed()));
}

QString ErrnoText(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

QString SslErrorText() {
  // ERR_get_error gives the oldest queued error; the rest is thrown away so that it cannot affect
  // a later SSL_get_error on this thread. The queue can be empty when the failure came from the
  // system, hence the general text.
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return QStringLiteral("TLS error");
  char buffer[256];
  ERR_error_string_n(e, buffer, sizeof buffer);
  return QString::fromLatin1(buffer);
}

// Writes on a closed connection must not end the process: SIGPIPE is held
// back for this thread while a TLS write runs, and a pending one dropped.
class TNoSigPipe {
 public:
  TNoSigPipe() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &FOld);
  }
  ~TNoSigPipe() {
    sigset_t pending;
    sigpending(&pending);
    // Only a SIGPIPE that this guard itself held back is dropped: if the signal was blocked
    // before, the pending one may belong to the outer code and stays. It has to be taken before
    // the old mask returns, since unblocking a pending SIGPIPE would deliver it.
    if (sigismember(&pending, SIGPIPE) && !sigismember(&FOld, SIGPIPE)) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec zero{0, 0};
      sigtimedwait(&pipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
  }

 private:
  sigset_t FOld;
};

QHostAddress AddressOf(const sockaddr_storage &Address) {
  return QHostAddress(reinterpret_cast<const sockaddr *>(&Address));
}

bool SetNonBlocking(int Fd) {
  const int flags = ::fcntl(Fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(Fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// OpenSSL calls this while it loads an encrypted key. User is the QByteArray set as user data, and
// the length is returned because no terminator is written; a pass phrase longer than Size is cut.
int PassphraseCallback(char *Buffer, int Size, int, void *User) {
  const auto *password = static_cast<const QByteArray *>(User);
  const int n = std::min<int>(Size, int(password->size()));
  std::memcpy(Buffer, password->constData(), size_t(n));
  return n;
}

}  // namespace

// ================================================================ TLS context

SSL_CTX *CreateFtpTlsContext(const QString &RootFile, const QString &CertFile,
                             const QString &KeyFile, const QByteArray &KeyPassword) {
  SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // Servers that end a data connection without close_notify are many; the
  // reply on the control connection tells whether the transfer completed.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // The certificate is judged after the handshake, before anything is sent.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  // The system's store and RootFile add up. A RootFile that is missing or cannot be loaded does
  // not stop the context from being made.
  SSL_CTX_set_default_verify_paths(ctx);
  if (!RootFile.isEmpty() && QFileInfo::exists(RootFile))
    SSL_CTX_load_verify_locations(ctx, EncodeFileName(RootFile).constData(), nullptr);
  if (!CertFile.isEmpty() && !KeyFile.isEmpty() && QFileInfo::exists(CertFile) &&
      QFileInfo::exists(KeyFile)) {
    // The pass phrase lives as long as the context needs it: while loading.
    QByteArray password = KeyPassword;
    SSL_CTX_set_default_passwd_cb(ctx, PassphraseCallback);
    // OpenSSL gets a pointer to the local password, so it must be in place before the key is
    // loaded and taken out again before password leaves its scope.
    SSL_CTX_set_default_passwd_cb_userdata(ctx, &password);
    const bool ok =
        SSL_CTX_use_certificate_chain_file(ctx, EncodeFileName(CertFile).constData()) == 1 &&
        SSL_CTX_use_PrivateKey_file(ctx, EncodeFileName(KeyFile).constData(), SSL_FILETYPE_PEM) ==
            1 &&
        SSL_CTX_check_private_key(ctx) == 1;
    SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
    OPENSSL_cleanse(password.data(), size_t(password.size()));
    if (!ok) {
      // Without its key the certificate cannot be used: none is shown.
      SSL_CTX_use_certificate(ctx, nullptr);
      ERR_clear_error();
    }
  }
  // Sessions are kept by the client for its data connections: each one the
  // server hands out is caught by the connection it came on (TLS 1.3 sends
  // new tickets after every handshake, a resumed one too, and a server may
  // take each ticket only once).
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  // Returning 1 tells OpenSSL that the callback kept the reference to Session, 0 that OpenSSL
  // should release it. The app data is the TFtpSocket set in StartTls.
  SSL_CTX_sess_set_new_cb(ctx, [](SSL *Ssl, SSL_SESSION *Session) -> int {
    auto *socket = static_cast<TFtpSocket *>(SSL_get_app_data(Ssl));
    if (!socket) return 0;
    socket->KeepReceivedSession(Session);
    return 1;
  });
  return ctx;
}

void FreeFtpTlsContext(SSL_CTX *Context) { SSL_CTX_free(Context); }
void FreeFtpTlsSession(SSL_SESSION *Session) { SSL_SESSION_free(Session); }

// ================================================================ TFtpSocket

TFtpSocket::~TFtpSocket() {
  Abort();
  // Abort leaves FReceived alone so that a ticket can still be fetched from a closed socket; one
  // that nobody took is released here.
  if (FReceived) SSL_SESSION_free(FReceived);
}

void TFtpSocket::KeepReceivedSession(SSL_SESSION *Session) {
  // Only the newest ticket is held: when two follow a handshake, the first is freed as the second
  // comes in.
  if (FReceived) SSL_SESSION_free(FReceived);
  FReceived = Session;
}

// Gives the socket's own reference away, so a second call returns null until another ticket comes.
SSL_SESSION *TFtpSocket::TakeReceivedSession() {
  SSL_SESSION *session = FReceived;
  FReceived = nullptr;
  return session;
}

// Callers build Message in the argument, so errno and the OpenSSL error queue are read before
// Abort closes anything and can change them.
void TFtpSocket::Fail(const QString &Message) {
  Abort();
  throw EFtpSocketError(Message);
}

void TFtpSocket::Connect(const QString &Host, int Port, bool IPv6, int TimeoutMs) {
  Abort();
  addrinfo hints{};
  hints.ai_family = IPv6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *list = nullptr;
  const QByteArray host = Host.toUtf8();
  const QByteArray port = QByteArray::number(Port);
  const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &list);
  if (rc != 0)
    throw EFtpSocketError(QStringLiteral("Host \"%1\" not found: %2")
                              .arg(Host, QString::fromLocal8Bit(gai_strerror(rc))));
  // One timer serves the whole address list: with 10000 ms, an address that fails after 7000
  // leaves 3000 for the next.
  QElapsedTimer timer;
  timer.start();
  QString error = QStringLiteral("No address");
  for (addrinfo *a = list; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = ErrnoText(errno);
      continue;
    }
    // Non-blocking, so that connect returns EINPROGRESS and the poll below sets the limit instead
    // of the system. The mode stays on, because the reads and writes rely on EAGAIN to know when
    // to wait.
    SetNonBlocking(fd);
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
      error = ErrnoText(errno);
      ::close(fd);
      continue;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready;
    while ((ready = ::poll(&p, 1, Left(timer, TimeoutMs))) < 0 && errno == EINTR) {
    }
    // A writable descriptor only means that the attempt has ended, well or badly; SO_ERROR tells
    // which.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (ready == 0) {
      error = QStringLiteral("Connection timed out");
    } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      FFd = fd;
      break;
    } else {
      error = ErrnoText(soError ? soError : errno);
    }
    ::close(fd);
  }
  ::freeaddrinfo(list);
  // FFd is set only on success. Otherwise error holds the reason of the last address tried, or the
  // initial text if the list gave none.
  if (FFd < 0)
    throw EFtpSocketError(
        QStringLiteral("Could not connect to %1:%2: %3").arg(Host).arg(Port).arg(error));
}

// Becomes the owner of Fd, which Abort will close, and gives it the same settings as Connect does.
// A connection held before is closed first.
void TFtpSocket::Adopt(int Fd) {
  Abort();
  FFd = Fd;
  SetNonBlocking(FFd);
  const int one = 1;
  ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

QHostAddress TFtpSocket::PeerAddress() const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (FFd < 0 || ::getpeername(FFd, reinterpret_cast<sockaddr *>(&a), &len) != 0) return {};
  return AddressOf(a);
}

QHostAddress TFtpSocket::LocalAddress() const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (FFd < 0 || ::getsockname(FFd, reinterpret_cast<sockaddr *>(&a), &len) != 0) return {};
  return AddressOf(a);
}

// An error or hang-up on the descriptor also makes poll return a positive number, so true means
// "try again", not that the operation will succeed. A failing poll closes the connection and
// raises.
bool TFtpSocket::WaitFor(bool Write, int WaitMs) {
  pollfd p{FFd, short(Write ? POLLOUT : POLLIN), 0};
  int ready;
  while ((ready = ::poll(&p, 1, WaitMs)) < 0 && errno == EINTR) {
  }
  if (ready < 0) Fail(ErrnoText(errno));
  return ready > 0;
}

// ---------------------------------------------------------------- TLS

void TFtpSocket::StartTls(SSL_CTX *Context, const QString &Host, SSL_SESSION *Session,
                          int TimeoutMs) {
  if (!Context) Fail(QStringLiteral("TLS is not available."));
  FSsl = SSL_new(Context);
  if (!FSsl || SSL_set_fd(FSsl, FFd) != 1) Fail(SslErrorText());
  const QByteArray host = Host.toUtf8();
  // A name is sent to the server as SNI and compared with the names in the certificate; an address
  // is no valid SNI value and is compared with the certificate's IP entries instead. A mismatch
  // does not stop the handshake.
  if (QHostAddress(Host).isNull()) {
    SSL_set_tlsext_host_name(FSsl, host.constData());
    SSL_set1_host(FSsl, host.constData());
  } else {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(FSsl), host.constData());
  }
  // Set before the handshake, since the session callback finds its socket through this pointer and
  // returns the ticket unused without it.
  SSL_set_app_data(FSsl, this);
  // OpenSSL takes its own reference, so the caller still has to free Session.
  if (Session) SSL_set_session(FSsl, Session);
  QElapsedTimer timer;
  timer.start();
  TNoSigPipe guard;
  for (;;) {
    ERR_clear_error();
    const int rc = SSL_connect(FSsl);
    if (rc == 1) break;
    const int e = SSL_get_error(FSsl, rc);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      // The timer covers the whole handshake. The direction to wait for comes from OpenSSL, which
      // may need to read before it can go on writing and the reverse.
      if (!WaitFor(e == SSL_ERROR_WANT_WRITE, Left(timer, TimeoutMs))) {
        Abort();
        throw EFtpReadTimeout(QStringLiteral("TLS handshake timed out."));
      }
      continue;
    }
    Fail(QStringLiteral("TLS handshake failed: ") + SslErrorText());
  }
}

SSL_SESSION *TFtpSocket::Session() const { return FSsl ? SSL_get1_session(FSsl) : nullptr; }

SSL_SESSION *TFtpSocket::NewestSession() {
  if (!FSsl) return nullptr;
  if (FFd >= 0) {
    // Tickets that came are taken in; there is no data to expect here.
    char byte;
    size_t got = 0;
    ERR_clear_error();
    // The peek makes OpenSSL process waiting records, and a ticket among them reaches FReceived
    // through the callback; application data would stay unread. With nothing waiting it fails at
    // once, as the descriptor does not block, and that error is dropped.
    if (SSL_peek_ex(FSsl, &byte, 1, &got) != 1) ERR_clear_error();
  }
  if (FReceived && SSL_SESSION_is_resumable(FReceived) == 1) {
    // The extra reference is the caller's; FReceived keeps its own, unlike in TakeReceivedSession.
    SSL_SESSION_up_ref(FReceived);
    return FReceived;
  }
  SSL_SESSION *session = SSL_get1_session(FSsl);
  // Under TLS 1.3 a session can be resumed only once a ticket has come, so null here leads the
  // caller to a full handshake.
  if (session && SSL_SESSION_is_resumable(session) != 1) {
    SSL_SESSION_free(session);
    session = nullptr;
  }
  return session;
}

bool TFtpSocket::SessionReused() const { return FSsl && SSL_session_reused(FSsl) == 1; }

QString TFtpSocket::ProtocolName() const {
  return FSsl ? QString::fromLatin1(SSL_get_version(FSsl)) : QString();
}

QByteArray TFtpSocket::PeerCertificateDer() const {
  if (!FSsl) return {};
  X509 *cert = SSL_get1_peer_certificate(FSsl);
  if (!cert) return {};
  unsigned char *der = nullptr;
  // With der null, i2d_X509 allocates the buffer itself, which is why it is copied and then
  // released with OPENSSL_free.
  const int len = i2d_X509(cert, &der);
  QByteArray result;
  if (len > 0) result = QByteArray(reinterpret_cast<const char *>(der), len);
  OPENSSL_free(der);
  X509_free(cert);
  return result;
}

QStringList TFtpSocket::VerifyErrors() const {
  if (!FSsl) return {};
  // The list has at most one entry, as OpenSSL keeps a single result. The handshake succeeds in
  // spite of an error, so the caller has to ask here before it sends a password.
  const long result = SSL_get_verify_result(FSsl);
  if (result == X509_V_OK) return {};
  return {QString::fromLatin1(X509_verify_cert_error_string(result))};
}

// ---------------------------------------------------------------- reading and writing

qint64 TFtpSocket::WriteSome(const char *Data, qint64 Count, int WaitMs) {
  if (FFd < 0) throw EFtpConnClosed(QStringLiteral("Not connected."));
  if (Count <= 0) return 0;
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    if (FSsl) {
      TNoSigPipe guard;
      ERR_clear_error();
      size_t written = 0;
      // After WANT_READ or WANT_WRITE OpenSSL expects the same buffer and bytes again, as a record
      // may be partly sent. The loop repeats the call unchanged, and a caller that got 0 must
      // offer the same data next.
      const int rc = SSL_write_ex(FSsl, Data, size_t(std::min<qint64>(Count, 1 << 30)), &written);
      if (rc == 1) return qint64(written);
      const int e = SSL_get_error(FSsl, rc);
      if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) {
        if (!WaitFor(e == SSL_ERROR_WANT_WRITE, Left(timer, WaitMs))) return 0;
        continue;
      }
      if (e == SSL_ERROR_SYSCALL && (errno == EPIPE || errno == ECONNRESET)) {
        Abort();
        throw EFtpConnClosed(QStringLiteral("Connection closed by the peer."));
      }
      Fail(QStringLiteral("TLS write failed: ") + SslErrorText());
    }
    // MSG_NOSIGNAL does for a plain connection what TNoSigPipe does for TLS: a closed peer gives
    // EPIPE instead of a signal. send may take fewer bytes than Count.
    const ssize_t n = ::send(FFd, Data, size_t(Count), MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(true, Left(timer, WaitMs))) return 0;
      continue;
    }
    if (errno == EPIPE || errno == ECONNRESET) {
      Abort();
      throw EFtpConnClosed(QStringLiteral("Connection closed by the peer."));
    }
    Fail(ErrnoText(errno));
  }
}

void TFtpSocket::WriteAll(const char *Data, qint64 Count, int TimeoutMs) {
  while (Count > 0) {
    // Each round gets the full TimeoutMs, so a slow but moving transfer is not cut off: when 4 of
    // 10 bytes are taken, the other 6 start a new wait.
    const qint64 n = WriteSome(Data, Count, TimeoutMs);
    if (n == 0) {
      Abort();
      throw EFtpReadTimeout(QStringLiteral("Write timed out."));
    }
    Data += n;
    Count -= n;
  }
}

qint64 TFtpSocket::Read(char *Buffer, qint64 Count, int WaitMs) {
  // Bytes that ReadLine fetched beyond its line come first, without touching the socket. The
  // result may be shorter than Count even when more is waiting there.
  if (!FIn.isEmpty()) {
    const qint64 n = std::min<qint64>(Count, FIn.size());
    std::memcpy(Buffer, FIn.constData(), size_t(n));
    FIn.remove(0, n);
    return n;
  }
  if (FFd < 0) throw EFtpConnClosed(QStringLiteral("Not connected."));
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    if (FSsl) {
      ERR_clear_error();
      size_t got = 0;
      const int rc = SSL_read_ex(FSsl, Buffer, size_t(std::min<qint64>(Count, 1 << 30)), &got);
      if (rc == 1) return qint64(got);
      const int e = SSL_get_error(FSsl, rc);
      // This is the peer's close_notify; with SSL_OP_IGNORE_UNEXPECTED_EOF a bare end of the
      // connection arrives here as well.
      if (e == SSL_ERROR_ZERO_RETURN) return 0;
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        if (!WaitFor(e == SSL_ERROR_WANT_WRITE, Left(timer, WaitMs))) return -1;
        continue;
      }
      // A reset counts as the end of the data, as it does for plain sockets below, so a 0 alone
      // does not prove that a transfer is complete.
      if (e == SSL_ERROR_SYSCALL && (errno == 0 || errno == ECONNRESET)) return 0;
      Fail(QStringLiteral("TLS read failed: ") + SslErrorText());
    }
    const ssize_t n = ::recv(FFd, Buffer, size_t(Count), 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(false, Left(timer, WaitMs))) return -1;
      continue;
    }
    if (errno == ECONNRESET) return 0;
    Fail(ErrnoText(errno));
  }
}

QByteArray TFtpSocket::ReadLine(int TimeoutMs) {
  QElapsedTimer timer;
  timer.start();
  char buffer[4096];
  for (;;) {
    // Cuts one line from FIn and keeps the rest: "220 Hi\r\n230" gives "220 Hi" and leaves "230"
    // for the next call. A bare \n ends a line as well.
    const qsizetype end = FIn.indexOf('\n');
    if (end >= 0) {
      QByteArray line = FIn.left(end);
      FIn.remove(0, end + 1);
      if (line.endsWith('\r')) line.chop(1);
      return line;
    }
    if (FFd < 0) throw EFtpConnClosed(QStringLiteral("Not connected."));
    qint64 n;
    {
      // Read takes the buffer first: read the socket itself here.
      const QByteArray keep = std::exchange(FIn, QByteArray());
      n = Read(buffer, sizeof buffer, Left(timer, TimeoutMs));
      FIn = keep;
    }
    if (n < 0) {
      // The connection is given up, because a reply that came late would otherwise be taken for
      // the answer to the next command.
      Abort();
      throw EFtpReadTimeout(QStringLiteral("Read timed out."));
    }
    if (n == 0) {
      Abort();
      throw EFtpConnClosed(QStringLiteral("Connection Closed Gracefully."));
    }
    // New bytes join the unfinished line: "22" followed by "0 Hi\r\n" is found as "220 Hi" in the
    // next round.
    FIn.append(buffer, n);
  }
}

bool TFtpSocket::HasPendingInput() {
  // A closed socket and a failing poll also answer true. SSL_pending is needed because poll cannot
  // see bytes that OpenSSL has already decrypted.
  if (FFd < 0) return true;
  if (!FIn.isEmpty() || (FSsl && SSL_pending(FSsl) > 0)) return true;
  pollfd p{FFd, POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;
}

QByteArray TFtpSocket::TakeBuffered() { return std::exchange(FIn, QByteArray()); }

// ---------------------------------------------------------------- closing

void TFtpSocket::CloseGracefully(int TimeoutMs) {
  if (FFd < 0) return;
  QElapsedTimer timer;
  timer.start();
  // Also for what TLS may still write while the rest is read.
  TNoSigPipe guard;
  if (FSsl) {
    for (;;) {
      ERR_clear_error();
      const int rc = SSL_shutdown(FSsl);
      if (rc >= 0) break;  // close_notify sent (the peer's need not be awaited)
      const int e = SSL_get_error(FSsl, rc);
      if ((e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) &&
          WaitFor(e == SSL_ERROR_WANT_WRITE, Left(timer, TimeoutMs)))
        continue;
      break;
    }
  }
  // The end of our data goes at once: a peer may wait for it, not for
  // close_notify.
  ::shutdown(FFd, SHUT_WR);
  char sink[4096];
  if (FSsl) {
    // What the peer still sends goes through TLS, so that the session
    // tickets among it are taken (a short upload ends before its ticket
    // has been read).
    try {
      for (;;) {
        const int left = Left(timer, TimeoutMs);
        // Left gives 0 only when a positive TimeoutMs has run out; with 0 or less the loop goes on
        // until the peer ends.
        if (left == 0) break;
        ERR_clear_error();
        size_t got = 0;
        if (SSL_read_ex(FSsl, sink, sizeof sink, &got) == 1) continue;
        if (SSL_get_error(FSsl, 0) == SSL_ERROR_WANT_READ && WaitFor(false, left)) continue;
        break;  // the peer's close_notify, its end, a failure, or no time left
      }
    } catch (const EFtpSocketError &) {
      // Closed below in any case.
    }
    ERR_clear_error();
    // A failing wait has already closed the socket through Fail, so there is no descriptor left to
    // drain.
    if (FFd < 0) return;
  }
  // Closing with unread bytes would reset the connection and could drop
  // what the peer has not taken yet: read on until it closes.
  for (;;) {
    const int left = Left(timer, TimeoutMs);
    if (left == 0) break;
    pollfd p{FFd, POLLIN, 0};
    const int ready = ::poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = ::recv(FFd, sink, sizeof sink, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  Abort();
}

// The TLS state is freed first, as it works on the descriptor; SSL_set_fd does not pass ownership,
// so the descriptor is closed separately. No close_notify is sent, and a repeated call finds
// nothing left to do.
void TFtpSocket::Abort() {
  if (FSsl) {
    SSL_free(FSsl);
    FSsl = nullptr;
  }
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  FIn.clear();
}

// ================================================================ TFtpListener

TFtpListener::~TFtpListener() {
  if (FFd >= 0) ::close(FFd);
}

void TFtpListener::Listen(const QHostAddress &Address) {
  // The port stays 0, so bind picks a free one, and getsockname below reads it back into FPort.
  sockaddr_storage a{};
  socklen_t len = 0;
  if (Address.protocol() == QAbstractSocket::IPv6Protocol) {
    auto *a6 = reinterpret_cast<sockaddr_in6 *>(&a);
    a6->sin6_family = AF_INET6;
    const Q_IPV6ADDR ip = Address.toIPv6Address();
    std::memcpy(&a6->sin6_addr, &ip, sizeof ip);
    len = sizeof *a6;
  } else {
    auto *a4 = reinterpret_cast<sockaddr_in *>(&a);
    a4->sin_family = AF_INET;
    // toIPv4Address gives host byte order and needs htonl; the IPv6 bytes above are in network
    // order already.
    a4->sin_addr.s_addr = htonl(Address.toIPv4Address());
    len = sizeof *a4;
  }
  FFd = ::socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(FFd, 4) != 0)
    throw EFtpSocketError(QStringLiteral("Cannot listen for the data connection: ") +
                          ErrnoText(errno));
  len = sizeof a;
  ::getsockname(FFd, reinterpret_cast<sockaddr *>(&a), &len);
  FPort = a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&a)->sin6_port)
                                  : ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);
}

void TFtpListener::Accept(const QHostAddress &Peer, int TimeoutMs, TFtpSocket &Socket) {
  // One timer covers all callers, so a stranger who connects and is turned away does not lengthen
  // the wait.
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    pollfd p{FFd, POLLIN, 0};
    const int ready = ::poll(&p, 1, Left(timer, TimeoutMs));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) throw EFtpSocketError(QStringLiteral("The server opened no data connection."));
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    const int fd = ::accept4(FFd, reinterpret_cast<sockaddr *>(&a), &len, SOCK_CLOEXEC);
    // A failed accept, for instance when the caller hung up meanwhile, only starts another round
    // with the time left.
    if (fd < 0) continue;
    // Only the server itself may deliver the data.
    if (AddressOf(a).isEqual(Peer, QHostAddress::TolerantConversion)) {
      // TolerantConversion lets an IPv4 peer match its IPv4-mapped IPv6 form. Adopt makes Socket
      // the owner of fd, while the listener stays open.
      Socket.Adopt(fd);
      return;
    }
    ::close(fd);
  }
}
